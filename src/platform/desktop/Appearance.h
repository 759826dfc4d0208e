#pragma once

namespace velvane::platform {

// Whether something on screen is drawn light (dark text) or dark (light text).
enum class Appearance { light, dark };

// The desktop's appearance: the colour scheme it publishes through the settings portal, else the
// application palette's, whose window colour shows the desktop theme. Main thread.
Appearance applicationAppearance();

}  // namespace velvane::platform
