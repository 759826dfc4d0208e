/*
 * Keeps the text whole and scans it again for each question: bytes and empty both walk the named
 * lines and convert through figure, so they agree on what counts as a figure. A text without one
 * is refused by read but accepted by parse.
 */
#include "platform/linux/MemInfo.h"

#include <limits>

namespace velvane::platform {

using namespace system_files;

namespace {

// The figure after a name's colon: "<number>" or "<number> kB", blanks around.
std::optional<std::uint64_t> figure(std::string_view afterColon) {
    const auto text = trim(afterColon);
    const auto blank = text.find_first_of(" \t");
    const auto value = parseUnsigned(text.substr(0, blank));
    const auto unit = blank == std::string_view::npos ? std::string_view() : trim(text.substr(blank));
    if (!value || (!unit.empty() && unit != "kB")) return std::nullopt;
    // "16318480 kB" gives 16318480 * 1024 = 16710123520; a bare number is taken as it stands.
    const std::uint64_t scale = unit.empty() ? 1 : 1024;
    // Dividing the limit keeps the check itself from overflowing; with kB, values above 2^54 - 1
    // are refused, not wrapped.
    if (*value > std::numeric_limits<std::uint64_t>::max() / scale) return std::nullopt;
    return *value * scale;
}

// Calls `visit(name, afterColon)` for each line with a colon, in the file's order, until it
// returns true.
template <class Visit>
void forEachNamedLine(std::string_view text, Visit visit) {
    forEachLine(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        // The answer is inverted because forEachLine goes on while its callback returns true; a
        // line without a colon must not end the scan.
        return colon == std::string_view::npos || !visit(trim(line.substr(0, colon)), line.substr(colon + 1));
    });
}

}  // namespace

MemInfo MemInfo::parse(std::string_view text) {
    MemInfo info;
    info.text_ = text;
    return info;
}

std::optional<MemInfo> MemInfo::read(const Root& root) {
    auto text = readFile(root("/proc/meminfo"));
    if (!text) return std::nullopt;
    MemInfo info;
    info.text_ = std::move(*text);
    if (info.empty()) return std::nullopt;
    return info;
}

std::optional<std::uint64_t> MemInfo::bytes(std::string_view key) const {
    std::optional<std::uint64_t> found;
    forEachNamedLine(text_, [&](std::string_view name, std::string_view afterColon) {
        // A matching name with a malformed figure leaves this empty, so a later line of that name
        // can still answer.
        if (name == key) found = figure(afterColon);
        return found.has_value();
    });
    return found;
}

bool MemInfo::empty() const {
    bool hasFigure = false;
    forEachNamedLine(text_, [&](std::string_view, std::string_view afterColon) {
        hasFigure = figure(afterColon).has_value();
        return hasFigure;
    });
    return !hasFigure;
}

}  // namespace velvane::platform
