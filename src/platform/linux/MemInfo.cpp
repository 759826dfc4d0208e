#include "platform/linux/MemInfo.h"

#include <limits>

namespace velvane::platform {

using namespace system_files;

MemInfo MemInfo::parse(std::string_view text) {
    MemInfo info;
    for (auto line : splitLines(text)) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto fields = splitFields(line.substr(colon + 1));
        if (fields.empty() || fields.size() > 2) continue;
        const auto value = parseUnsigned(fields[0]);
        if (!value) continue;
        std::uint64_t scale = 1;
        if (fields.size() == 2) {
            if (fields[1] != "kB") continue;
            scale = 1024;
        }
        if (*value > std::numeric_limits<std::uint64_t>::max() / scale) continue;
        info.figures_.insert_or_assign(std::string(trim(line.substr(0, colon))), *value * scale);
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
    auto found = figures_.find(key);
    return found == figures_.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace velvane::platform
