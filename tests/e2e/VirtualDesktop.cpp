/*
 * Builds a private X desktop out of child processes and works on it over one xcb connection: Xvfb
 * comes up first, then, where asked for, a window manager and a panel that takes the system tray
 * selection. The steps run in that order because the later ones need the display name and
 * connection that the server step sets; the first step to fail leaves its reason in failure_ and
 * ends the chain. Searching for windows, grabbing pixels and covering an area use the shared
 * connection, while xdotool serves for ordinary clicks and keys. A separate class runs the program
 * under test with folders of its own and gathers its stderr, so that it can be pointed at this
 * desktop or at no display.
 */
#include "VirtualDesktop.h"

#include "support/ProcessEvents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace velvane::test {
namespace {

// Bounds the waits for a sign of readiness, such as a display number or an owned selection.
// Launching a process is bounded separately, by 5 seconds.
constexpr auto startLimit = std::chrono::seconds(20);
// tint2 takes its time over a polite end; a panel that has not ended after this is killed.
constexpr int panelPatienceMs = 1000;

// Does nothing for a process that was not started or has ended, so it can be called on all of them
// whatever the setup. Otherwise it asks politely, then kills: a panel given 1000 ms takes at most
// about 6 seconds in all.
void stop(QProcess& process, int patienceMs = 5000) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(patienceMs)) {
        process.kill();
        // Waits for the kill to take effect: the same QProcess may be started again right after,
        // which Qt refuses while the old process still runs.
        process.waitForFinished(5000);
    }
}

// The 0 asks the server to create the atom if it does not exist yet, so a selection nobody has
// used still gets a valid atom, just without an owner. XCB_ATOM_NONE comes back if the request
// itself fails. Each call costs a round trip.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Replies from xcb are allocated with malloc and belong to the caller, hence free as the deleter.
// A null pointer means an error or a broken connection, so it is tested before use.
template <class Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

VirtualDesktop::VirtualDesktop(bool withTray) {
    if (!startServer()) return;
    if (withTray && !startTray()) return;
}

// The window manager comes before the panel, so the panel finds it running. The last step's result
// needs no check here: nothing follows it, and a failure has already been written to failure_.
VirtualDesktop::VirtualDesktop(PanelSetup panel) : panel_(std::move(panel)) {
    if (!startServer()) return;
    if (panel_.withWindowManager && !startWindowManager()) return;
    startTray();
}

// Clients end before the server they draw on, and the panel before the settings daemon it reads
// from. The connection may be null if Xvfb did not get as far as announcing itself; one that was
// opened with an error is still disconnected, which frees it.
VirtualDesktop::~VirtualDesktop() {
    if (connection_) xcb_disconnect(connection_);
    stop(tray_, panelPatienceMs);
    stop(settings_);
    stop(windowManager_);
    stop(server_);
}

// Uses the screen size from panel_, so that must be set beforehand. Since the server picks its own
// display number, several test runs can go on side by side without clashing.
bool VirtualDesktop::startServer() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        failure_ = "Xvfb is not installed (scripts/install-deps installs it)";
        return false;
    }
    // Xvfb picks a free display and writes its number once it accepts connections.
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"),
                                           QStringLiteral("%1x%2x24").arg(panel_.screen.width()).arg(panel_.screen.height()),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!server_.waitForStarted(5000)) {
        failure_ = "Xvfb could not be started: " + server_.errorString().toStdString();
        return false;
    }
    // The wait also ends when the server dies, which saves sitting out the full limit. A true
    // result is therefore not yet success: a dead server leaves an empty line, which the next
    // check catches.
    const bool announced = processEventsUntil(
        [this] { return server_.canReadLine() || server_.state() != QProcess::Running; }, startLimit);
    const QString number = QString::fromUtf8(server_.readLine()).trimmed();
    if (!announced || number.isEmpty()) {
        failure_ = "Xvfb did not start: " + QString::fromUtf8(server_.readAllStandardError()).trimmed().toStdString();
        return false;
    }
    // A line reading "7" and a newline is trimmed to "7" and becomes the display ":7".
    display_ = u':' + number;
    connection_ = xcb_connect(display_.toUtf8().constData(), nullptr);
    // xcb_connect hands back an object even when it fails, so the error has to be asked for; a
    // null check would miss it.
    if (xcb_connection_has_error(connection_)) {
        failure_ = "cannot connect to Xvfb on " + display_.toStdString();
        return false;
    }
    return true;
}

// Reads panel_ afresh on each call, which is how a changed setup takes effect through restartTray.
// The other two panels have functions of their own; trayer is set up below.
bool VirtualDesktop::startTray() {
    switch (panel_.kind) {
        case PanelSetup::xfce:
            return startXfce();
        case PanelSetup::tint2:
            return startTint2();
        case PanelSetup::trayer:
            break;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
        failure_ = "trayer is not installed (scripts/install-deps installs it)";
        return false;
    }
    // DISPLAY is set in a copy for the child, so the test process keeps its own environment and
    // may itself run on another display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tray_.setProcessEnvironment(environment);
    // An icon may ask for its width; the icons are 20 pixels high in a 22-pixel bar.
    QStringList arguments{QStringLiteral("--edge"),
                          panel_.atBottom ? QStringLiteral("bottom") : QStringLiteral("top"),
                          QStringLiteral("--align"),
                          QStringLiteral("right"),    QStringLiteral("--widthtype"), QStringLiteral("request"),
                          QStringLiteral("--height"), QStringLiteral("22"),  QStringLiteral("--SetDockType"),
                          QStringLiteral("true")};
    // Without a tint the panel is opaque in trayer's own colour. With one, transparency is on but
    // alpha 0 lets none of the root through, so the tint is what shows.
    if (panel_.trayerTint.isEmpty()) {
        arguments << QStringLiteral("--transparent") << QStringLiteral("false");
    } else {
        // Over Xvfb's black root an opaque tint is the panel's colour.
        arguments << QStringLiteral("--transparent") << QStringLiteral("true") << QStringLiteral("--alpha")
                  << QStringLiteral("0") << QStringLiteral("--tint") << panel_.trayerTint;
    }
    tray_.start(QStringLiteral("trayer"), arguments);
    return waitForTray(tray_, "trayer");
}

// A started process is not yet a usable tray: icons can dock once the tray selection has an owner.
// The check does not look at who owns it, so a previous tray must be gone before this is called.
bool VirtualDesktop::waitForTray(QProcess& process, const char* name) {
    if (!process.waitForStarted(5000)) {
        failure_ = std::string(name) + " could not be started: " + process.errorString().toStdString();
        return false;
    }
    if (!processEventsUntil([this] { return selectionOwned("_NET_SYSTEM_TRAY_S0"); }, startLimit)) {
        // Panels can be talkative, so the message keeps the last 400 characters of stderr, where
        // the cause of a failure is most likely to stand.
        failure_ = std::string(name) + " did not take the system tray: " +
                   QString::fromUtf8(process.readAllStandardError()).trimmed().right(400).toStdString();
        return false;
    }
    return true;
}

namespace {

// Xfce's panel along the top: a spacer, the tray, a clock; 28 pixels high.
QByteArray xfcePanelChannel(bool dark) {
    // The ids 1, 2, 3 give the order along the panel and refer to plugin-1 to plugin-3 below; the
    // expanding separator takes the spare room and pushes tray and clock to the right. The
    // dark-mode value is the one part that varies, and setDarkPanel later changes the same
    // property in the running panel.
    return QByteArrayLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<channel name=\"xfce4-panel\" version=\"1.0\">\n"
               "  <property name=\"configver\" type=\"int\" value=\"2\"/>\n"
               "  <property name=\"panels\" type=\"array\">\n"
               "    <value type=\"int\" value=\"1\"/>\n"
               "    <property name=\"dark-mode\" type=\"bool\" value=\"") +
           (dark ? QByteArrayLiteral("true") : QByteArrayLiteral("false")) +
           QByteArrayLiteral(
               "\"/>\n"
               "    <property name=\"panel-1\" type=\"empty\">\n"
               "      <property name=\"position\" type=\"string\" value=\"p=6;x=0;y=0\"/>\n"
               "      <property name=\"length\" type=\"uint\" value=\"100\"/>\n"
               "      <property name=\"position-locked\" type=\"bool\" value=\"true\"/>\n"
               "      <property name=\"size\" type=\"uint\" value=\"28\"/>\n"
               "      <property name=\"plugin-ids\" type=\"array\">\n"
               "        <value type=\"int\" value=\"1\"/>\n"
               "        <value type=\"int\" value=\"2\"/>\n"
               "        <value type=\"int\" value=\"3\"/>\n"
               "      </property>\n"
               "    </property>\n"
               "  </property>\n"
               "  <property name=\"plugins\" type=\"empty\">\n"
               "    <property name=\"plugin-1\" type=\"string\" value=\"separator\">\n"
               "      <property name=\"expand\" type=\"bool\" value=\"true\"/>\n"
               "      <property name=\"style\" type=\"uint\" value=\"0\"/>\n"
               "    </property>\n"
               "    <property name=\"plugin-2\" type=\"string\" value=\"systray\"/>\n"
               "    <property name=\"plugin-3\" type=\"string\" value=\"clock\"/>\n"
               "  </property>\n"
               "</channel>\n");
}

// tint2 along the top: the tray (22-pixel square icons) then a clock; 28 pixels high.
QByteArray tint2Config(bool dark) {
    // Panel and clock text switch together, so the clock stays legible. Being QByteArrays, the two
    // values also let the literals below be joined with +.
    const QByteArray background = dark ? "#1a1a1a" : "#eeeeee";
    const QByteArray text = dark ? "#ffffff" : "#000000";
    // A background is defined first; the panel then refers to it by its number, 1.
    return "rounded = 0\n"
           "border_width = 0\n"
           "background_color = " + background + " 100\n"
           "border_color = #000000 0\n"
           "panel_items = SC\n"
           "panel_position = top left horizontal\n"
           "panel_size = 100% 28\n"
           "panel_padding = 2 0 2\n"
           "panel_background_id = 1\n"
           "panel_layer = top\n"
           "systray_padding = 0 0 2\n"
           "systray_background_id = 0\n"
           "systray_icon_size = 22\n"
           "systray_icon_asb = 100 0 0\n"
           "time1_format = %H:%M\n"
           "time1_font = sans 10\n"
           "clock_font_color = " + text + " 100\n"
           "clock_background_id = 0\n";
}

// Creates the missing folders and replaces any earlier contents. A file that cannot be opened
// gives false without a write being tried, and so does a write that takes fewer bytes than asked.
bool writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

}  // namespace

// The order matters: the settings file is written first, then the daemon that serves it starts,
// then the panel that asks the daemon. On a restart a daemon still running is kept and the panel
// alone is started anew.
bool VirtualDesktop::startXfce() {
    // Debian installs the settings daemon under the architecture's library folder.
    QString settingsDaemon;
    // The folder's name depends on the machine, as in
    // /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd, so each folder is tried. If several hold the
    // daemon, the last one listed is used.
    for (const QString& folder : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString candidate = QStringLiteral("/usr/lib/") + folder + QStringLiteral("/xfce4/xfconf/xfconfd");
        if (QFile::exists(candidate)) settingsDaemon = candidate;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xfce4-panel")).isEmpty() || settingsDaemon.isEmpty()) {
        failure_ = "xfce4-panel or xfconfd is not installed (scripts/install-deps installs them)";
        return false;
    }
    // The daemon looks for a channel's file in this subfolder of XDG_CONFIG_HOME, so the path here
    // and the variable set below must share the same base.
    const QString config = panelHome_.filePath(QStringLiteral("config"));
    if (!writeFile(config + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"),
                   xfcePanelChannel(panel_.dark))) {
        failure_ = "cannot write the panel's settings";
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    // Panel and daemon find each other over this bus, so both get the same address; with different
    // ones the panel would not see the settings written above.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), panel_.busAddress);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), panelHome_.filePath(QStringLiteral("cache")));
    // Keeps the panel from registering with the session manager of the desktop from which the
    // tests are run.
    environment.remove(QStringLiteral("SESSION_MANAGER"));
    // The panel reads its settings from the settings daemon, which the test's bus does not start
    // by itself.
    if (settings_.state() == QProcess::NotRunning) {
        settings_.setProcessEnvironment(environment);
        settings_.start(settingsDaemon, {});
        if (!settings_.waitForStarted(5000)) {
            failure_ = "xfconfd could not be started: " + settings_.errorString().toStdString();
            return false;
        }
    }
    tray_.setProcessEnvironment(environment);
    // By default the panel waits at its start for a window manager, and the setup may have none.
    tray_.start(QStringLiteral("xfce4-panel"), {QStringLiteral("--disable-wm-check")});
    return waitForTray(tray_, "xfce4-panel");
}

bool VirtualDesktop::startTint2() {
    if (QStandardPaths::findExecutable(QStringLiteral("tint2")).isEmpty()) {
        failure_ = "tint2 is not installed (scripts/install-deps installs it)";
        return false;
    }
    const QString config = panelHome_.filePath(QStringLiteral("tint2rc"));
    if (!writeFile(config, tint2Config(panel_.dark))) {
        failure_ = "cannot write tint2's settings";
        return false;
    }
    // Without a window manager tint2 waits 15 seconds for the desktops' count, which one would
    // publish: one desktop, the first shown.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Both values are 32-bit cardinals, as the format argument 32 and the length 1 say. Desktops
    // are counted from 0, so a count of 1 goes with a current desktop of 0.
    const std::uint32_t one = 1;
    const std::uint32_t first = 0;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, internAtom(connection_, "_NET_NUMBER_OF_DESKTOPS"),
                        XCB_ATOM_CARDINAL, 32, 1, &one);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, internAtom(connection_, "_NET_CURRENT_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &first);
    // Looking up the second atom already pushed out the first change, but the second would still
    // sit in xcb's buffer while tint2 starts.
    xcb_flush(connection_);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), panelHome_.filePath(QStringLiteral("config")));
    tray_.setProcessEnvironment(environment);
    tray_.start(QStringLiteral("tint2"), {QStringLiteral("-c"), config});
    return waitForTray(tray_, "tint2");
}

// Starts the same kind of panel again with whatever panel_ now holds. Docked icons lose their tray
// on the way and have to dock again.
bool VirtualDesktop::restartTray() {
    // Without the wait that follows, waitForTray could find the old owner still in place and take
    // the new panel for ready too early.
    stop(tray_, panelPatienceMs);
    // The old tray's selection goes with it; the new one must take it afresh.
    processEventsUntil([this] { return !selectionOwned("_NET_SYSTEM_TRAY_S0"); }, startLimit);
    return startTray();
}

// Xfce's panel takes the change while it runs, so its tray stays; trayer and tint2 read their
// colours at start and are restarted. For trayer, dark means a tint of 0x202020 and light an empty
// tint, which startTray turns into the opaque default.
bool VirtualDesktop::setDarkPanel(bool dark) {
    panel_.dark = dark;
    if (panel_.kind == PanelSetup::trayer) panel_.trayerTint = dark ? QStringLiteral("0x202020") : QString();
    if (panel_.kind != PanelSetup::xfce) return restartTray();
    QProcess query;
    // The panel's own environment carries the display and bus address, so the query reaches the
    // daemon that this panel listens to.
    query.setProcessEnvironment(tray_.processEnvironment());
    query.start(QStringLiteral("xfconf-query"), {QStringLiteral("-c"), QStringLiteral("xfce4-panel"), QStringLiteral("-p"),
                                                 QStringLiteral("/panels/dark-mode"), QStringLiteral("-s"),
                                                 dark ? QStringLiteral("true") : QStringLiteral("false")});
    // True means the setting was accepted. The panel repaints in its own time, so a test that
    // looks at pixels still has to wait for them.
    return query.waitForFinished(10000) && query.exitCode() == 0;
}

// Comes from the data the server sent on connecting, so it costs no round trip but needs a working
// connection.
QSize VirtualDesktop::screenSize() const {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    return {screen->width_in_pixels, screen->height_in_pixels};
}

// A failed request counts as not owned, so callers that poll simply go on waiting.
bool VirtualDesktop::selectionOwned(const char* selection) const {
    const xcb_atom_t atom = internAtom(connection_, selection);
    XReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, atom), nullptr), &std::free);
    return reply && reply->owner != XCB_WINDOW_NONE;
}

// Sets the colours on the tray owner's window, where icons look for them, in place of the panel.
// Replaces the earlier list as a whole. False without a tray.
bool VirtualDesktop::publishTrayColors(const std::vector<std::uint32_t>& cardinals) const {
    XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, internAtom(connection_, "_NET_SYSTEM_TRAY_S0")), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) return false;
    // The checked form lets the error be fetched: the owner may go away between the lookup and
    // this change, and then the server refuses it. The size counts 32-bit items, not bytes.
    const xcb_void_cookie_t cookie = xcb_change_property_checked(
        connection_, XCB_PROP_MODE_REPLACE, owner->owner, internAtom(connection_, "_NET_SYSTEM_TRAY_COLORS"),
        XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(cardinals.size()), cardinals.data());
    XReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie), &std::free);
    return !error;
}

// A window without the property gives an empty value, thus no NUL and an empty result. The 256 is
// counted in 32-bit units, so up to 1024 bytes are read.
std::string VirtualDesktop::classOf(unsigned window) const {
    XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                               nullptr),
        &std::free);
    if (!reply) return {};
    // Two strings, instance then class, each ending in a NUL.
    const std::string both(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    const auto split = both.find('\0');
    // For "velvane", NUL, "Velvane", NUL, the split is at 7 and the text from 8 on is "Velvane";
    // building from c_str stops at the second NUL and so leaves it out.
    return split == std::string::npos ? std::string() : std::string(both.c_str() + split + 1);
}

// The geometry reply places a window relative to its parent, so its corner is translated to the
// root: a borderless icon at 2,1 inside a tray at 1000,0 gives 1002,1. The window may vanish
// between the three requests; a missing reply then means no geometry.
std::optional<QRect> VirtualDesktop::viewableGeometry(unsigned window) const {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
        &std::free);
    XReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr), &std::free);
    XReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root, 0, 0),
                                        nullptr),
        &std::free);
    // Viewable is stricter than mapped: the window's ancestors must be mapped too, so an icon
    // inside a hidden tray does not count.
    if (!attributes || !geometry || !origin || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

// Walks the window tree depth first from the root and stops at the first viewable match. A match
// that is not viewable does not end the search; its children and siblings are still visited.
std::optional<VirtualDesktop::TrayIcon> VirtualDesktop::findTrayIcon(const std::string& windowClass) const {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    std::optional<TrayIcon> found;
    std::function<void(xcb_window_t, int)> visit = [&](xcb_window_t window, int depth) {
        XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr),
                                            &std::free);
        // The window can have been closed since its parent was listed; its branch is then skipped
        // and the search goes on.
        if (!tree) return;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // Testing found here also ends the loops of the outer calls once a nested one has
        // succeeded.
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()) && !found; ++i) {
            const xcb_window_t child = children[i];
            // Top-level windows are the root's children; a docked icon lives deeper, in the tray.
            if (depth > 0 && classOf(child) == windowClass) {
                if (const auto geometry = viewableGeometry(child)) {
                    found = TrayIcon{child, *geometry};
                    return;
                }
            }
            visit(child, depth + 1);
        }
    };
    visit(root, 0);
    return found;
}

// Looks at the root's direct children without descending, so a window held inside another is not
// seen. The server lists children from the bottom of the stack up, so of several viewable matches
// the lowest is returned.
std::optional<VirtualDesktop::TrayIcon> VirtualDesktop::findTopLevel(const std::string& windowClass) const {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr),
                                        &std::free);
    if (!tree) return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (classOf(children[i]) != windowClass) continue;
        if (const auto geometry = viewableGeometry(children[i])) return TrayIcon{children[i], *geometry};
    }
    return std::nullopt;
}

// Blocks for up to 5 seconds without running the event loop. A tool that cannot be launched also
// fails the first wait, and a crash is told apart by its exit status, since its exit code means
// nothing.
bool VirtualDesktop::runTool(const QStringList& arguments) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(5000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool VirtualDesktop::click(QPoint point) const {
    // The server takes the move and the press in order, so the press lands at the new place.
    return runTool({QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

// No window is named, so the key goes to whichever one has the input focus; a test has to see to
// that first.
bool VirtualDesktop::pressKey(const QString& key) const { return runTool({QStringLiteral("key"), key}); }

// Sends the click over the open connection, which saves the time of launching xdotool. The detail
// 0 makes the motion absolute, in root coordinates; button events carry no position of their own,
// so the motion must come first.
bool VirtualDesktop::clickNow(QPoint point) const {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(point.x()),
                        static_cast<int16_t>(point.y()), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has handled everything sent before it.
    XReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &std::free);
    return focus != nullptr;
}

// Waits for the manager selection and not just for the process, because a panel started straight
// afterwards should meet a window manager already in charge.
bool VirtualDesktop::startWindowManager() {
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
        failure_ = "openbox is not installed (scripts/install-deps installs it)";
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    windowManager_.setProcessEnvironment(environment);
    windowManager_.start(QStringLiteral("openbox"), {});
    if (!windowManager_.waitForStarted(5000)) {
        failure_ = "openbox could not be started: " + windowManager_.errorString().toStdString();
        return false;
    }
    // A window manager that runs owns the screen's manager selection.
    if (!processEventsUntil([this] { return selectionOwned("WM_S0"); }, startLimit)) {
        failure_ = "openbox did not take the screen: " +
                   QString::fromUtf8(windowManager_.readAllStandardError()).trimmed().toStdString();
        return false;
    }
    return true;
}

// Reads from the root window, so the result is what the screen shows there, including anything
// lying over the area. An area reaching beyond the screen is refused by the server and gives a
// null image, which callers have to check.
QImage VirtualDesktop::grab(const QRect& area) const {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    XReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(area.x()),
                                          static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                                          static_cast<uint16_t>(area.height()), ~0U),
                            nullptr),
        &std::free);
    if (!reply) return {};
    // A 24-bit screen comes as 32-bit pixels, blue first: Qt's RGB32 on this byte order.
    const QImage view(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                      QImage::Format_RGB32);
    // The view borrows the reply's memory, which is freed on return, so the pixels are copied out.
    return view.copy();
}

// Taking the cover away makes the server send expose events to the windows beneath it. True means
// the server has handled both steps, not that those windows have drawn themselves again.
bool VirtualDesktop::coverAndUncover(const QRect& area) const {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t cover = xcb_generate_id(connection_);
    // Black, and above everything without a window manager's say.
    const std::uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, cover, screen->root, static_cast<int16_t>(area.x()),
                      static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                      static_cast<uint16_t>(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, cover);
    // Any request with an answer would do: requests on one connection are handled in order, so the
    // answer shows that the cover's request before it is done. No answer means the connection is
    // broken.
    const auto covered = [this] {
        XReply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr), &std::free);
        return reply != nullptr;
    };
    if (!covered()) return false;
    xcb_destroy_window(connection_, cover);
    return covered();
}

VelvaneProcess::VelvaneProcess() {
    // Collects stderr as it arrives while events are processed. The lambda holds this object's
    // address, so the object must stay where it was built.
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { standardError_ += process_.readAllStandardError(); });
}

// Stopping here, while the members are still alive, lets output that arrives during the wait be
// added to standardError_.
VelvaneProcess::~VelvaneProcess() { stop(process_); }

// The session's platform choice and displays are removed first, so the program sees the given
// display or none at all. A failed launch is not reported here; it shows later, when no icon
// appears or the process is not running.
void VelvaneProcess::start(const std::optional<QString>& display, const QString& busAddress,
                           const QProcessEnvironment& extra) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display) environment.insert(QStringLiteral("DISPLAY"), *display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_->filePath(QStringLiteral("config")));
    const QString runtime = home_->filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder open to its owner alone, and Qt complains about wider
    // permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // Goes in last, so a test's own variables win over those set above.
    environment.insert(extra);
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(VELVANE_EXECUTABLE), {});
    process_.waitForStarted(5000);
}

// Keeps events running while it waits, so stderr is still collected. Returns true at once for a
// process that was not started.
bool VelvaneProcess::waitForExit(std::chrono::milliseconds limit) {
    return processEventsUntil([this] { return process_.state() == QProcess::NotRunning; }, limit);
}

// Picks up what is waiting in the pipe but has not been signalled yet, then returns everything
// since the start; reading does not clear it.
QString VelvaneProcess::standardError() {
    standardError_ += process_.readAllStandardError();
    return standardError_;
}

void VelvaneProcess::signal(int number) const {
    // The check is essential: without a running process the id is 0, and kill with 0 would signal
    // the test's whole process group.
    if (process_.state() == QProcess::Running) ::kill(static_cast<pid_t>(process_.processId()), number);
}

// Points into the folder that start passes as XDG_CONFIG_HOME. It builds the path without checking
// that the file exists.
QString VelvaneProcess::configFile(const QString& name) const {
    return home_->filePath(QStringLiteral("config/Velvane/") + name);
}

// Replaces the whole settings file and creates its folder if needed, so it can be called before
// the program's first start.
void VelvaneProcess::writeSettings(const QString& iniText) const {
    const QString folder = home_->filePath(QStringLiteral("config/Velvane"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Velvane.ini"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(iniText.toUtf8());
}

}  // namespace velvane::test
