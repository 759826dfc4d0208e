#pragma once
// The host widget: shows a view tree, takes its content's size, repaints only what changed, and
// routes the pointer (hover, click) to the nodes whose hit area is under it.

#include "ui/HitTest.h"
#include "ui/Layout.h"
#include "ui/Renderer.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace velvane::ui {

/// Turns each newly laid-out tree into the tree that is shown. The default shows the new tree at
/// once; an animating presenter moves from what is shown towards it and asks for repaints.
class Presenter {
public:
    virtual ~Presenter() = default;
    /// A build is over, its tree not yet committed. Returns whether handlers of the build ran now,
    /// so that what they changed is laid out again and shown with it; `mayRunHandlers` false
    /// leaves them all for later.
    virtual bool buildEnded(bool mayRunHandlers) {
        (void)mayRunHandlers;
        return false;
    }
    /// A new laid-out tree; returns the region of the shown tree that changed.
    virtual QRegion commit(RenderTree laidOut) = 0;
    virtual const RenderTree& presented() const = 0;
    /// What is painted: the presented tree but for steps of its motion a paint would not show.
    virtual const RenderTree& painted() const { return presented(); }
    /// The host passes a callback through which the presenter asks for a repaint of a region.
    virtual void setRepaintRequest(std::function<void(const QRegion&)> request) { (void)request; }
};

class ImmediatePresenter : public Presenter {
public:
    QRegion commit(RenderTree laidOut) override;
    const RenderTree& presented() const override { return tree_; }

private:
    RenderTree tree_;
};

class HostingView : public QWidget {
public:
    enum class Sizing {
        fitContent,   // the widget takes the view's ideal size (the view's own width and height)
        fillWidget    // the view is offered the widget's size and centred in it
    };

    explicit HostingView(View root = {}, QWidget* parent = nullptr);
    ~HostingView() override;

    void setRootView(View root);
    const View& rootView() const { return root_; }
    void setSizing(Sizing sizing);
    void setEnvironment(Environment environment);
    /// Values the views find in the desktop's environment, which the host keeps following (its
    /// appearance); ignored once an environment is set.
    void setEnvironmentExtensions(AnyMap extensions);
    void setPresenter(std::unique_ptr<Presenter> presenter);
    /// Builds and lays the view out again on the next turn of the event loop (coalesced).
    void setNeedsRebuild();
    /// Builds and lays out now.
    void rebuild();

    const RenderTree& renderTree() const { return presenter_->presented(); }
    const RenderTree& paintedTree() const { return presenter_->painted(); }
    BuildSession& session() { return session_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateHover(std::optional<QPointF> pointer);
    LayoutOptions layoutOptions();
    RenderTree layOut();

    View root_;
    Sizing sizing_ = Sizing::fitContent;
    std::optional<Environment> environment_;   // absent: the desktop's
    AnyMap extensions_;                         // added to the desktop's
    BuildSession session_;
    std::unique_ptr<Presenter> presenter_;
    Renderer renderer_;
    // Once nothing has been painted for a while, what was last drawn only close to exact (a
    // layer in motion) is painted again, exactly.
    QTimer settle_;
    HoverTracker hover_;
    std::optional<NodeId> pressed_;
    QSizeF contentSize_;
    bool rebuildPending_ = false;
    long commits_ = 0;
};

} // namespace velvane::ui
