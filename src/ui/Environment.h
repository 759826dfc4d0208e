#pragma once
// The environment: values a view passes down to everything inside it (font, foreground style,
// text settings, appearance), plus typed extension values other parts of the kit define with a Key.

#include "ui/Color.h"
#include "ui/Font.h"

#include <any>
#include <map>
#include <optional>

namespace velvane::ui {

enum class TextAlignment { leading, center, trailing };

/// A typed key for a value kept in an AnyMap; the key object's address identifies it, so define
/// each key once (an `inline const` variable in a header).
template <class T>
struct Key {
    T defaultValue{};
    const char* name = "";
};

/// A small map from typed keys to values; copying it copies the values.
class AnyMap {
public:
    template <class T>
    void set(const Key<T>& key, T value) { values_[&key] = std::move(value); }
    template <class T>
    const T& get(const Key<T>& key) const {
        auto it = values_.find(&key);
        return it == values_.end() ? key.defaultValue : *std::any_cast<T>(&it->second);
    }
    template <class T>
    bool contains(const Key<T>& key) const { return values_.count(&key) != 0; }
    bool empty() const { return values_.empty(); }

private:
    std::map<const void*, std::any> values_;
};

struct Environment {
    ColorScheme colorScheme = ColorScheme::light;
    Font font = Font::body;
    /// The foreground style set by a foreground modifier; absent means the label colours.
    std::optional<ShapeStyle> foreground;
    double lineSpacing = 0;
    std::optional<int> lineLimit;
    TextAlignment multilineTextAlignment = TextAlignment::leading;
    AnyMap extensions;

    /// The environment of the desktop as it is now (its appearance).
    static Environment desktop();

    /// A hierarchical level of the current foreground, as a concrete style.
    ShapeStyle foregroundLevel(HierarchicalStyle level) const;
    /// Resolves a style for drawing in a rectangle-independent way (gradients keep their unit points).
    Paint resolve(const ShapeStyle& style) const;
    /// The current foreground (primary level) resolved for drawing.
    Paint resolvedForeground() const { return resolve(ShapeStyle::primary); }
};

} // namespace velvane::ui
