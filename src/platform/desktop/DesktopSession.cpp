/*
 * Chooses the Qt platform before the QApplication exists, guards its creation and later waits for
 * a tray. preferX11Platform() may rewrite QT_QPA_PLATFORM and desktopUnavailableReason() reads the
 * result, so they run in that order: a Wayland platform still named afterwards means DISPLAY is
 * empty. PlatformStartGuard then collects Qt's messages in a static list, from which a fatal start
 * takes its cause.
 */
#include "platform/desktop/DesktopSession.h"

#include "platform/desktop/QtStatusBar.h"

#include <QEventLoop>
#include <QTimer>

#include <xcb/xcb.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Console.h"

namespace velvane::platform {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool asksForWayland(const std::string& platform) { return platform.find("wayland") != std::string::npos; }

}  // namespace

void preferX11Platform() {
    const std::string platform = environment("QT_QPA_PLATFORM");
    const bool waylandSession = !environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland";
    // An explicit choice wins over the session: "offscreen" on a Wayland session is left alone,
    // while "wayland;xcb" counts as Wayland because the name may stand anywhere in the value.
    const bool wantsWayland = asksForWayland(platform) || (platform.empty() && waylandSession);
    if (wantsWayland && !environment("DISPLAY").empty()) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::optional<std::string> desktopUnavailableReason() {
    const std::string platform = environment("QT_QPA_PLATFORM");
    if (asksForWayland(platform)) {
        return "Wayland gives no program the window placement the popovers need under the tray icon, "
               "and there is no X display (DISPLAY is not set); start Velvane on an X session or with XWayland";
    }
    // An empty value goes on to the X checks below, as does "xcb" with a suffix.
    if (!platform.empty() && platform.substr(0, 3) != "xcb") return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return std::string("no X display to show the tray icon on (DISPLAY is not set); start Velvane "
                           "from a desktop session");
    }
    // xcb_connect() returns an object even on failure, so the error is asked for separately and
    // the object is released either way.
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable) return "cannot open the X display \"" + std::string(display) + "\"";
    return std::nullopt;
}

std::vector<PlatformStartGuard::HeldMessage> PlatformStartGuard::held_;

PlatformStartGuard::PlatformStartGuard() : previous_(qInstallMessageHandler(&PlatformStartGuard::handle)) {}

PlatformStartGuard::~PlatformStartGuard() {
    // The earlier handler must be back before the replay: otherwise handle() would append to held_
    // while the loop walks it.
    qInstallMessageHandler(previous_);
    for (const auto& message : held_) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    held_.clear();
}

void PlatformStartGuard::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        // The category is copied because the context's pointers need not outlive this call.
        held_.push_back({type, QByteArray(context.category ? context.category : ""), text});
        return;
    }
    // Qt's own words on the way (the plugin it could not find or the display it could not reach)
    // say more than its fatal message, which advises reinstalling.
    QString cause = held_.empty() ? text : held_.back().text;
    cause = cause.section(u'\n', 0, 0).trimmed();
    // Returning from a fatal message would let Qt abort, so the process leaves at once, without
    // running destructors or exit handlers.
    consoleLine("Velvane: the Qt platform \"" + environment("QT_QPA_PLATFORM") + "\" cannot start (" +
                cause.toStdString() + "); start Velvane on an X session");
    ::_exit(1);
}

bool waitForStatusBar(std::chrono::milliseconds timeout) {
    if (QtStatusBar::isAvailable()) return true;
    // A tray announces itself by taking an X selection, which Qt notices only when asked.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (QtStatusBar::isAvailable()) loop.quit();
    });
    poll.start(std::chrono::milliseconds(250));
    // With the loop as its context, this timer is dropped when a tray ends the wait early.
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    // Either timer may have ended the loop, so the tray is asked once more.
    return QtStatusBar::isAvailable();
}

}  // namespace velvane::platform
