#pragma once
// Figures as the dashboard prints them. Qt takes the session's LC_NUMERIC at start-up, so the C
// library's printf would write "12,34" under a German desktop; these never look at the locale:
// a full stop as the decimal separator, no grouping.

#include <QString>

#include <cstdint>

namespace velvane::dashboard {

// A figure as the whole number it is shown as, truncated toward zero. A figure that is not
// finite or does not fit a 64-bit integer is 0.
std::int64_t wholeNumber(double value);

// The figure with `decimals` digits after the point, rounded as "%.Nf" rounds. A figure that is
// not finite is shown as 0, and one that rounds to zero has no minus sign ("0.0", never "-0.0").
QString formatFixed(double value, int decimals);

// The same followed by a percent sign, as "%.Nf%%" prints it: "3.50%".
QString formatPercent(double value, int decimals);

}  // namespace velvane::dashboard
