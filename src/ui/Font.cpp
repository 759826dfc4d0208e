#include "ui/Font.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cmath>

namespace velvane::ui {

Font Font::system(double size, Weight weight, FontDesign design) { return Font(size, weight, design); }

Font Font::weight(Weight w) const {
    Font f = *this;
    f.weight_ = w;
    return f;
}

Font Font::design(FontDesign d) const {
    Font f = *this;
    f.design_ = d;
    return f;
}

Font Font::monospacedDigit() const {
    Font f = *this;
    f.monospacedDigits_ = true;
    return f;
}

QFont::Weight toQtWeight(Weight w) {
    switch (w) {
    case Weight::ultraLight: return QFont::ExtraLight;
    case Weight::thin: return QFont::Thin;
    case Weight::light: return QFont::Light;
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
    case Weight::heavy: return QFont::ExtraBold;
    case Weight::black: return QFont::Black;
    }
    return QFont::Normal;
}

QFont Font::toQFont() const {
    QFont font = design_ == FontDesign::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                                   : QGuiApplication::font();
    if (design_ == FontDesign::serif) font.setStyleHint(QFont::Serif);
    // Sizes are in points of the kit, which are device-independent pixels.
    font.setPixelSize(std::max(1, int(std::lround(size_))));
    font.setWeight(toQtWeight(weight_));
    font.setStyleStrategy(QFont::PreferAntialias);
    // Qt 6.4 cannot ask a font for its tabular figures; the desktop's UI fonts (DejaVu Sans, Noto
    // Sans, Cantarell) draw digits of equal advance already, so monospaced digits need no change.
    return font;
}

} // namespace velvane::ui
