#pragma once
// Every dashboard view is a plain struct of its inputs with a kind name and a body; it becomes a
// view with state kept by its place in the tree and its kind:
//     struct QuilNeonBar {
//         static constexpr const char* kind = "QuilNeonBar";
//         ...
//         ui::View body(ui::ComponentContext& context) const;
//         operator ui::View() const { return componentOf(*this); }
//     };

#include "ui/ViewState.h"

namespace velvane::dashboard {

template <class V>
ui::View componentOf(const V& view) {
    return ui::Component(V::kind, [view](ui::ComponentContext& context) { return view.body(context); });
}

}  // namespace velvane::dashboard
