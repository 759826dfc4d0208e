#include "shell/PassthroughHostingView.h"

#include "ui/Layout.h"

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

ui::RenderTree PassthroughHostingView::renderTree() const {
    ui::LayoutOptions options;
    options.measurer = measurer_;
    options.environment = ui::Environment::desktop();
    return ui::layoutIn(rootView_.body(), bounds().size(), options);
}

void PassthroughHostingView::draw(QPainter& painter) const {
    const ui::RenderTree tree = renderTree();
    renderer_.paint(painter, tree);
}

}  // namespace velvane
