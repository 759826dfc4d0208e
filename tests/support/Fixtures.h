#pragma once

#include <string>

namespace velvane::test {

// Root of a fixture machine tree under tests/fixtures/<name> (proc/..., sys/...).
inline std::string fixtureRoot(const std::string& name) {
    return std::string(VELVANE_FIXTURES_DIR) + "/" + name;
}

}  // namespace velvane::test
