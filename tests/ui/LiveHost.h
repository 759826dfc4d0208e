#pragma once

#include <QCoreApplication>

#include <memory>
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

}  // namespace velvane::ui::test
