/*
 * Decodes in one pass from left to right, so a backslash that an escape yields never starts
 * another escape.
 */
#include "platform/MountedVolumes.h"

namespace velvane::platform {

std::string unescapeMountInfoPath(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const auto digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                // For "\040" this is 0 * 64 + 4 * 8 + 0 = 32, a blank.
                result += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

}  // namespace velvane::platform
