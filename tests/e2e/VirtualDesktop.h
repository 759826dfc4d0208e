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

// The panel that holds the tray on a virtual desktop, along the top edge.
struct PanelSetup {
    enum Kind {
        // trayer: an XEmbed tray that gives icons the width they ask for.
        trayer,
        // Xfce's panel with its tray (StatusNotifierItem host and watcher on `busAddress`, and an
        // XEmbed tray) and a clock to the tray's right.
        xfce,
        // tint2 with its tray (XEmbed, square slots) and a clock; it publishes no tray colours.
        tint2,
    };
    Kind kind = trayer;
    // A dark panel; else the panel's light style. trayer: `trayerTint` decides.
    bool dark = false;
    // trayer's background colour ("0x202020"); empty: trayer's own.
    QString trayerTint;
    // The session bus the panel uses (Xfce's panel needs one).
    QString busAddress;
    // trayer only: the panel along the bottom edge rather than the top.
    bool atBottom = false;
    // A window manager (openbox) runs before the panel starts.
    bool withWindowManager = false;
    QSize screen = QSize(1280, 600);
};

// A desktop of the test's own: an X server on a free display (Xvfb), optionally a panel with a
// tray, looked at and photographed over the X protocol. Everything it starts stops when it goes.
// `failure()` says why it could not start.
class VirtualDesktop {
public:
    explicit VirtualDesktop(bool withTray);
    explicit VirtualDesktop(PanelSetup panel);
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

    // A click of the primary button at `point`, and a key press, as the user makes them (xdotool).
    bool click(QPoint point) const;
    bool pressKey(const QString& key) const;
    // The same click sent by this process straight to the server; returns once the server has
    // taken it, so a clock started then starts at the click.
    bool clickNow(QPoint point) const;

    // What the screen shows in `area`.
    QImage grab(const QRect& area) const;
    // Lays a window over `area` and takes it away again, as a menu or a dragged window passing
    // over it would: every window there is exposed and draws itself again. Returns once the server
    // has done both.
    bool coverAndUncover(const QRect& area) const;

    // Publishes the tray's colours for its icons, as a panel with a theme does (trayer publishes
    // none): `_NET_SYSTEM_TRAY_COLORS` on the tray's selection owner. Returns whether it was set.
    bool publishTrayColors(const std::vector<std::uint32_t>& cardinals) const;

    // Starts the tray host on a desktop made without one; returns whether it took the tray.
    bool startTrayNow() { return startTray(); }
    // Ends the panel and starts it again, as a user restarting it would; returns whether the new
    // one took the tray.
    bool restartTray();
    // Switches the panel between its dark and light style, while it runs where it can (Xfce),
    // else by a restart.
    bool setDarkPanel(bool dark);
    const PanelSetup& panel() const { return panel_; }
    // The screen's size.
    QSize screenSize() const;

private:
    bool startServer();
    bool startTray();
    bool startXfce();
    bool startTint2();
    bool waitForTray(QProcess& process, const char* name);
    bool selectionOwned(const char* selection) const;
    bool startWindowManager();
    std::string classOf(unsigned window) const;
    // The window's place on the screen while it is viewable.
    std::optional<QRect> viewableGeometry(unsigned window) const;
    bool runTool(const QStringList& arguments) const;

    PanelSetup panel_;
    QTemporaryDir panelHome_;
    QProcess server_;
    QProcess settings_;
    QProcess tray_;
    QProcess windowManager_;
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
