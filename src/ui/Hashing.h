/*
 * Folds values one at a time into a 64-bit state, so the order of the add calls counts. Each
 * overload reduces its argument to 64-bit words and ends in the word overload, the one place where
 * the state changes. hashString stands apart: it runs over a C string up to its terminator and
 * finishes with the same mixer.
 */
#pragma once
// A small hash combiner for identities and change detection.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <cstring>

namespace velvane::ui {

inline std::uint64_t mix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class Hasher {
public:
    Hasher& add(std::uint64_t v) {
        h_ = mix64(h_ ^ v) + 0x632BE59BD9B4E019ull;
        return *this;
    }
    Hasher& add(double v) {
        if (v == 0) v = 0;   // -0 and 0 hash alike
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return add(bits);
    }
    // Sign-extended, so -1 becomes all ones. The int 1 and true hash alike; the double 1.0 goes in
    // by its bit pattern and differs.
    Hasher& add(int v) { return add(std::uint64_t(std::int64_t(v))); }
    Hasher& add(bool v) { return add(std::uint64_t(v)); }
    Hasher& add(const QString& s) { return add(std::uint64_t(qHash(s))); }
    Hasher& add(const QColor& c) { return add(std::uint64_t(c.rgba64())); }
    Hasher& add(QPointF p) { return add(p.x()).add(p.y()); }
    Hasher& add(const QSizeF& s) { return add(s.width()).add(s.height()); }
    Hasher& add(const QRectF& r) { return add(r.x()).add(r.y()).add(r.width()).add(r.height()); }
    // Hashes the address, not what it points to.
    Hasher& add(const void* p) { return add(std::uint64_t(reinterpret_cast<std::uintptr_t>(p))); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

inline std::uint64_t hashString(const char* s) {
    std::uint64_t h = 1469598103934665603ull;   // FNV-1a
    for (; *s; ++s) h = (h ^ std::uint8_t(*s)) * 1099511628211ull;
    return mix64(h);
}

} // namespace velvane::ui
