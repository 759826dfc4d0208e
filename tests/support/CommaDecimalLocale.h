#pragma once

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "support/FixtureTree.h"

namespace velvane::test {

// For the life of the object, numbers of the C library are read and written with a decimal comma
// ("12,5"), as under a German or French desktop session, whose locale a Qt application takes on
// at start-up. The locale is compiled by the C library's localedef into a private folder, so no
// locale needs to be installed. `active()` is false when that could not be done.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() {
        const std::string definition = folder_.path("/comma.def");
        std::ofstream(definition) << "LC_NUMERIC\n"
                                     "decimal_point \"<U002C>\"\n"
                                     "thousands_sep \"<U002E>\"\n"
                                     "grouping 3;3\n"
                                     "END LC_NUMERIC\n";
        // localedef warns (and exits non-zero) about the categories left undefined; the
        // compiled locale is usable all the same.
        const std::string command = "localedef -c -i '" + definition + "' '" +
                                    folder_.path("/comma") + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        if (!std::filesystem::exists(folder_.path("/comma/LC_NUMERIC"))) return;

        if (const char* path = std::getenv("LOCPATH")) previousLocalePath_ = path;
        ::setenv("LOCPATH", folder_.root().c_str(), 1);
        previousLocale_ = std::setlocale(LC_NUMERIC, nullptr);
        active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr &&
                  std::string_view(std::localeconv()->decimal_point) == ",";
    }
    ~CommaDecimalLocale() {
        if (!previousLocale_.empty()) std::setlocale(LC_NUMERIC, previousLocale_.c_str());
        if (previousLocalePath_) ::setenv("LOCPATH", previousLocalePath_->c_str(), 1);
        else ::unsetenv("LOCPATH");
    }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    bool active() const { return active_; }

private:
    FixtureTree folder_;
    std::optional<std::string> previousLocalePath_;
    std::string previousLocale_;
    bool active_ = false;
};

}  // namespace velvane::test
