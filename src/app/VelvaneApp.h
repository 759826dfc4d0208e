#pragma once

namespace velvane {

// The process's entry: checks that there is a desktop to live in, sets up the Qt application and
// its desktop, installs the application delegate and runs the main loop.
class VelvaneApp {
public:
    // Seconds to wait at start for a tray to show the status item in.
    static constexpr int trayWaitSeconds = 30;

    // Returns 0 when the application ends, 1 when there is no display or no tray to run in
    // (after one line on standard error saying which).
    static int main(int argc, char** argv);
};

}  // namespace velvane
