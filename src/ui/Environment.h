#pragma once
// The environment: values a view passes down to everything inside it (font, foreground style,
// text settings, appearance), plus typed extension values other parts of the kit define with a Key.

#include "ui/Color.h"
#include "ui/Font.h"

#include <any>
#include <map>
#include <memory>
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

/// A small map from typed keys to values. Copies share the values until one of them is changed:
/// every view built and every node laid out carries one, and few of them set anything.
class AnyMap {
public:
    template <class T>
    void set(const Key<T>& key, T value) { values()[&key] = std::move(value); }
    template <class T>
    const T& get(const Key<T>& key) const {
        if (!values_) return key.defaultValue;
        auto it = values_->find(&key);
        return it == values_->end() ? key.defaultValue : *std::any_cast<T>(&it->second);
    }
    template <class T>
    bool contains(const Key<T>& key) const { return values_ && values_->count(&key) != 0; }
    bool empty() const { return !values_ || values_->empty(); }

private:
    using Values = std::map<const void*, std::any>;
    // The values of this map alone, copied from those it shares first.
    Values& values() {
        if (!values_) values_ = std::make_shared<Values>();
        else if (values_.use_count() > 1) values_ = std::make_shared<Values>(*values_);
        return *values_;
    }
    std::shared_ptr<Values> values_;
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
