#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velvane::platform {

class RegistryValue;

// A property table of a registry service or power source, keyed by the property's name.
using RegistryDictionary = std::map<std::string, RegistryValue, std::less<>>;

// One property value: an integer, a real number, a boolean, a text or a nested table.
class RegistryValue {
public:
    using Storage = std::variant<std::int64_t, double, bool, std::string, RegistryDictionary>;

    RegistryValue(std::int64_t value) : storage_(value) {}
    RegistryValue(int value) : storage_(std::int64_t{value}) {}
    RegistryValue(double value) : storage_(value) {}
    RegistryValue(bool value) : storage_(value) {}
    RegistryValue(std::string value) : storage_(std::move(value)) {}
    RegistryValue(const char* value) : storage_(std::string(value)) {}
    RegistryValue(RegistryDictionary value) : storage_(std::move(value)) {}

    // The value when it holds a T, else null.
    template <class T>
    const T* get() const { return std::get_if<T>(&storage_); }

    bool operator==(const RegistryValue&) const = default;

private:
    Storage storage_;
};

// Notes, on its thread and for as long as it lives, every key looked up in a property table and
// whether a lookup of it found a value, so that a test can check that the readers ask only for
// keys the registry answers. Recorders nest; the innermost one notes.
class RegistryLookupRecorder {
public:
    RegistryLookupRecorder() : outer_(std::exchange(current(), this)) {}
    ~RegistryLookupRecorder() { current() = outer_; }
    RegistryLookupRecorder(const RegistryLookupRecorder&) = delete;
    RegistryLookupRecorder& operator=(const RegistryLookupRecorder&) = delete;

    // Each key looked up, and whether any of its lookups found a value.
    const std::map<std::string, bool, std::less<>>& keys() const { return keys_; }

    static void note(std::string_view key, bool found) {
        RegistryLookupRecorder* recorder = current();
        if (recorder == nullptr) return;
        auto [entry, added] = recorder->keys_.try_emplace(std::string(key), found);
        if (!added) entry->second = entry->second || found;
    }

private:
    static RegistryLookupRecorder*& current() {
        static thread_local RegistryLookupRecorder* recorder = nullptr;
        return recorder;
    }

    RegistryLookupRecorder* outer_;
    std::map<std::string, bool, std::less<>> keys_;
};

// The value at `key` in `table` when it is there, else null.
inline const RegistryValue* lookup(const RegistryDictionary& table, std::string_view key) {
    auto found = table.find(key);
    const RegistryValue* value = found == table.end() ? nullptr : &found->second;
    RegistryLookupRecorder::note(key, value != nullptr);
    return value;
}

// The device registry: services found by class name ("IOBlockStorageDriver", "IOAccelerator",
// "AppleSmartBattery"), and the power sources' descriptions.
class Registry {
public:
    virtual ~Registry() = default;
    // The properties of every service of the class, in registry order; absent when the
    // matching call fails.
    virtual std::optional<std::vector<RegistryDictionary>> matchingServices(
        std::string_view className) const = 0;
    // The description of every power source, in the system's list order; an entry is absent when
    // that source's description cannot be had; the whole list is absent when the power-source
    // information cannot be had.
    virtual std::optional<std::vector<std::optional<RegistryDictionary>>> powerSourceDescriptions()
        const = 0;
};

// A registry set by a test.
class InMemoryRegistry final : public Registry {
public:
    std::map<std::string, std::vector<RegistryDictionary>, std::less<>> services;
    // Classes whose matching call fails.
    std::set<std::string, std::less<>> failingClasses;
    std::optional<std::vector<std::optional<RegistryDictionary>>> powerSources;

    std::optional<std::vector<RegistryDictionary>> matchingServices(
        std::string_view className) const override {
        if (failingClasses.contains(className)) return std::nullopt;
        auto found = services.find(className);
        return found == services.end() ? std::vector<RegistryDictionary>{} : found->second;
    }
    std::optional<std::vector<std::optional<RegistryDictionary>>> powerSourceDescriptions()
        const override {
        return powerSources;
    }
};

}  // namespace velvane::platform
