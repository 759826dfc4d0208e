#include "ui/Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velvane::ui {

namespace {

// The blur sums whole alpha levels exactly in 32-bit integers: box sums of sums need no
// rounding until the end, and whole rows of them are added at once (one vector instruction for
// several values). The sums are scaled down only where a further pass could overflow; below
// this they also convert to floating point as signed integers.
using Sum = std::uint32_t;
constexpr double largestSum = std::numeric_limits<std::int32_t>::max();

// Where the sums stand: each value divided by `divisor` is the alpha level (0 to 255), and none
// is above `bound`.
struct Scale {
    double divisor = 1;
    double bound = 255;
};

// Several rows' sums side by side, added and subtracted in one go (vectors of the compiler's
// own, which it maps to whatever vector instructions the target has).
constexpr int rowsTogether = 4;
using RowSums = Sum __attribute__((vector_size(rowsTogether * sizeof(Sum))));

// One box pass along a run of `length` positions holding `lanes` values each, one position after
// another: each value becomes the sum of its lane over `reach` positions on either side. The
// input has zeros for `reach` + 1 positions before the run and `reach` after it (the run's
// surroundings count as empty), so that the loop needs no test at the ends.
template <class Value, int fixedLanes>
void boxPass(const Value* __restrict in, Value* __restrict out, Value* __restrict sums, int length, int runtimeLanes, int reach) {
    const std::ptrdiff_t lanes = fixedLanes ? fixedLanes : runtimeLanes;
    // A fixed lane or two keep their sums in registers; a long row of them in `sums`.
    Value kept[fixedLanes ? fixedLanes : 1];
    Value* __restrict acc = fixedLanes ? kept : sums;
    std::fill_n(acc, lanes, Value{});
    for (int p = 0; p < reach; ++p) {
        const Value* at = in + p * lanes;
        for (std::ptrdiff_t l = 0; l < lanes; ++l) acc[l] += at[l];
    }
    for (std::ptrdiff_t p = 0; p < length; ++p) {
        const Value* enter = in + (p + reach) * lanes;
        const Value* leave = in + (p - reach - 1) * lanes;
        Value* to = out + p * lanes;
        // Unsigned arithmetic wraps, so the difference may pass below zero on its way.
        for (std::ptrdiff_t l = 0; l < lanes; ++l) {
            acc[l] += enter[l] - leave[l];
            to[l] = acc[l];
        }
    }
}

// The values brought down so that a box of `width` positions cannot overflow them.
inline void scaleDown(Sum& value, double factor) { value = Sum(std::lround(double(value) * factor)); }
inline void scaleDown(RowSums& values, double factor) {
    for (int l = 0; l < rowsTogether; ++l) values[l] = Sum(std::lround(double(values[l]) * factor));
}

template <class Value>
void makeRoomFor(Value* values, std::size_t count, int width, Scale& scale) {
    const double target = std::min(255.0 * 256, largestSum / width);   // up to 8 bits below a level
    const double factor = target / (255 * scale.divisor) * 0.999999;   // rounding stays inside target
    for (std::size_t i = 0; i < count; ++i) scaleDown(values[i], factor);
    scale.divisor *= factor;
    scale.bound = target;
}

// Three box passes of half-width `half` (none for 0) along a run (see boxPass) that begins in
// `a`; `b` is a run of the same layout. Returns the run that holds the result.
template <class Value, int fixedLanes>
Value* threeBoxPasses(Value* a, Value* b, Value* sums, int length, int lanes, int half, Scale& scale) {
    // Beyond the run's length a wider box adds nothing more, though it divides by its width.
    const int reach = std::min(half, length - 1), width = 2 * reach + 1;
    for (int pass = 0; pass < 3 && half > 0; ++pass) {
        if (scale.bound * width > largestSum) makeRoomFor(a, std::size_t(length) * std::size_t(lanes), width, scale);
        boxPass<Value, fixedLanes>(a, b, sums, length, lanes, reach);
        scale.bound *= width;
        scale.divisor *= 2 * half + 1;
        std::swap(a, b);
    }
    return a;
}

// Room for a run of `length` positions of `lanes` values with the zeros a box of half-width
// `half` needs on either side: returns the first position.
template <class Value>
Value* paddedRun(std::vector<Value>& storage, int length, int lanes, int half) {
    const int reach = std::min(half, length - 1);
    const std::size_t before = std::size_t(reach + 1) * std::size_t(lanes), inside = std::size_t(length) * std::size_t(lanes);
    storage.resize(before + inside + std::size_t(reach) * std::size_t(lanes));
    std::fill(storage.begin(), storage.begin() + std::ptrdiff_t(before), Value{});
    std::fill(storage.begin() + std::ptrdiff_t(before + inside), storage.end(), Value{});
    return storage.data() + before;
}

// The alpha of `count` pixels of row `y` of `image` at plane resolution from column `x0` on:
// each 2x2 block summed when halved (a block cut by the last row or column counts what it holds
// twice).
void readAlpha(const QImage& image, bool halved, int y, int x0, int count, Sum* to) {
    const int w = image.width(), h = image.height();
    if (!halved) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + x0;
        for (int x = 0; x < count; ++x) to[x] = Sum(qAlpha(in[x]));
        return;
    }
    const QRgb* top = reinterpret_cast<const QRgb*>(image.constScanLine(2 * y));
    const QRgb* bottom = 2 * y + 1 < h ? reinterpret_cast<const QRgb*>(image.constScanLine(2 * y + 1)) : top;
    const int whole = std::min(x0 + count, w / 2);   // blocks the last column does not cut
    for (int x = x0; x < whole; ++x) {
        to[x - x0] = Sum(qAlpha(top[2 * x]) + qAlpha(top[2 * x + 1]) + qAlpha(bottom[2 * x]) + qAlpha(bottom[2 * x + 1]));
    }
    if (whole < x0 + count) to[whole - x0] = 2 * Sum(qAlpha(top[w - 1]) + qAlpha(bottom[w - 1]));
}

// The alpha level nearest to `value` (never negative here), at most 255; loops of it vectorise.
inline std::uint8_t level(float value) { return std::uint8_t(int(std::min(value + 0.5f, 255.0f))); }

// Where an output pixel or row takes a plane at half its resolution from: its own block, and a
// quarter of the neighbour on its side of the block (bilinear, with the centres aligned).
struct HalfTap {
    int near, far;
};
constexpr float farWeight = 0.25f;

HalfTap halfTap(int i, int halfLength) {
    const int near = std::min(i / 2, halfLength - 1);
    return {near, std::clamp(i % 2 == 0 ? near - 1 : near + 1, 0, halfLength - 1)};
}

} // namespace

int blurHalfWidth(double radius) {
    // Three box passes of this half-width give a Gaussian of standard deviation radius / 2.
    const double sigma = radius / 2;
    return radius > 0 ? std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2))) : 0;
}

GlowBlur glowBlurFor(double deviceRadius) {
    const bool halved = deviceRadius >= 4;
    const double radius = halved ? deviceRadius / 2 : deviceRadius;
    return {halved, radius, blurHalfWidth(radius)};
}

double GlowBlur::deviation() const {
    // Each box pass of half-width k adds a variance of k (k + 1) / 3.
    return std::sqrt(double(halfWidth) * (halfWidth + 1)) * (halved ? 2 : 1);
}

std::array<QRgb, 256> tintTable(QRgb rgb) {
    std::array<QRgb, 256> table{};
    const int r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    for (int a = 0; a < 256; ++a) table[std::size_t(a)] = qRgba(r * a / 255, g * a / 255, b * a / 255, a);
    return table;
}

QImage blurredAlpha(const QImage& source, double radius, QRgb rgb, bool halved) {
    if (source.isNull()) return {};
    const QImage content = source.format() == QImage::Format_ARGB32_Premultiplied
                               ? source
                               : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = content.width(), h = content.height();
    const int planeWidth = halved ? (w + 1) / 2 : w, planeHeight = halved ? (h + 1) / 2 : h;
    const int half = blurHalfWidth(radius);
    // Kept between blurs: a glow that changes blurs again and again at much the same size.
    thread_local std::vector<Sum> plane, stripA, stripB, columnSums;
    thread_local std::vector<RowSums> rowsA, rowsB;
    thread_local std::vector<float> levels, between;
    thread_local std::vector<std::uint8_t> rowLevels;

    // Down the columns first, a strip of them at a time so that the passes stay in the cache:
    // the strip's rows are the positions, its columns the lanes.
    constexpr int stripColumns = 128;
    const int stripWidth = std::min(stripColumns, planeWidth);
    plane.resize(std::size_t(planeWidth) * std::size_t(planeHeight));
    columnSums.resize(std::size_t(stripWidth));
    Scale scale = halved ? Scale{4, 4 * 255} : Scale{};
    const Scale unblurred = scale;
    for (int x0 = 0; x0 < planeWidth; x0 += stripColumns) {
        const int columns = std::min(stripColumns, planeWidth - x0);
        Sum* strip = paddedRun(stripA, planeHeight, columns, half);
        Sum* other = paddedRun(stripB, planeHeight, columns, half);
        for (int y = 0; y < planeHeight; ++y) readAlpha(content, halved, y, x0, columns, strip + std::ptrdiff_t(y) * columns);
        scale = unblurred;
        const Sum* blurred = threeBoxPasses<Sum, 0>(strip, other, columnSums.data(), planeHeight, columns, half, scale);
        for (int y = 0; y < planeHeight; ++y) {
            std::copy_n(blurred + std::ptrdiff_t(y) * columns, columns, &plane[std::size_t(y) * std::size_t(planeWidth) + std::size_t(x0)]);
        }
    }

    // Then along the rows, several side by side, each group written out as it is done: as
    // pixels, or as levels for drawing back at the content's size.
    const std::array<QRgb, 256> tint = tintTable(rgb);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (halved) levels.resize(std::size_t(planeWidth) * std::size_t(planeHeight));
    rowLevels.resize(std::size_t(planeWidth) * rowsTogether);
    RowSums* a = paddedRun(rowsA, planeWidth, 1, half);
    RowSums* b = paddedRun(rowsB, planeWidth, 1, half);
    for (int y0 = 0; y0 < planeHeight; y0 += rowsTogether) {
        const int rows = std::min(rowsTogether, planeHeight - y0);
        for (int r = 0; r < rowsTogether; ++r) {
            // A short last group leaves its other rows empty.
            if (r >= rows) {
                for (int x = 0; x < planeWidth; ++x) a[x][r] = 0;
                continue;
            }
            const Sum* in = &plane[std::size_t(y0 + r) * std::size_t(planeWidth)];
            for (int x = 0; x < planeWidth; ++x) a[x][r] = in[x];
        }
        Scale rowScale = scale;
        const RowSums* blurred = threeBoxPasses<RowSums, 1>(a, b, nullptr, planeWidth, 1, half, rowScale);
        const float toLevel = float(1 / rowScale.divisor);
        if (halved) {
            for (int r = 0; r < rows; ++r) {
                float* to = &levels[std::size_t(y0 + r) * std::size_t(planeWidth)];
                for (int x = 0; x < planeWidth; ++x) to[x] = float(std::int32_t(blurred[x][r])) * toLevel;
            }
            continue;
        }
        std::uint8_t* groupLevels = rowLevels.data();
        for (int x = 0; x < planeWidth; ++x) {
            for (int r = 0; r < rowsTogether; ++r) groupLevels[x * rowsTogether + r] = level(float(std::int32_t(blurred[x][r])) * toLevel);
        }
        for (int r = 0; r < rows; ++r) {
            QRgb* to = reinterpret_cast<QRgb*>(out.scanLine(y0 + r));
            for (int x = 0; x < planeWidth; ++x) to[x] = tint[groupLevels[x * rowsTogether + r]];
        }
    }
    if (!halved) return out;

    // Back at the content's size, row by row: between two rows of the plane, then along the row
    // (each plane column giving two pixels, with the edge columns repeated beyond the ends).
    between.resize(std::size_t(planeWidth) + 2);
    float* column = between.data() + 1;
    for (int y = 0; y < h; ++y) {
        const HalfTap t = halfTap(y, planeHeight);
        const float* near = &levels[std::size_t(t.near) * std::size_t(planeWidth)];
        const float* far = &levels[std::size_t(t.far) * std::size_t(planeWidth)];
        for (int x = 0; x < planeWidth; ++x) column[x] = near[x] + (far[x] - near[x]) * farWeight;
        column[-1] = column[0];
        column[planeWidth] = column[planeWidth - 1];
        std::uint8_t* even = rowLevels.data();
        std::uint8_t* odd = even + planeWidth;
        for (int x = 0; x < planeWidth; ++x) even[x] = level(column[x] + (column[x - 1] - column[x]) * farWeight);
        for (int x = 0; x < planeWidth; ++x) odd[x] = level(column[x] + (column[x + 1] - column[x]) * farWeight);
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w / 2; ++x) {
            row[2 * x] = tint[even[x]];
            row[2 * x + 1] = tint[odd[x]];
        }
        if (w % 2 == 1) row[w - 1] = tint[even[w / 2]];
    }
    return out;
}

} // namespace velvane::ui
