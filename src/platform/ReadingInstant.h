#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velvane::platform {

// One instant of reading the machine: while an instant is open on a thread, a system source read
// again on that thread gives what its first read gave. A sample that asks several stand-ins for
// figures from the same kernel file (memory figures, CPU counters) then reads that file once, and
// all its figures describe the same moment. Instants nest; the outermost one ends the instant.
// Stand-ins that read no system files ignore it.
class ReadingInstant {
public:
    ReadingInstant();
    ~ReadingInstant();
    ReadingInstant(const ReadingInstant&) = delete;
    ReadingInstant& operator=(const ReadingInstant&) = delete;

    static bool isOpen();

    // For the readers of system files. What the first read of `source` (read up to `limit`
    // bytes) in the open instant gave: absent when no instant is open or it was not read yet;
    // an absent inner value is a read that failed.
    static const std::optional<std::string>* recall(std::string_view source, std::size_t limit);
    // Keeps a read's result for the rest of the open instant; does nothing when none is open.
    static void remember(std::string_view source, std::size_t limit,
                         const std::optional<std::string>& contents);
};

}  // namespace velvane::platform
