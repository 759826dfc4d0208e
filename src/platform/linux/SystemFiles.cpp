#include "platform/linux/SystemFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace velvane::platform::system_files {

Root::Root(std::string root) : prefix_(std::move(root)) {
    while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

std::string Root::operator()(std::string_view absolute) const {
    std::string path = prefix_;
    path += absolute;
    return path;
}

std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buffer[4096];
    bool failed = false;
    while (contents.size() < limit) {
        const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit - contents.size()));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) failed = true;
        if (count <= 0) break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (failed) return std::nullopt;
    return contents;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks(" \t\r\n\0", 5);
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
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
    std::size_t position = 0;
    while (true) {
        position = line.find_first_not_of(" \t", position);
        if (position == std::string_view::npos) break;
        const auto end = line.find_first_of(" \t", position);
        fields.push_back(line.substr(position, end == std::string_view::npos ? end : end - position));
        if (end == std::string_view::npos) break;
        position = end;
    }
    return fields;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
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
    std::error_code error;
    for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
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
