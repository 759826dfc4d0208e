/*
 * Keeps the figures' drawing cheap through two caches. `draw` looks for a finished picture of the
 * exact texts; on a miss it paints the tree from `renderTree`, which in turn reuses a layout whose
 * texts differ only in their digits. `layOut` does the full work when neither helps. The caches
 * are mutable and filled from const methods, without any locking.
 */
#include "shell/PassthroughHostingView.h"

#include "shell/MenuBarStatsSquareView.h"
#include "ui/Layout.h"
#include "ui/Renderer.h"

namespace velvane {

// The callback holds `this`, so the subscription is stored in a member of the view. The measurer
// is not owned and must outlive the view.
PassthroughHostingView::PassthroughHostingView(MenuBarStatsView rootView, const ui::TextMeasurer* measurer)
    : rootView_(rootView), measurer_(measurer) {
    // Every write redraws, also with an equal value; a picture of texts drawn a moment ago is
    // kept, and the tray is told only of another picture.
    modelChanges_ = rootView_.model.onObjectDidChange([this] { setNeedsDisplay(); });
}

platform::DesktopView* PassthroughHostingView::hitTest(QPointF point) {
    (void)point;
    return nullptr;
}

// Reads the laid-out tree, so it gives what is drawn: a narrow view has no CPU and RAM labels in
// it.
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
    // Set after the line above, which replaces the whole environment.
    options.environment.colorScheme = scheme;
    return options;
}

// Gives the text nodes that draw `from` the text `to`, which must be as wide; false when a node
// that draws it was broken into lines or cut, which only a new layout can say how to draw.
bool replaceText(ui::RenderNode& node, const QString& from, const QString& to) {
    if (auto* text = std::get_if<ui::TextDrawing>(&node.drawing); text && text->text == from) {
        // May return false after other nodes were already changed, so the caller must then discard
        // the tree.
        if (text->truncated || text->lines.size() != 1 || text->lines.front().text != from) return false;
        text->text = to;
        text->lines.front().text = to;
    }
    for (ui::RenderNode& child : node.children) {
        if (!replaceText(child, from, to)) return false;
    }
    return true;
}

}  // namespace

ui::RenderTree PassthroughHostingView::layOut() const {
    const ui::LayoutOptions options = layoutOptions(measurer_, colorScheme());
    if (bounds().width() >= wideLength) return ui::layoutIn(rootView_, bounds().size(), options);
    // The square view holds a reference and cannot take null, so the shared Qt measurer stands in.
    const ui::TextMeasurer& measurer = measurer_ ? *measurer_ : ui::QtTextMeasurer::shared();
    return ui::layoutIn(MenuBarStatsSquareView{rootView_.model, bounds().size(), measurer}, bounds().size(), options);
}

// The returned reference points into the cache, and the next call may rewrite or move that entry,
// so use it before calling again.
const ui::RenderTree& PassthroughHostingView::renderTree() const {
    const QString cpuText = rootView_.cpuFigureText(), ramText = rootView_.ramFigureText();
    const QString shapes = textShapes(cpuText, ramText);
    const QSizeF size = bounds().size();
    const ui::ColorScheme scheme = colorScheme();
    const auto sameShapes = [&](const Layout& kept) {
        return kept.shapes == shapes && kept.size == size && kept.scheme == scheme;
    };
    // On a miss the new entry already has the present texts, and the next test returns it at once.
    Layout& layout = layouts_.find(sameShapes, [&] { return Layout{shapes, size, scheme, cpuText, ramText, layOut()}; });
    if (layout.cpuText == cpuText && layout.ramText == ramText) return layout.tree;
    // The same shapes at the same size: the same frames, drawing other digits.
    ui::RenderNode& root = layout.tree.mutableRoot();
    // From "52%" to "47%" only the texts are swapped; from "9%" to "10%" the shapes differ, so it
    // never gets here with that entry.
    if (replaceText(root, layout.cpuText, cpuText) && replaceText(root, layout.ramText, ramText)) {
        layout.tree.reindex();
    } else {
        // Laying out again also replaces any half-changed nodes.
        layout.tree = layOut();
    }
    layout.cpuText = cpuText;
    layout.ramText = ramText;
    return layout.tree;
}

QString PassthroughHostingView::textShapes(const QString& cpuText, const QString& ramText) {
    QString shapes = cpuText + u'\n' + ramText;
    // "100%" and "12G" become "000%" and "00G": the length, point and unit still count, as they
    // change the width.
    for (QChar& character : shapes) {
        if (character.isDigit()) character = u'0';
    }
    return shapes;
}

double PassthroughHostingView::fittingWidth() const {
    const double height = bounds().height();
    // Widths hold for one height only. The clearing comes before the insertion below, so `known`
    // stays valid.
    if (height != widthsHeight_ || widths_.size() >= keptWidths) {
        widths_.clear();
        widthsHeight_ = height;
    }
    auto [known, isNew] = widths_.try_emplace(textShapes(rootView_.cpuFigureText(), rootView_.ramFigureText()), 0);
    if (isNew) {
        // No width is proposed, so the answer does not depend on the view's present width. It
        // measures the wide form even while the stacked one is shown.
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
    // Part of the key, so moving to a screen of another density paints a new picture instead of
    // stretching the old one.
    const qreal scale = painter.device()->devicePixelRatioF();
    const auto same = [&](const Picture& drawn) {
        return drawn.cpuText == cpuText && drawn.ramText == ramText && drawn.size == size && drawn.scheme == scheme &&
               drawn.scale == scale;
    };
    const Picture& picture = pictures_.find(
        same, [&] { return Picture{cpuText, ramText, size, scheme, scale, ui::renderToImage(renderTree(), scale)}; });
    // The target is in logical points: at scale 2, a 54 by 22 view is filled by an image of 108 by
    // 44 pixels.
    painter.drawImage(QRectF(QPointF(), picture.size), picture.image);
}

}  // namespace velvane
