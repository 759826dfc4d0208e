#pragma once

namespace velvane::platform {

// Whether something on screen is drawn light (dark text) or dark (light text).
enum class Appearance { light, dark };

// The application palette's appearance: the desktop theme shows in its window colour.
Appearance applicationAppearance();

}  // namespace velvane::platform
