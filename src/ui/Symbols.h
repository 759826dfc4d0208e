#pragma once
// System symbols by name, drawn as glyphs of the Material Design icon font that the system's
// font package installs. One table maps each name the views use to a glyph.

#include <QFont>
#include <QString>

#include <optional>

namespace velvane::ui {

struct SymbolGlyph {
    char32_t codepoint = 0;
    double rotationDegrees = 0;   // e.g. an unpinned pin leans over
};

/// The glyph for a symbol name; absent for a name the table does not know.
std::optional<SymbolGlyph> symbolGlyph(const QString& name);

/// The icon font at a pixel size, loaded on first use. Without the font file the family is
/// empty and symbols draw nothing (one error line is written for the broken installation).
QFont symbolFont(double pixelSize);
bool symbolFontAvailable();

/// Side of the square a symbol takes next to text of this font size.
double symbolSide(double fontSize);

} // namespace velvane::ui
