#pragma once
// Fonts as the views name them: the system font at a size, weight and design, or a named text style.
// Drawn with the desktop's UI font (its monospaced font for the monospaced design).

#include <QFont>

namespace velvane::ui {

enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class FontDesign { standard, monospaced, rounded, serif };

class Font {
public:
    /// The system font of `size` points.
    static Font system(double size, Weight weight = Weight::regular, FontDesign design = FontDesign::standard);

    // Named text styles at the desktop sizes: headline 13 bold, body 13, caption 10, caption 2 10,
    // title 2 17, title 22, title 3 15, subheadline 11, footnote 10, large title 26.
    static const Font largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote,
        caption, caption2;

    Font weight(Weight w) const;
    Font design(FontDesign d) const;
    /// Digits all take the same advance, so changing figures do not shift.
    Font monospacedDigit() const;

    double size() const { return size_; }
    Weight weight() const { return weight_; }
    FontDesign design() const { return design_; }
    bool hasMonospacedDigits() const { return monospacedDigits_; }

    /// The Qt font that draws this font, at a pixel size equal to the size in points.
    QFont toQFont() const;
    bool operator==(const Font&) const = default;

private:
    constexpr Font(double size, Weight weight, FontDesign design) : size_(size), weight_(weight), design_(design) {}
    double size_ = 13;
    Weight weight_ = Weight::regular;
    FontDesign design_ = FontDesign::standard;
    bool monospacedDigits_ = false;
};

inline constexpr Font Font::largeTitle{26, Weight::regular, FontDesign::standard};
inline constexpr Font Font::title{22, Weight::regular, FontDesign::standard};
inline constexpr Font Font::title2{17, Weight::regular, FontDesign::standard};
inline constexpr Font Font::title3{15, Weight::regular, FontDesign::standard};
inline constexpr Font Font::headline{13, Weight::bold, FontDesign::standard};
inline constexpr Font Font::subheadline{11, Weight::regular, FontDesign::standard};
inline constexpr Font Font::body{13, Weight::regular, FontDesign::standard};
inline constexpr Font Font::callout{12, Weight::regular, FontDesign::standard};
inline constexpr Font Font::footnote{10, Weight::regular, FontDesign::standard};
inline constexpr Font Font::caption{10, Weight::regular, FontDesign::standard};
inline constexpr Font Font::caption2{10, Weight::regular, FontDesign::standard};

/// Qt's weight for a kit weight (regular 400, medium 500, semibold 600, bold 700 ...).
QFont::Weight toQtWeight(Weight w);

} // namespace velvane::ui
