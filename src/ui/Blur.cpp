#include "ui/Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velvane::ui {

namespace {

// A plane of alpha values, row after row.
struct Plane {
    int width = 0, height = 0;
    std::vector<float>& values;
    float* row(int y) { return values.data() + std::size_t(y) * std::size_t(width); }
};

// One box pass along the rows, then one down the columns. Both keep running sums: the rows
// four at a time, so that their sums do not wait on each other, and the columns as a row of
// sums moved down the plane, so that it is read in memory order. `scratch` holds as many
// values as the plane.
void boxBlurPass(Plane plane, std::vector<float>& scratch, std::vector<float>& sums, int radius) {
    const int width = plane.width, height = plane.height;
    const float norm = 1.0f / float(2 * radius + 1);
    const auto w = std::size_t(width);
    constexpr int together = 4;
    for (int y0 = 0; y0 < height; y0 += together) {
        const int rows = std::min(together, height - y0);
        const float* in[together];
        float* out[together];
        float sum[together] = {};
        for (int r = 0; r < together; ++r) {
            const int y = y0 + std::min(r, rows - 1);   // a short last group repeats its last row
            in[r] = plane.row(y);
            out[r] = &scratch[std::size_t(y) * w];
            for (int i = 0; i <= radius && i < width; ++i) sum[r] += in[r][i];
        }
        for (int x = 0; x < width; ++x) {
            const bool add = x + radius + 1 < width, remove = x - radius >= 0;
            for (int r = 0; r < together; ++r) {
                out[r][x] = sum[r] * norm;
                if (add) sum[r] += in[r][x + radius + 1];
                if (remove) sum[r] -= in[r][x - radius];
            }
        }
    }
    sums.assign(w, 0.0f);
    for (int y = 0; y <= radius && y < height; ++y) {
        const float* row = &scratch[std::size_t(y) * w];
        for (std::size_t x = 0; x < w; ++x) sums[x] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        float* out = plane.row(y);
        for (std::size_t x = 0; x < w; ++x) out[x] = sums[x] * norm;
        if (y + radius + 1 < height) {
            const float* add = &scratch[std::size_t(y + radius + 1) * w];
            for (std::size_t x = 0; x < w; ++x) sums[x] += add[x];
        }
        if (y - radius >= 0) {
            const float* remove = &scratch[std::size_t(y - radius) * w];
            for (std::size_t x = 0; x < w; ++x) sums[x] -= remove[x];
        }
    }
}

// The alpha of `image`, each 2x2 block averaged when `halved` (a block cut by the last row or
// column averages what it holds).
void readAlpha(const QImage& image, bool halved, Plane& plane) {
    const int w = image.width(), h = image.height();
    if (!halved) {
        for (int y = 0; y < h; ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            float* out = plane.row(y);
            for (int x = 0; x < w; ++x) out[x] = float(qAlpha(in[x]));
        }
        return;
    }
    for (int y = 0; y < plane.height; ++y) {
        const QRgb* top = reinterpret_cast<const QRgb*>(image.constScanLine(2 * y));
        const QRgb* bottom = 2 * y + 1 < h ? reinterpret_cast<const QRgb*>(image.constScanLine(2 * y + 1)) : top;
        float* out = plane.row(y);
        for (int x = 0; x < plane.width; ++x) {
            const int right = std::min(2 * x + 1, w - 1);
            out[x] = float(qAlpha(top[2 * x]) + qAlpha(top[right]) + qAlpha(bottom[2 * x]) + qAlpha(bottom[right])) * 0.25f;
        }
    }
}

// The premultiplied pixel of `rgb` at each alpha.
std::array<QRgb, 256> tintTable(QRgb rgb) {
    std::array<QRgb, 256> table{};
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    for (int a = 0; a < 256; ++a) table[std::size_t(a)] = qRgba(r * a / 255, g * a / 255, b * a / 255, a);
    return table;
}

inline std::size_t level(float alpha) { return std::size_t(std::clamp(int(alpha + 0.5f), 0, 255)); }

// Where an output pixel takes a plane at half its resolution from: its own block, and a
// quarter of the neighbour on its side of the block (bilinear, with the centres aligned).
struct HalfTap {
    int near, far;
};
constexpr float farWeight = 0.25f;

std::vector<HalfTap> halfTaps(int length, int halfLength) {
    std::vector<HalfTap> taps(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        const int near = std::min(i / 2, halfLength - 1);
        const int far = std::clamp(i % 2 == 0 ? near - 1 : near + 1, 0, halfLength - 1);
        taps[std::size_t(i)] = HalfTap{near, far};
    }
    return taps;
}

} // namespace

int blurHalfWidth(double radius) {
    // Three box passes of this half-width give a Gaussian of standard deviation radius / 2.
    const double sigma = radius / 2;
    return radius > 0 ? std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2))) : 0;
}

QImage blurredAlpha(const QImage& source, double radius, QRgb rgb, bool halved) {
    if (source.isNull()) return {};
    const QImage content = source.format() == QImage::Format_ARGB32_Premultiplied
                               ? source
                               : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = content.width(), h = content.height();
    // Kept between blurs: a glow that changes blurs again and again at much the same size.
    thread_local std::vector<float> values, scratch, sums;
    Plane plane{halved ? (w + 1) / 2 : w, halved ? (h + 1) / 2 : h, values};
    values.resize(std::size_t(plane.width) * std::size_t(plane.height));
    scratch.resize(values.size());
    readAlpha(content, halved, plane);
    const int half = blurHalfWidth(radius);
    for (int pass = 0; pass < 3 && half > 0; ++pass) boxBlurPass(plane, scratch, sums, half);

    const std::array<QRgb, 256> tint = tintTable(rgb);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (!halved) {
        for (int y = 0; y < h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            const float* in = plane.row(y);
            for (int x = 0; x < w; ++x) row[x] = tint[level(in[x])];
        }
        return out;
    }
    // Back at the content's size: along the rows first, then between those rows.
    const std::vector<HalfTap> across = halfTaps(w, plane.width), down = halfTaps(h, plane.height);
    scratch.resize(std::size_t(w) * std::size_t(plane.height));
    for (int y = 0; y < plane.height; ++y) {
        const float* in = plane.row(y);
        float* wide = &scratch[std::size_t(y) * std::size_t(w)];
        for (int x = 0; x < w; ++x) {
            const HalfTap& t = across[std::size_t(x)];
            wide[x] = in[t.near] + (in[t.far] - in[t.near]) * farWeight;
        }
    }
    for (int y = 0; y < h; ++y) {
        const HalfTap& t = down[std::size_t(y)];
        const float* near = &scratch[std::size_t(t.near) * std::size_t(w)];
        const float* far = &scratch[std::size_t(t.far) * std::size_t(w)];
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] = tint[level(near[x] + (far[x] - near[x]) * farWeight)];
    }
    return out;
}

} // namespace velvane::ui
