#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small, non-throwing readers of the kernel's text files under a root directory. A missing,
// unreadable or malformed file is an absent answer. Directories, and files outside the kernel's
// own file systems, are closed before the call returns; a thread keeps the last few kernel files
// it read open (see readFile).
namespace velvane::platform::system_files {

// Paths of the machine under `root` ("/" for this machine, a fixture tree in tests).
class Root {
public:
    explicit Root(std::string root);
    // `absolute` (starting with "/") inside the root.
    std::string operator()(std::string_view absolute) const;

private:
    std::string prefix_;
};

// The whole of a regular file of at most `limit` bytes; absent for anything else (a FIFO, a
// device, a directory, a longer file), and never waits for a writer. While a reading instant is
// open, a file read again gives what its first read in the instant gave. A file of /proc or
// /sys stays open for the thread's next read of it (at most a few dozen per thread).
std::optional<std::string> readFile(const std::string& path, std::size_t limit = 1 << 20);

// The file's text (at most 64 KiB) without surrounding white space and NUL bytes; absent when
// empty.
std::optional<std::string> readText(const std::string& path);

// The file's one decimal integer (surrounding white space allowed, nothing else; at most 4 KiB).
std::optional<std::int64_t> readInteger(const std::string& path);

// A decimal integer making up all of `text`.
std::optional<std::int64_t> parseInteger(std::string_view text);
std::optional<std::uint64_t> parseUnsigned(std::string_view text);
// A finite decimal real number ("12.50") making up all of `text`, read with a full stop as the
// decimal point whatever the process's locale (the kernel writes it so).
std::optional<double> parseReal(std::string_view text);

// The well-formed UTF-8 characters of `text` that can be shown: control characters, malformed or
// overlong sequences, surrogates and stray bytes are left out.
std::string printableUTF8(std::string_view text);

// `text` without leading and trailing blanks, tabs, newlines and NUL bytes.
std::string_view trim(std::string_view text);

// Fields of `line` separated by runs of blanks or tabs.
std::vector<std::string_view> splitFields(std::string_view line);

// Lines of `text`, without their line ends; a last line without one is included.
std::vector<std::string_view> splitLines(std::string_view text);

// Calls `visit(line)` for the lines of `text` as splitLines gives them, in order, until it
// returns false: a reader that wants the head of a long file stops there.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        if (!visit(text.substr(0, end)) || end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// A CPU list such as "0-3,8,10-11" (the format of /sys/devices/system/cpu/online); absent when
// malformed.
std::optional<std::vector<int>> parseCPUList(std::string_view text);

// Names in a directory (without "." and ".."), sorted; empty when it cannot be read.
std::vector<std::string> listDirectory(const std::string& path);

// Names in a directory that start with `prefix` and continue with digits only, in numeric order.
std::vector<std::string> numberedEntries(const std::string& path, std::string_view prefix);

bool exists(const std::string& path);

// How long a reading of the machine's make-up (which zram devices or thermal zones there are)
// is kept: such things change rarely, so a reading made each second need not list folders each
// time; once a minute, as the battery is read, it finds a device that came or went.
inline constexpr std::chrono::steady_clock::duration makeUpLifetime = std::chrono::seconds(60);

// A reading kept between calls and made again once it is older than its lifetime (a lifetime
// of 0 makes it at every call). Thread-safe.
template <class Value>
class KeptReading {
public:
    explicit KeptReading(std::chrono::steady_clock::duration lifetime) : lifetime_(lifetime) {}

    // The kept value, made by `read()` first when there is none or it is too old.
    template <class Read>
    Value get(Read read) const {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!madeAt_ || now - *madeAt_ >= lifetime_) {
            value_ = read();
            madeAt_ = now;
        }
        return value_;
    }

private:
    std::chrono::steady_clock::duration lifetime_;
    mutable std::mutex mutex_;
    mutable std::optional<std::chrono::steady_clock::time_point> madeAt_;
    mutable Value value_{};
};

}  // namespace velvane::platform::system_files
