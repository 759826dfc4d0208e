#include "platform/linux/MemInfo.h"

#include <limits>

namespace velvane::platform {

using namespace system_files;

MemInfo MemInfo::parse(std::string_view text) {
    MemInfo info;
    info.figures_.reserve(64);
    for (auto line : splitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto figure = trim(line.substr(colon + 1));
        const auto blank = figure.find_first_of(" \t");
        const auto value = parseUnsigned(figure.substr(0, blank));
        const auto unit = blank == std::string_view::npos ? std::string_view() : trim(figure.substr(blank));
        if (!value || (!unit.empty() && unit != "kB")) continue;
        const std::uint64_t scale = unit.empty() ? 1 : 1024;
        if (*value > std::numeric_limits<std::uint64_t>::max() / scale) continue;
        info.figures_.emplace_back(std::string(trim(line.substr(0, colon))), *value * scale);
    }
    return info;
}

std::optional<MemInfo> MemInfo::read(const Root& root) {
    auto text = readFile(root("/proc/meminfo"));
    if (!text) return std::nullopt;
    auto info = parse(*text);
    if (info.empty()) return std::nullopt;
    return info;
}

std::optional<std::uint64_t> MemInfo::bytes(std::string_view key) const {
    for (const auto& [name, value] : figures_) {
        if (name == key) return value;
    }
    return std::nullopt;
}

}  // namespace velvane::platform
