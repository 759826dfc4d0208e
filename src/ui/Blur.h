#pragma once
// The blur under glows and shadows: the alpha of what a node draws, spread by three box passes
// (close to a Gaussian), in one colour.

#include <QImage>

#include <array>

namespace velvane::ui {

/// The half-width of the box passes that blur `radius` pixels: radii with the same half-width
/// blur alike.
int blurHalfWidth(double radius);

/// How a glow of `deviceRadius` pixels is blurred. At four pixels or more it is made from half
/// the pixels: nothing shows the difference, and it costs a quarter. Radii with the same `key`
/// blur alike, so a glow that breathes between radii blurs again only when the key changes.
struct GlowBlur {
    bool halved;
    double radius;    // in the pixels it is made from
    int halfWidth;    // of the box passes
    int key() const { return halved ? -halfWidth : halfWidth; }
    /// The standard deviation of the three box passes, in the content's pixels.
    double deviation() const;
};
GlowBlur glowBlurFor(double deviceRadius);

/// The premultiplied pixel of `rgb` at each alpha.
std::array<QRgb, 256> tintTable(QRgb rgb);

/// The alpha channel of `content` (premultiplied ARGB) blurred with three box passes of
/// blurHalfWidth(`radius`), close to a Gaussian with a standard deviation of `radius` / 2
/// pixels, and coloured `rgb`. With `halved`, the blur is made from a quarter of the pixels
/// (each 2x2 block averaged, `radius` measured in those) and drawn back at the content's size:
/// for wide blurs nothing shows the difference. The result has the content's size.
QImage blurredAlpha(const QImage& content, double radius, QRgb rgb, bool halved = false);

} // namespace velvane::ui
