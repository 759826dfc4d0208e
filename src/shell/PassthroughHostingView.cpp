#include "shell/PassthroughHostingView.h"

#include "ui/Layout.h"
#include "ui/Renderer.h"

namespace velvane {

PassthroughHostingView::PassthroughHostingView(MenuBarStatsView rootView, const ui::TextMeasurer* measurer)
    : rootView_(rootView), measurer_(measurer) {
    modelChanges_ = rootView_.model.onObjectDidChange([this] { setNeedsDisplay(); });
}

platform::DesktopView* PassthroughHostingView::hitTest(QPointF point) {
    (void)point;
    return nullptr;
}

QString PassthroughHostingView::textContent() const {
    QStringList texts;
    for (const QString& text : renderTree().texts()) texts << text;
    return texts.join(u'\n');
}

ui::ColorScheme PassthroughHostingView::colorScheme() const {
    return effectiveAppearance() == platform::Appearance::dark ? ui::ColorScheme::dark : ui::ColorScheme::light;
}

ui::RenderTree PassthroughHostingView::renderTree() const {
    ui::LayoutOptions options;
    options.measurer = measurer_;
    options.environment = ui::Environment::desktop();
    options.environment.colorScheme = colorScheme();
    return ui::layoutIn(rootView_, bounds().size(), options);
}

void PassthroughHostingView::draw(QPainter& painter) const {
    Picture wanted{rootView_.cpuFigureText(), rootView_.ramFigureText(), bounds().size(),
                   colorScheme(), painter.device()->devicePixelRatioF(), {}};
    const bool same = wanted.cpuText == picture_.cpuText && wanted.ramText == picture_.ramText &&
                      wanted.size == picture_.size && wanted.scheme == picture_.scheme &&
                      wanted.scale == picture_.scale && !picture_.image.isNull();
    if (!same) {
        wanted.image = ui::renderToImage(renderTree(), wanted.scale);
        picture_ = std::move(wanted);
    }
    painter.drawImage(QRectF(QPointF(), picture_.size), picture_.image);
}

}  // namespace velvane
