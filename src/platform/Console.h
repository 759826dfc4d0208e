#pragma once

#include <string_view>

namespace velvane::platform {

// The one way Velvane writes to the console: one line on standard error, written whole (a line
// from the sampler's thread never interleaves with one from the main thread).
void consoleLine(std::string_view line);

}  // namespace velvane::platform
