#pragma once
// Helpers for tests of views on a live host: a shown host whose animation clock the test moves,
// and the pointer as the desktop delivers it (clicks and hovering).

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ui/FrameClock.h"
#include "ui/HostingView.h"
#include "ui/LivePresenter.h"

namespace velvane::ui::test {

// A shown host whose animations run on a clock the test moves.
struct LiveHost {
    ManualFrameClock clock{100.0};
    HostingView host;
    LivePresenter* presenter = nullptr;

    explicit LiveHost(View root, bool shown = true) : host(std::move(root)) {
        auto live = std::make_unique<LivePresenter>(host, clock);
        presenter = live.get();
        host.setPresenter(std::move(live));
        if (shown) host.show();
        settle();
    }

    // Turns the event loop until the posted rebuilds, handlers and blocks have run (no time passes).
    static void settle() {
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
    }
    // Moves the clock on, with a frame at the new time when one was asked for.
    void at(double secondsFromNow) { clock.advance(secondsFromNow); }

    const RenderTree& tree() const { return host.renderTree(); }
    const RenderNode* byId(const std::string& id) const { return tree().findById(ExplicitId(id)); }
    bool shows(const QString& text) const { return tree().findText(text) != nullptr; }
};

// The first node of `kind` at or under `node`, in drawing order.
inline const RenderNode* inner(const RenderNode* node, const char* kind) {
    if (!node) return nullptr;
    if (std::string(node->kind) == kind) return node;
    for (const RenderNode& child : node->children)
        if (const RenderNode* found = inner(&child, kind)) return found;
    return nullptr;
}

// A mouse event of `type` at `at` (widget coordinates), with the left button unless told.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// A click: press and release at `at`.
inline void click(QWidget& widget, QPointF at) {
    sendMouse(widget, QEvent::MouseButtonPress, at);
    sendMouse(widget, QEvent::MouseButtonRelease, at);
}

// A click on the host at `at`, then the turns it gives rise to.
inline void click(LiveHost& live, QPointF at) {
    click(live.host, at);
    live.settle();
}

// A click at the centre of `node`.
inline void click(LiveHost& live, const RenderNode* node) {
    ASSERT_NE(node, nullptr);
    click(live, node->frame.center());
}

// Moves the pointer over the host to `to`, or out of it, then the turns it gives rise to.
inline void movePointer(LiveHost& live, std::optional<QPointF> to) {
    if (to) {
        QCursor::setPos(live.host.mapToGlobal(to->toPoint()));  // the host asks the cursor after each rebuild
        sendMouse(live.host, QEvent::MouseMove, *to);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&live.host, &leave);
    }
    live.settle();
}

}  // namespace velvane::ui::test
