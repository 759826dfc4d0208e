#include "shell/PassthroughHostingView.h"

#include "ui/Layout.h"
#include "ui/Renderer.h"

#include <algorithm>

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

namespace {

ui::LayoutOptions layoutOptions(const ui::TextMeasurer* measurer, ui::ColorScheme scheme) {
    ui::LayoutOptions options;
    options.measurer = measurer;
    options.environment = ui::Environment::desktop();
    options.environment.colorScheme = scheme;
    return options;
}

}  // namespace

ui::RenderTree PassthroughHostingView::renderTree() const {
    return ui::layoutIn(rootView_.body(), bounds().size(), layoutOptions(measurer_, colorScheme()));
}

double PassthroughHostingView::fittingWidth() const {
    const ui::RenderTree ideal = ui::layout(rootView_.body(), {std::nullopt, bounds().height()}, layoutOptions(measurer_, colorScheme()));
    return ideal.root().frame.width();
}

void PassthroughHostingView::draw(QPainter& painter) const {
    Picture wanted{rootView_.cpuFigureText(), rootView_.ramFigureText(), bounds().size(),
                   colorScheme(), painter.device()->devicePixelRatioF(), {}};
    const auto same = [&wanted](const Picture& drawn) {
        return drawn.cpuText == wanted.cpuText && drawn.ramText == wanted.ramText && drawn.size == wanted.size &&
               drawn.scheme == wanted.scheme && drawn.scale == wanted.scale;
    };
    auto found = std::find_if(pictures_.begin(), pictures_.end(), same);
    if (found == pictures_.end()) {
        wanted.image = ui::renderToImage(renderTree(), wanted.scale);
        if (pictures_.size() == keptPictures) pictures_.pop_back();
        pictures_.push_front(std::move(wanted));
    } else if (found != pictures_.begin()) {
        // The most recent first, so that the least recent is the one let go.
        std::rotate(pictures_.begin(), found, std::next(found));
    }
    painter.drawImage(QRectF(QPointF(), pictures_.front().size), pictures_.front().image);
}

}  // namespace velvane
