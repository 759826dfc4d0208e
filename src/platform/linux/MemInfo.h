#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// The figures of /proc/meminfo ("MemTotal:  16318480 kB"), in bytes. Lines that do not have
// that shape are passed over; of a name given twice, the first figure counts.
class MemInfo {
public:
    // Absent when the file cannot be read or holds no figure.
    static std::optional<MemInfo> read(const system_files::Root& root);
    static MemInfo parse(std::string_view text);

    std::optional<std::uint64_t> bytes(std::string_view key) const;
    // The figure, or 0 when this kernel does not report it.
    std::uint64_t bytesOrZero(std::string_view key) const { return bytes(key).value_or(0); }
    bool empty() const;

private:
    // The text as read: a reader asks for a handful of some fifty figures, so each is found
    // when asked rather than all taken apart up front.
    std::string text_;
};

}  // namespace velvane::platform
