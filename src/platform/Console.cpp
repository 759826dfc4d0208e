#include "platform/Console.h"

#include <cstdio>
#include <string>

namespace velvane::platform {

void consoleLine(std::string_view line) {
    std::string whole(line);
    whole += '\n';
    // One write call per line: stderr is unbuffered, so this is one write(2).
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace velvane::platform
