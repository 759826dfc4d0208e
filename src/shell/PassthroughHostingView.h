#pragma once

#include "platform/Published.h"
#include "platform/desktop/DesktopView.h"
#include "shell/MenuBarStatsView.h"
#include "ui/TextMeasurer.h"

namespace velvane {

// Hosts the figures view over the status button. It draws the figures and nothing else (no
// background) in the label colours of the bar's appearance, follows the model, and never takes a mouse event: every press on it is a press on
// the button beneath.
class PassthroughHostingView final : public platform::DesktopView {
public:
    // `measurer`: how texts are measured; absent, with the desktop's fonts.
    explicit PassthroughHostingView(MenuBarStatsView rootView, const ui::TextMeasurer* measurer = nullptr);

    const MenuBarStatsView& rootView() const { return rootView_; }

    DesktopView* hitTest(QPointF point) override;
    QString textContent() const override;
    // The two figures, as "52% 1.3G"; with their labels, one a line, for a tool tip.
    QString title() const override;
    QString toolTip() const override;

    // The wide figures' length: two 22-point columns, 4 apart, 3 of padding on either side. A
    // narrower view shows the figures stacked.
    static constexpr double wideLength = 54;

    // The figures laid out in the view's bounds as they are now.
    ui::RenderTree renderTree() const;
    // The scheme the figures are drawn in: the appearance of the bar they sit in.
    ui::ColorScheme colorScheme() const;

protected:
    void draw(QPainter& painter) const override;

private:
    // The figures as last drawn. They are drawn again every second, mostly with the same texts:
    // the picture is laid out and painted anew only when something in it differs.
    struct Picture {
        QString cpuText;
        QString ramText;
        QSizeF size;
        ui::ColorScheme scheme = ui::ColorScheme::light;
        qreal scale = 0;
        QImage image;
    };

    MenuBarStatsView rootView_;
    const ui::TextMeasurer* measurer_;
    platform::AnyCancellable modelChanges_;
    mutable Picture picture_;
};

}  // namespace velvane
