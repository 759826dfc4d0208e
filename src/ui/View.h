#pragma once
// Our declarative view kit, in four steps: values -> layout -> render tree -> paint.
//
// 1. Values. A View is an immutable value (a shared pointer to a ViewNode) built by composition:
//    stacks, texts, images, shapes, grids, geometry readers, each with chained modifiers that
//    return new View values (`Text("CPU").font(Font::system(11, Weight::medium)).padding(4)`).
//    Views are cheap to copy and rebuilt from their inputs whenever something changes.
// 2. Build. Building a View (ViewNode::build) resolves the environment (font, foreground style,
//    appearance, ...) flowing down from the modifiers above it, gives every view its identity
//    (NodeId: its structural place, or the explicit id) and makes a tree of LayoutNodes for one
//    layout pass. Nodes that compute their content when built (components with state, views
//    computed from a model) do it here; a BuildSession keeps what must outlive one pass.
// 3. Layout. The proposal model: a parent proposes a size (each dimension a length, infinity or
//    unspecified), the child answers the size it takes; the parent then places the child. Stacks
//    share their length by flexibility and layout priority. Layout is a pure function of the tree,
//    the proposal and a TextMeasurer (see Layout.h), so tests can use a font-independent measurer.
// 4. Render tree and paint. Placing produces a RenderTree (RenderTree.h): identified nodes with
//    absolute frames and drawable properties (opacity, offset, scale, rotation, shadow, clip,
//    colours, trim, text lines). The Renderer paints it with QPainter; a host compares the tree
//    with the one it showed and repaints only the changed region; an animation interpolates the
//    drawable properties per NodeId between two trees. Tests inspect the tree (find by text,
//    explicit id or kind; read frames, colours, fonts, opacity) instead of comparing pixels.
//
// Identity: a view's NodeId comes from its position in its container (child index) or from an
// explicit id; its content adds the kind of view, so a view of another kind in the same place is
// a new view; modifiers derive their own ids from the view's, so adding a modifier does not change
// the identity of the content.
//
// A view of the program is a plain struct of its inputs with a kind name and a body; it converts
// to a View wherever one is expected, identified by its place plus its kind:
//     struct Legend {
//         static constexpr const char* kind = "Legend";
//         QString text;
//         View body() const;                         // or View body(ComponentContext&) const,
//     };                                             // with view-local state (ViewState.h)
//     HStack({Legend{.text = "Read"}, Text("x")})
//
// Extending the kit: subclass ViewNode (build a LayoutNode, see Layout.h) and wrap it in a View;
// store per-host state in a BuildSession extension; add values to the Environment or to render
// nodes with typed Keys (environment(), attach()).

#include "ui/Animation.h"
#include "ui/Color.h"
#include "ui/Environment.h"
#include "ui/Font.h"
#include "ui/Geometry.h"
#include "ui/ShapeGeometry.h"
#include "ui/Transition.h"
#include "ui/Transaction.h"

#include <QImage>
#include <QPainterPath>
#include <QString>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace velvane::platform {
class ImageCatalog;
}

namespace velvane::ui {

class LayoutNode;
struct BuildContext;
struct RenderNode;
class Shape;
class View;
class ComponentContext;
struct ToggleConfiguration;
enum class ButtonStyle;
enum class ControlSize;
// How a switch is drawn and operated: from its label and its binding to the view (Controls.h).
using ToggleStyle = std::function<View(const ToggleConfiguration&)>;

/// A view of the program: a struct of its inputs with `static constexpr const char* kind` and a
/// `body`, with view-local state (`View body(ComponentContext&) const`) or without
/// (`View body() const`).
template <class T>
concept ViewWithState = requires(const T& view, ComponentContext& context) {
    { T::kind } -> std::convertible_to<const char*>;
    { view.body(context) } -> std::convertible_to<View>;
};
template <class T>
concept ViewWithoutState = requires(const T& view) {
    { T::kind } -> std::convertible_to<const char*>;
    { view.body() } -> std::convertible_to<View>;
};
template <class T>
concept DeclaredView = ViewWithState<T> || ViewWithoutState<T>;

namespace detail {

/// A value a view keeps from one build to the next to tell whether it changed; two values of
/// different types are never equal.
class WatchedValue {
public:
    template <std::equality_comparable T>
    static WatchedValue of(T value) {
        WatchedValue watched;
        watched.value_ = std::make_shared<const T>(std::move(value));
        watched.equals_ = [](const std::any& a, const std::any& b) {
            const auto* pa = std::any_cast<std::shared_ptr<const T>>(&a);
            const auto* pb = std::any_cast<std::shared_ptr<const T>>(&b);
            return pa && pb && **pa == **pb;
        };
        return watched;
    }
    template <class T>
    const T& get() const { return **std::any_cast<std::shared_ptr<const T>>(&value_); }
    bool operator==(const WatchedValue& other) const { return equals_ && equals_(value_, other.value_); }

private:
    std::any value_;
    bool (*equals_)(const std::any&, const std::any&) = nullptr;
};

}  // namespace detail

/// The immutable description of one view. Subclasses build a LayoutNode for a layout pass.
class ViewNode {
public:
    virtual ~ViewNode() = default;
    virtual std::unique_ptr<LayoutNode> build(BuildContext& context) const = 0;
    /// Distinguishes kinds of views at the same place in the tree (part of the content's identity).
    virtual std::uint64_t identityTag() const;
    /// The views a list puts among its container's children in its own place (ForEach), if any.
    virtual const std::vector<View>* splicedViews() const { return nullptr; }
};

/// A frame for the frame modifier. Width and height fix a dimension; the minimum, ideal and
/// maximum lengths make a flexible frame (the proposal clamped to them; an absent bound is the
/// child's own length). Given both, the fixed frame sits inside the flexible one.
struct FrameSpec {
    std::optional<double> width, height;
    std::optional<double> minWidth, idealWidth, maxWidth;
    std::optional<double> minHeight, idealHeight, maxHeight;
    Alignment alignment = Alignment::center;
};

enum class ContentMode { fit, fill };
enum class AccessibilityTrait { isHeader };

class View {
public:
    /// The empty view: it takes no space, draws nothing and adds no spacing in a stack.
    View();
    View(std::shared_ptr<const ViewNode> node);
    /// A colour is a view that fills the frame it is offered.
    View(const Color& color);
    /// A view of the program (DeclaredView), built from its body at every build.
    template <DeclaredView T>
    View(const T& view);

    const std::shared_ptr<const ViewNode>& node() const { return node_; }
    bool isEmpty() const;

    // Layout.
    View padding(double length) const;
    View padding(Edges edges, double length) const;
    View padding(EdgeInsets insets) const;
    View frame(double width, double height, Alignment alignment = Alignment::center) const;
    View frame(const FrameSpec& spec) const;
    /// Proposes the unspecified length in the fixed axes, so the view takes its ideal size there.
    View fixedSize(bool horizontal = true, bool vertical = true) const;
    View layoutPriority(double priority) const;
    /// Proposes the child a size of this aspect ratio (width / height) that fits in or fills the
    /// proposal; without a ratio, that of the child's ideal size.
    View aspectRatio(std::optional<double> ratio, ContentMode mode) const;
    View scaledToFit() const { return aspectRatio(std::nullopt, ContentMode::fit); }

    // Environment: values that flow down to everything inside.
    View font(const Font& font) const;
    View monospacedDigit() const;
    View foregroundStyle(const ShapeStyle& style) const;
    View foregroundColor(const Color& color) const { return foregroundStyle(color); }
    View lineSpacing(double spacing) const;
    View lineLimit(std::optional<int> lines) const;
    View multilineTextAlignment(TextAlignment alignment) const;
    View colorScheme(ColorScheme scheme) const;
    View transformEnvironment(std::function<void(Environment&)> change) const;
    template <class T>
    View environment(const Key<T>& key, std::type_identity_t<T> value) const {
        return transformEnvironment([&key, value](Environment& e) { e.extensions.set(key, value); });
    }

    // Drawing effects; they change what is drawn, never the layout.
    View opacity(double opacity) const;
    View offset(double x, double y) const;
    View scaleEffect(double scale, UnitPoint anchor = UnitPoint::center) const;
    View scaleEffect(double x, double y, UnitPoint anchor = UnitPoint::center) const;
    View rotationEffect(Angle angle, UnitPoint anchor = UnitPoint::center) const;
    /// A blurred copy of what the view draws, in `color`, under it. Several in a row stack up.
    View shadow(const Color& color, double radius, double x = 0, double y = 0) const;
    View clipShape(const Shape& shape) const;
    View clipped() const;
    /// Draws the view and everything in it as one layer, kept while what it draws is unchanged:
    /// a view whose drawing holds still while it moves (a graph sliding under an offset) costs
    /// one copy a frame.
    View drawingGroup() const;
    /// A view behind (background) or in front of (overlay) this one, offered this view's size.
    View background(const View& view, Alignment alignment = Alignment::center) const;
    View overlay(const View& view, Alignment alignment = Alignment::center) const;

    // Interaction.
    View contentShape(const Shape& shape) const;
    View onTapGesture(std::function<void()> action) const;
    /// Called with true when the pointer enters the view's hit area and false when it leaves.
    View onHover(std::function<void(bool)> action) const;

    // Identity and accessibility.
    View id(const std::string& id) const;
    View id(const char* id) const { return this->id(std::string(id)); }
    template <std::integral T>
    View id(T id) const { return idNumber(static_cast<std::int64_t>(id)); }
    View accessibilityHidden(bool hidden = true) const;
    View accessibilityAddTraits(AccessibilityTrait trait) const;

    // Handlers.
    /// Runs `action` each time the view comes on screen: when it enters the tree of a host that is
    /// shown, and when its host is shown again. It runs after the build, on a later turn.
    View onAppear(std::function<void()> action) const;
    /// Runs `action(oldValue, newValue)` whenever `value` differs from the one the view was last
    /// built with; never for the value it is first built with.
    template <std::equality_comparable T, class Action>
        requires std::invocable<Action&, const T&, const T&>
    View onChange(T value, Action action) const {
        return watchingChange(detail::WatchedValue::of(std::move(value)),
                              [action = std::move(action)](const detail::WatchedValue& oldValue,
                                                           const detail::WatchedValue& newValue) mutable {
                                  action(oldValue.get<T>(), newValue.get<T>());
                              });
    }

    // Animation.
    /// Moves every change inside the view under `animation` whenever `value` differs from the one
    /// it was last built with (unless the change disables animations).
    template <std::equality_comparable T>
    View animation(const Animation& animation, T value) const {
        return changingUnder(Transaction::animated(animation), detail::WatchedValue::of(std::move(value)));
    }
    /// Makes every change inside the view under `transaction` whenever `value` differs from the one
    /// it was last built with (unless the change disables animations): with animations disabled,
    /// what moves inside jumps to its new look and stops.
    template <std::equality_comparable T>
    View transaction(const Transaction& transaction, T value) const {
        return changingUnder(transaction, detail::WatchedValue::of(std::move(value)));
    }
    /// How the view comes in and goes out when it is inserted or removed under an animation.
    View transition(const Transition& transition) const;
    /// Ties the view to the others with the same identifier in the namespace: one that arrives as
    /// another leaves starts at the frame of the one that left.
    View matchedGeometryEffect(std::string id, GeometryNamespace space) const;

    // Controls inside the view (Controls.h).
    View buttonStyle(ButtonStyle style) const;
    View controlSize(ControlSize size) const;
    /// The colour of prominent buttons (the accent colour unless set).
    View tint(const Color& color) const;
    /// Disables every control inside: they are drawn dimmed and do nothing when used. Controls
    /// disabled further up stay disabled whatever is set below.
    View disabled(bool isDisabled) const;
    View toggleStyle(ToggleStyle style) const;

    /// A group node of this kind around the view, changed by `decorate` when placed. Other parts of
    /// the kit attach their values to render nodes through it.
    View decorated(const char* kind, std::function<void(RenderNode&)> decorate) const;
    template <class T>
    View attach(const Key<T>& key, T value) const;

private:
    using ChangeAction = std::function<void(const detail::WatchedValue& oldValue, const detail::WatchedValue& newValue)>;
    View watchingChange(detail::WatchedValue value, ChangeAction action) const;
    View changingUnder(const Transaction& transaction, detail::WatchedValue value) const;
    View idNumber(std::int64_t id) const;
    std::shared_ptr<const ViewNode> node_;
};

struct VStackOptions {
    HorizontalAlignment alignment = HorizontalAlignment::center;
    std::optional<double> spacing;
};
struct HStackOptions {
    VerticalAlignment alignment = VerticalAlignment::center;
    std::optional<double> spacing;
};

View VStack(VStackOptions options, std::vector<View> children);
View VStack(std::vector<View> children);
View HStack(HStackOptions options, std::vector<View> children);
View HStack(std::vector<View> children);
View ZStack(Alignment alignment, std::vector<View> children);
View ZStack(std::vector<View> children);

/// Flexible along its stack's axis, at least `minLength` (absent: the default spacing) long.
View Spacer(std::optional<double> minLength = std::nullopt);
/// A hairline across its stack's axis (horizontal outside a horizontal stack).
View Divider();
View EmptyView();

View Text(const QString& text);
inline View Text(const char* text) { return Text(QString::fromUtf8(text)); }
inline View Text(const std::string& text) { return Text(QString::fromStdString(text)); }

/// Rebuilt from `body` at every build: a view computed from the current state of a model.
View Computed(std::function<View()> body);

struct GeometryProxy {
    QSizeF size;
    QRectF frame;   // absolute
};
/// Takes the whole proposal and builds its content for that size, placed at its top-leading corner.
View GeometryReader(std::function<View(const GeometryProxy&)> content);

/// One column of a vertical grid: flexible between a minimum and a maximum width, or fixed.
struct GridItem {
    double minimum = 10;
    double maximum = infinity;
    std::optional<double> fixed;
    std::optional<double> spacing;       // to the next column; absent: the default spacing
    Alignment alignment = Alignment::center;   // of a cell's content in its cell
};
struct GridOptions {
    HorizontalAlignment alignment = HorizontalAlignment::center;
    std::optional<double> spacing;       // between rows; absent: the default spacing
};
/// Children fill the rows from the leading column; each row is as tall as its tallest cell.
View LazyVGrid(std::vector<GridItem> columns, GridOptions options, std::vector<View> children);

namespace detail {
View spliced(std::vector<View> views);
}

/// One view per item, each identified by `idOf(item)`. Among the children of a stack or a grid
/// the items take the list's place, one child each, and the siblings after the list keep their
/// identity however many items there are:
///     VStack({Text("Header"), ForEach(volumes, idOf, makeRow), Text("Footer")})
/// Anywhere else (alone, or under a modifier) the items are laid out in a vertical stack.
template <class Range, class IdOf, class Make>
View ForEach(const Range& items, IdOf idOf, Make make) {
    std::vector<View> views;
    for (const auto& item : items) views.push_back(View(make(item)).id(idOf(item)));
    return detail::spliced(std::move(views));
}

/// A view with view-local state: `body` is built with the component's context at every build.
/// `kind` names the component; another kind in the same place is another view, with its own state.
View Component(const char* kind, std::function<View(ComponentContext&)> body);

namespace detail {
/// A view without state, rebuilt from `body` at every build, identified by its place and `kind`.
View stateless(const char* kind, std::function<View()> body);
}

template <DeclaredView T>
View::View(const T& view) {
    if constexpr (ViewWithState<T>) {
        node_ = Component(T::kind, [view](ComponentContext& context) -> View { return view.body(context); }).node();
    } else {
        node_ = detail::stateless(T::kind, [view]() -> View { return view.body(); }).node();
    }
}

/// A shape view. Unfilled and unstroked, it fills with the foreground style.
class Shape : public View {
public:
    struct Spec {
        ShapeGeometry geometry = ShapeGeometry::rectangle();
        std::optional<ShapeStyle> fill;
        std::optional<ShapeStyle> stroke;
        StrokeStyle strokeStyle;
        double trimFrom = 0, trimTo = 1;
        const char* kind = "Rectangle";
    };
    explicit Shape(Spec spec);

    Shape fill(const ShapeStyle& style) const;
    Shape stroke(const ShapeStyle& style, StrokeStyle strokeStyle = {}) const;
    Shape stroke(const ShapeStyle& style, double lineWidth) const;
    /// Only the part of the outline between two fractions of its length is drawn.
    Shape trim(double from, double to) const;

    const ShapeGeometry& geometry() const { return spec_.geometry; }
    const Spec& spec() const { return spec_; }

private:
    Spec spec_;
};

Shape Rectangle();
Shape RoundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::circular);
Shape Capsule(CornerStyle style = CornerStyle::circular);
Shape Circle();
Shape Ellipse();
/// A path built for the rectangle the shape is given (local coordinates, origin top-left).
Shape Path(ShapeGeometry::PathFunction build);
Shape Path(QPainterPath path);

/// An image: a named image of the catalogue in the environment (imageCatalogKey), a given QImage,
/// or a system symbol drawn from the symbol font at the environment's font size, in the
/// foreground style. A template image of the catalogue is drawn in the foreground style too; a
/// name the catalogue does not know (or no catalogue) takes no space.
class Image : public View {
public:
    struct Spec {
        QString name;
        QImage image;
        QString symbolName;
        bool resizable = false;
    };
    explicit Image(const QString& name);
    explicit Image(const char* name) : Image(QString::fromUtf8(name)) {}
    explicit Image(QImage image);
    static Image system(const QString& symbolName);

    /// Takes the size it is offered instead of its own.
    Image resizable() const;
    const Spec& spec() const { return spec_; }

private:
    explicit Image(Spec spec);
    Spec spec_;
};

/// Where named images come from: the application's catalogue, set by the host on the views it
/// shows (`.environment(imageCatalogKey, &catalog)`).
inline const Key<platform::ImageCatalog*> imageCatalogKey{nullptr, "imageCatalog"};

} // namespace velvane::ui

#include "ui/RenderTree.h"

template <class T>
velvane::ui::View velvane::ui::View::attach(const Key<T>& key, T value) const {
    return decorated("attachment", [&key, value](RenderNode& node) { node.attachments.set(key, value); });
}
