#pragma once
// A dashboard view shown in a live host whose deferred blocks wait on a manual queue, so a test
// sees the first frame before a sweep or a slide starts, and can put another value of the view
// in its place (same identity) as its caller would on the next build.

#include <QSizeF>

#include <optional>

#include "platform/Dispatch.h"
#include "support/LiveHost.h"
#include "ui/ViewState.h"

namespace velvane::ui::test {

struct DeferredViewHost {
    platform::ManualQueue deferred;
    std::optional<State<View>> content;
    std::optional<State<QSizeF>> offered;
    LiveHost live;

    explicit DeferredViewHost(View view, QSizeF size = {200, 10})
        : live(Component("DeferredViewHost", [this, view, size](ComponentContext& c) {
              const State<View> shown = c.state(view);
              const State<QSizeF> frame = c.state(size);
              content = shown;
              offered = frame;
              return shown.get()
                  .frame(frame.get().width(), frame.get().height())
                  .environment(mainQueueKey, static_cast<platform::DispatchQueue*>(&deferred));
          })) {}

    // Another value of the view in its place.
    void show(View view) {
        content->set(std::move(view));
        live.settle();
    }
    // Offers the view another size.
    void resize(QSizeF size) {
        offered->set(size);
        live.settle();
    }
    const RenderTree& tree() const { return live.tree(); }
    void runDeferred() {
        deferred.drain();
        live.settle();
    }
};

}  // namespace velvane::ui::test
