#pragma once

#include "platform/Published.h"
#include "platform/desktop/DesktopView.h"
#include "shell/MenuBarStatsView.h"
#include "ui/TextMeasurer.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace velvane {

// Hosts the figures view over the status button. It draws the figures and nothing else (no
// background) in the label colours of the bar's appearance, follows the model, and never takes a
// mouse event: every press on it is a press on the button beneath.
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

    // The figures laid out in the view's bounds as they are now: a layout of the same text
    // shapes, size and scheme drawing other digits is kept and given the texts of now.
    const ui::RenderTree& renderTree() const;
    // The texts with every digit made a 0 ("00%" and "0.0G"), one a line. The values are drawn with
    // monospaced digits, so texts of the same shapes are as wide as each other.
    static QString textShapes(const QString& cpuText, const QString& ramText);
    // The width the figures need as they are now: both columns with the spacing between them and
    // the padding around them, at the view's height.
    double fittingWidth() const;
    // The scheme the figures are drawn in: the appearance of the bar they sit in.
    ui::ColorScheme colorScheme() const;

protected:
    void draw(QPainter& painter) const override;

private:
    // The figures laid out anew.
    ui::RenderTree layOut() const;

    // The last `kept` pictures of the figures, most recent first: the figures are drawn every
    // second, mostly with the same texts or with texts shown a moment ago (an idle machine's
    // load moves between a few percent), so they are laid out and painted anew only when none
    // of those matches.
    template <class Entry, std::size_t kept>
    class Recent {
    public:
        template <class Matches, class Make>
        Entry& find(Matches matches, Make make) {
            auto found = std::find_if(entries_.begin(), entries_.end(), matches);
            if (found == entries_.end()) {
                if (entries_.size() == kept) entries_.pop_back();
                entries_.push_front(make());
            } else if (found != entries_.begin()) {
                // The least recent is the one let go.
                std::rotate(entries_.begin(), found, std::next(found));
            }
            return entries_.front();
        }

    private:
        std::deque<Entry> entries_;
    };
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
    struct Layout {
        QString shapes;
        QSizeF size;
        ui::ColorScheme scheme = ui::ColorScheme::light;
        // The texts the tree draws now.
        QString cpuText;
        QString ramText;
        ui::RenderTree tree;
    };
    mutable Recent<Picture, 16> pictures_;
    // A handful: the shapes change only as a figure gains or loses a digit.
    mutable Recent<Layout, 4> layouts_;
    // The width each pair of text shapes needs, at the height it was laid out for; there are a
    // handful. Forgotten all at once should there ever be too many.
    static constexpr std::size_t keptWidths = 64;
    mutable double widthsHeight_ = 0;
    mutable std::unordered_map<QString, double> widths_;
};

}  // namespace velvane
