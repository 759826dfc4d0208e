#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velvane::platform {

// The swap-usage record behind "vm.swapusage": sizes in bytes.
struct SwapUsage {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::uint64_t used = 0;
    std::uint32_t pageSize = 0;
    bool encrypted = false;
};

// System settings by name, in the vocabulary of sysctl ("hw.logicalcpu",
// "machdep.cpu.brand_string", ...). An absent answer is a failed call: the key does not exist
// on this machine or its source could not be read.
class Sysctl {
public:
    virtual ~Sysctl() = default;
    virtual std::optional<std::int64_t> integer(std::string_view name) const = 0;
    virtual std::optional<std::string> string(std::string_view name) const = 0;
    virtual std::optional<SwapUsage> swapUsage() const = 0;
};

// A machine described by a table, for tests.
class InMemorySysctl final : public Sysctl {
public:
    std::map<std::string, std::int64_t, std::less<>> integers;
    std::map<std::string, std::string, std::less<>> strings;
    std::optional<SwapUsage> swap;

    std::optional<std::int64_t> integer(std::string_view name) const override {
        auto found = integers.find(name);
        return found == integers.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::string> string(std::string_view name) const override {
        auto found = strings.find(name);
        return found == strings.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<SwapUsage> swapUsage() const override { return swap; }
};

}  // namespace velvane::platform
