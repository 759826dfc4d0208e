#pragma once

namespace velvane {

// The process's entry: checks that there is a desktop to live in and no other Velvane in it, sets
// up the Qt application and its desktop, installs the application delegate and runs the main
// loop until Quit or a termination signal (SIGTERM, SIGINT, SIGHUP) ends it.
class VelvaneApp {
public:
    // Seconds to wait at start for a tray to show the status item in.
    static constexpr int trayWaitSeconds = 30;

    // Returns 0 when the application ends or another Velvane runs in the session already, 1
    // when there is no display or no tray to run in (after one line on standard error saying
    // which).
    static int main(int argc, char** argv);
};

}  // namespace velvane
