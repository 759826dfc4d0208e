/*
 * Gives a test its own directory standing in for a machine's root, filled from a fixture or left
 * empty. The object owns the directory from constructor to destructor; in between, files are
 * edited by their absolute path on the machine, which path() puts under the root.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/Fixtures.h"

namespace velvane::test {

// A private, writable copy of a fixture machine tree (or an empty tree), removed when the test
// ends, so that a test can change, empty or remove single files of a machine.
class FixtureTree {
public:
    explicit FixtureTree(const std::string& fixture = {}) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velvane-fixture-XXXXXX").string();
        // mkdtemp fills in the X's within pattern itself, so pattern then holds the real name.
        root_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        if (!fixture.empty()) {
            std::filesystem::copy(fixtureRoot(fixture), root_,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::copy_symlinks);
        }
    }
    ~FixtureTree() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root_, ignored);
    }
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& root() const { return root_; }
    // Plain joining, so the argument needs its leading slash: "/proc/stat" becomes root_ +
    // "/proc/stat".
    std::string path(const std::string& absolute) const { return root_ + absolute; }

    void write(const std::string& absolute, const std::string& contents) const {
        const auto file = std::filesystem::path(path(absolute));
        std::filesystem::create_directories(file.parent_path());
        // Replaces a symbolic link instead of writing through it to its target.
        std::filesystem::remove(file);
        std::ofstream(file, std::ios::binary) << contents;
    }
    void remove(const std::string& absolute) const { std::filesystem::remove_all(path(absolute)); }
    void symlink(const std::string& absolute, const std::string& target) const {
        const auto file = std::filesystem::path(path(absolute));
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::remove(file);
        std::filesystem::create_symlink(target, file);
    }

private:
    std::string root_;
};

}  // namespace velvane::test
