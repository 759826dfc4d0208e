#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace velvane::test {

// A desktop of the test's own: an X server on a free display (Xvfb), optionally a tray host
// (trayer, an XEmbed system tray along the top edge), looked at and photographed over the X
// protocol. Everything it starts stops when it goes. `failure()` says why it could not start.
class VirtualDesktop {
public:
    struct Options {
        bool withTray = true;
        QSize screen = QSize(1024, 600);
        // The tray along the bottom edge rather than the top.
        bool trayAtBottom = false;
        // A window manager (openbox) runs before the tray starts.
        bool withWindowManager = false;
    };
    explicit VirtualDesktop(bool withTray) : VirtualDesktop(Options{.withTray = withTray}) {}
    explicit VirtualDesktop(const Options& options);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    bool isRunning() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // ":N", as DISPLAY takes it.
    const QString& display() const { return display_; }

    // A window reparented into the tray whose WM_CLASS class is `windowClass`, viewable, with its
    // place on the screen.
    struct TrayIcon {
        unsigned window = 0;
        QRect geometry;
    };
    std::optional<TrayIcon> findTrayIcon(const std::string& windowClass) const;
    // A viewable top-level window (a child of the root, as a popover is) whose WM_CLASS class is
    // `windowClass`, with its place on the screen.
    std::optional<TrayIcon> findTopLevel(const std::string& windowClass) const;

    QSize screenSize() const;
    // A click of the primary button at `point`, and a key press, as the user makes them (xdotool).
    bool click(QPoint point) const;
    bool pressKey(const QString& key) const;
    // The same click sent by this process straight to the server; returns once the server has
    // taken it, so a clock started then starts at the click.
    bool clickNow(QPoint point) const;

    // Keeps a picture of the screen among the test's screenshots.
    static void saveShot(const QImage& image, const char* name);

    // What the screen shows in `area`.
    QImage grab(const QRect& area) const;

    // Publishes the tray's colours for its icons, as a panel with a theme does (trayer publishes
    // none): `_NET_SYSTEM_TRAY_COLORS` on the tray's selection owner. Returns whether it was set.
    bool publishTrayColors(const std::vector<std::uint32_t>& cardinals) const;

    // Starts the tray host on a desktop made without one; returns whether it took the tray.
    bool startTrayNow() { return startTray(); }

private:
    bool startServer(QSize screen);
    bool startWindowManager();
    bool startTray();
    bool selectionOwned(const char* selection) const;
    std::string classOf(unsigned window) const;
    // The window's place on the screen while it is viewable.
    std::optional<QRect> viewableGeometry(unsigned window) const;
    bool runTool(const QStringList& arguments) const;

    QProcess server_;
    QProcess tray_;
    QProcess windowManager_;
    bool trayAtBottom_ = false;
    QString display_;
    xcb_connection_t* connection_ = nullptr;
    std::string failure_;
};

// The program under test, started with a private configuration folder on a given display and bus.
class VelvaneProcess {
public:
    VelvaneProcess();
    ~VelvaneProcess();
    VelvaneProcess(const VelvaneProcess&) = delete;
    VelvaneProcess& operator=(const VelvaneProcess&) = delete;

    // Starts the program; an absent display leaves DISPLAY unset. `extra` variables are set last.
    void start(const std::optional<QString>& display, const QString& busAddress,
               const QProcessEnvironment& extra = {});
    // Makes the next start use `other`'s configuration and runtime folders: the same user's
    // session, as a second start from the same desktop would be.
    void shareFoldersWith(const VelvaneProcess& other) { home_ = other.home_; }
    // Sends the running program a signal (SIGTERM, ...).
    void signal(int number) const;
    // The path of `name` in the program's configuration folder (the settings are Velvane.ini).
    QString configFile(const QString& name) const;
    // Waits for the program to end by itself; returns whether it did within `limit`.
    bool waitForExit(std::chrono::milliseconds limit);
    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processId() const { return process_.processId(); }
    int exitCode() const { return process_.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process_.exitStatus(); }
    // Everything written to standard error so far.
    QString standardError();

    // Writes the settings file as another program (an editor) would.
    void writeSettings(const QString& iniText) const;

private:
    std::shared_ptr<QTemporaryDir> home_ = std::make_shared<QTemporaryDir>();
    QProcess process_;
    QString standardError_;
};

}  // namespace velvane::test
