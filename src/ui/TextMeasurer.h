#pragma once
// Measuring texts for layout: how a text breaks into lines at a width and how large it is.
// Layout takes a measurer so that tests can use one that does not depend on installed fonts.

#include "ui/Environment.h"
#include "ui/RenderTree.h"

#include <QString>

#include <unordered_map>

namespace velvane::ui {

struct TextRequest {
    QString text;
    Font font = Font::body;
    double maxWidth = infinity;   // wrap width; infinity: break only at line breaks
    int maxLines = 0;             // 0: no limit; otherwise the last kept line is elided
    double lineSpacing = 0;       // extra space between lines
};

struct TextMeasurement {
    std::vector<TextLine> lines;
    double lineHeight = 0;
    double ascent = 0;
    bool truncated = false;
    QSizeF size;   // widest line by the lines' heights with the spacing between them
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual TextMeasurement measure(const TextRequest& request) const = 0;
};

/// Measures with Qt's text layout and the fonts that draw the text; remembers recent answers.
/// Used on the main thread only, like all views.
class QtTextMeasurer : public TextMeasurer {
public:
    TextMeasurement measure(const TextRequest& request) const override;
    static const QtTextMeasurer& shared();

private:
    struct Key {
        QString text;
        Font font;
        double maxWidth;
        int maxLines;
        double lineSpacing;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    mutable std::unordered_map<Key, TextMeasurement, KeyHash> cache_;
};

/// A font-independent measurer for tests: whatever the font, every character is `advance` points
/// wide and every line `lineHeight` points high; lines break after spaces, inside a word that is
/// wider than the line, and at line breaks.
class FixedAdvanceTextMeasurer : public TextMeasurer {
public:
    explicit FixedAdvanceTextMeasurer(double advance = 6, double lineHeight = 12)
        : advance_(advance), lineHeight_(lineHeight) {}
    TextMeasurement measure(const TextRequest& request) const override;

private:
    double advance_;
    double lineHeight_;
};

} // namespace velvane::ui
