#include "platform/linux/SystemFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "platform/ReadingInstant.h"

namespace velvane::platform::system_files {

Root::Root(std::string root) : prefix_(std::move(root)) {
    while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

std::string Root::operator()(std::string_view absolute) const {
    std::string path = prefix_;
    path += absolute;
    return path;
}

namespace {

// Reads `fd` from its start: its whole text when it holds at most `limit` bytes, absent when it
// holds more (its head alone would give figures that are wrong rather than missing) or a read
// fails. One byte past the limit tells a file of exactly `limit` bytes from a longer one (the
// kernel's files give no true size to fstat).
std::optional<std::string> readFromStart(int fd, std::size_t limit, bool positioned) {
    std::string contents;
    char buffer[4096];
    while (contents.size() <= limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit + 1 - contents.size());
        const ssize_t count = positioned ? ::pread(fd, buffer, wanted, static_cast<off_t>(contents.size()))
                                         : ::read(fd, buffer, wanted);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    if (contents.size() > limit) return std::nullopt;
    return contents;
}

// The kernel's own files (/proc, /sys) make their text anew at each read from their start, so
// a thread keeps open the last few it read and reads them again from the start: the sampler
// reads the same handful each second, and opening is most of the cost of a small kernel file.
// Files of other file systems (fixture trees) are opened at each read, as they may be replaced.
class KeptFiles {
public:
    KeptFiles() = default;
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;
    ~KeptFiles() {
        for (const auto& kept : files_) ::close(kept.fd);
    }

    std::optional<std::string> read(const std::string& path, std::size_t limit) {
        auto found = std::find_if(files_.begin(), files_.end(), [&](const Kept& kept) { return kept.path == path; });
        if (found != files_.end()) {
            if (auto contents = readFromStart(found->fd, limit, true)) return contents;
            // Gone (a device removed) or not readable from its start: opened anew below.
            ::close(found->fd);
            files_.erase(found);
        }
        // Only a regular file is read: opening a FIFO or a device without O_NONBLOCK could wait
        // for a writer for good, and reading one could never end.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return std::nullopt;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        auto contents = readFromStart(fd, limit, false);
        if (contents && isKernelFile(fd)) {
            if (files_.size() == mostKept) {
                ::close(files_.front().fd);
                files_.erase(files_.begin());
            }
            files_.push_back({path, fd});
        } else {
            ::close(fd);
        }
        return contents;
    }

private:
    static constexpr std::size_t mostKept = 32;
    struct Kept {
        std::string path;
        int fd;
    };

    static bool isKernelFile(int fd) {
        struct statfs fileSystem {};
        return ::fstatfs(fd, &fileSystem) == 0 &&
               (fileSystem.f_type == PROC_SUPER_MAGIC || fileSystem.f_type == SYSFS_MAGIC);
    }

    std::vector<Kept> files_;
};

// The file as it is now, whatever the open reading instant holds.
std::optional<std::string> readFileNow(const std::string& path, std::size_t limit) {
    thread_local KeptFiles files;
    return files.read(path, limit);
}

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Plain character tests: find_first_not_of with a set searches the set for every character.
bool isWhiteSpaceOrNul(char c) { return isBlankOrTab(c) || c == '\r' || c == '\n' || c == '\0'; }

}  // namespace

// Within a reading instant the first read of a file stands for every later one.
std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    if (const auto* recalled = ReadingInstant::recall(path, limit)) return *recalled;
    auto contents = readFileNow(path, limit);
    ReadingInstant::remember(path, limit, contents);
    return contents;
}

std::string_view trim(std::string_view text) {
    std::size_t first = 0, end = text.size();
    while (first < end && isWhiteSpaceOrNul(text[first])) ++first;
    while (end > first && isWhiteSpaceOrNul(text[end - 1])) --end;
    return text.substr(first, end - first);
}

std::string printableUTF8(std::string_view text) {
    std::string printable;
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byteAt(i);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead < 0xe0 ? 2 : lead >= 0xe0 && lead < 0xf0 ? 3
                                   : lead >= 0xf0 && lead < 0xf5 ? 4 : 0;
        if (length == 0 || i + length > text.size()) {
            ++i;
            continue;
        }
        char32_t code = length == 1 ? lead : lead & (0x7f >> length);
        bool wellFormed = true;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = byteAt(i + k);
            wellFormed = wellFormed && (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        wellFormed = wellFormed && code >= smallest[length] && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!wellFormed) {
            ++i;
            continue;
        }
        const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0);
        if (!control) printable.append(text.substr(i, length));
        i += length;
    }
    return printable;
}

std::optional<std::string> readText(const std::string& path) {
    auto contents = readFile(path, 64 * 1024);
    if (!contents) return std::nullopt;
    const auto text = trim(*contents);
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseUnsigned(std::string_view text) {
    text = trim(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view text) {
    text = trim(text);
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> readInteger(const std::string& path) {
    auto contents = readFile(path, 4096);
    if (!contents) return std::nullopt;
    return parseInteger(*contents);
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    const std::size_t size = line.size();
    std::size_t position = 0;
    while (true) {
        while (position < size && isBlankOrTab(line[position])) ++position;
        if (position == size) break;
        const std::size_t start = position;
        while (position < size && !isBlankOrTab(line[position])) ++position;
        fields.push_back(line.substr(start, position - start));
    }
    return fields;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachLine(text, [&](std::string_view line) {
        lines.push_back(line);
        return true;
    });
    return lines;
}

std::optional<std::vector<int>> parseCPUList(std::string_view text) {
    // More CPUs than any machine has means the list is garbage, not a machine.
    constexpr std::int64_t mostCPUs = 65536;
    text = trim(text);
    std::vector<int> cpus;
    if (text.empty()) return cpus;
    while (true) {
        const auto comma = text.find(',');
        const auto item = text.substr(0, comma);
        const auto dash = item.find('-');
        const auto first = parseUnsigned(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : parseUnsigned(item.substr(dash + 1));
        if (!first || !last || *first > *last || *last >= mostCPUs) return std::nullopt;
        for (auto cpu = *first; cpu <= *last; ++cpu) cpus.push_back(static_cast<int>(cpu));
        if (cpus.size() > mostCPUs) return std::nullopt;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(path.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        ::closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> numberedEntries(const std::string& path, std::string_view prefix) {
    std::vector<std::pair<std::uint64_t, std::string>> numbered;
    for (auto& name : listDirectory(path)) {
        if (!std::string_view(name).starts_with(prefix)) continue;
        const auto number = std::string_view(name).substr(prefix.size());
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos) continue;
        if (auto value = parseUnsigned(number)) numbered.emplace_back(*value, std::move(name));
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> names;
    for (auto& [number, name] : numbered) names.push_back(std::move(name));
    return names;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace velvane::platform::system_files
