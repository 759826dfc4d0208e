#include "shell/PassthroughHostingView.h"

#include "shell/MenuBarStatsSquareView.h"
#include "ui/Layout.h"
#include "ui/Renderer.h"

namespace velvane {

PassthroughHostingView::PassthroughHostingView(MenuBarStatsView rootView, const ui::TextMeasurer* measurer)
    : rootView_(rootView),
      measurer_(measurer),
      shownCPUText_(rootView_.cpuFigureText()),
      shownRAMText_(rootView_.ramFigureText()) {
    // Drawn first once added to the button, with the texts of now.
    modelChanges_ = rootView_.model.onObjectDidChange([this] { followModel(); });
}

void PassthroughHostingView::followModel() {
    // Each write redraws the view: its texts are made anew from the model. A picture with the
    // texts the item shows already would be the same picture, so only other texts are drawn.
    QString cpuText = rootView_.cpuFigureText(), ramText = rootView_.ramFigureText();
    if (cpuText == shownCPUText_ && ramText == shownRAMText_) return;
    shownCPUText_ = std::move(cpuText);
    shownRAMText_ = std::move(ramText);
    setNeedsDisplay();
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

QString PassthroughHostingView::title() const {
    return rootView_.cpuFigureText() + u' ' + rootView_.ramFigureText();
}

QString PassthroughHostingView::toolTip() const {
    return QStringLiteral("CPU ") + rootView_.cpuFigureText() + QStringLiteral("\nRAM ") + rootView_.ramFigureText();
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
    const ui::LayoutOptions options = layoutOptions(measurer_, colorScheme());
    if (bounds().width() >= wideLength) return ui::layoutIn(rootView_, bounds().size(), options);
    const ui::TextMeasurer& measurer = measurer_ ? *measurer_ : ui::QtTextMeasurer::shared();
    return ui::layoutIn(MenuBarStatsSquareView{rootView_.model, bounds().size(), measurer}, bounds().size(), options);
}

double PassthroughHostingView::fittingWidth() const {
    const double height = bounds().height();
    if (height != widthsHeight_ || widths_.size() >= keptWidths) {
        widths_.clear();
        widthsHeight_ = height;
    }
    QString shapes = rootView_.cpuFigureText() + u'\n' + rootView_.ramFigureText();
    for (QChar& character : shapes) {
        if (character.isDigit()) character = u'0';
    }
    auto [known, isNew] = widths_.try_emplace(shapes, 0);
    if (isNew) {
        const ui::RenderTree ideal =
            ui::layout(rootView_, {std::nullopt, height}, layoutOptions(measurer_, colorScheme()));
        known->second = ideal.root().frame.width();
    }
    return known->second;
}

void PassthroughHostingView::draw(QPainter& painter) const {
    const QString cpuText = rootView_.cpuFigureText(), ramText = rootView_.ramFigureText();
    const QSizeF size = bounds().size();
    const ui::ColorScheme scheme = colorScheme();
    const qreal scale = painter.device()->devicePixelRatioF();
    const auto same = [&](const Picture& drawn) {
        return drawn.cpuText == cpuText && drawn.ramText == ramText && drawn.size == size && drawn.scheme == scheme &&
               drawn.scale == scale;
    };
    const Picture& picture = pictures_.find(
        same, [&] { return Picture{cpuText, ramText, size, scheme, scale, ui::renderToImage(renderTree(), scale)}; });
    painter.drawImage(QRectF(QPointF(), picture.size), picture.image);
}

}  // namespace velvane
