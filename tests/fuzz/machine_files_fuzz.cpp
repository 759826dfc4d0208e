// libFuzzer driver over the machine readers: each input is one file of a machine tree, written
// into a private copy of the desktop fixture machine and read through every reader. An input is
// a path inside the tree, a NUL byte, then the file's contents (the seed corpus is the fixture's
// own files in that form). A path that is not one of the tree's files picks one of them, so no
// input writes outside the tree. A crash, an exception or a figure out of its range is a finding.
//
// The same input also goes straight through the text parsers the readers share.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/MemInfo.h"
#include "platform/linux/SystemFiles.h"
#include "support/FixtureTree.h"
#include "support/MachineReadings.h"

namespace {

using namespace velvane;

struct Tree {
    test::FixtureTree copy{"desktop"};
    std::vector<std::string> files;  // absolute inside the tree, sorted
    std::vector<std::string> originals;

    Tree() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(copy.root())) {
            if (entry.is_regular_file() && !entry.is_symlink()) {
                files.push_back(entry.path().string().substr(copy.root().size()));
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files) originals.push_back(*platform::system_files::readFile(copy.path(file)));
    }

    std::size_t pick(std::string_view path) const {
        const auto found = std::lower_bound(files.begin(), files.end(), path);
        if (found != files.end() && *found == path) return static_cast<std::size_t>(found - files.begin());
        return std::hash<std::string_view>{}(path) % files.size();
    }
};

Tree* tree = nullptr;

void parseDirectly(std::string_view text) {
    namespace files = platform::system_files;
    files::parseInteger(text);
    files::parseUnsigned(text);
    files::parseReal(text);
    files::parseCPUList(text);
    files::trim(text);
    for (auto line : files::splitLines(text)) files::splitFields(line);
    const auto memInfo = platform::MemInfo::parse(text);
    memInfo.bytes("MemTotal");
    memInfo.empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tree = new Tree;
    if (tree->files.empty()) {
        std::fprintf(stderr, "machine_files_fuzz: the desktop fixture tree is empty\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const std::string_view path = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
    const std::string_view contents = split == std::string_view::npos ? input : input.substr(split + 1);
    parseDirectly(contents);

    const std::size_t index = tree->pick(path);
    const std::string& file = tree->files[index];
    tree->copy.write(file, std::string(contents));
    const auto faults = test::readingsOutOfRange(tree->copy.root());
    tree->copy.write(file, tree->originals[index]);
    if (!faults.empty()) {
        std::fprintf(stderr, "machine_files_fuzz: %s: %s\n", file.c_str(), faults.front().c_str());
        std::abort();
    }
    return 0;
}
