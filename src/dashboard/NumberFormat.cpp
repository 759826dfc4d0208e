#include "dashboard/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace velvane::dashboard {

std::int64_t wholeNumber(double value) {
    // 2^63 itself does not fit; every double below it does.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value >= limit || value < -limit) return 0;
    return static_cast<std::int64_t>(value);
}

QString formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    // to_chars with a precision rounds exactly as printf does, and never reads the locale.
    char buffer[std::numeric_limits<double>::max_exponent10 + 64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    const bool roundsToZero = std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'-' || c == u'0' || c == u'.'; });
    if (roundsToZero && text.startsWith(u'-')) text.remove(0, 1);
    return text;
}

QString formatPercent(double value, int decimals) { return formatFixed(value, decimals) + u'%'; }

}  // namespace velvane::dashboard
