// The program's life in a desktop session: one Velvane per session, termination signals that end
// it as Quit does, a platform that cannot serve, and settings files it cannot read.

#include <gtest/gtest.h>

#include <QFile>

#include <signal.h>

#include <chrono>

#include "VirtualDesktop.h"
#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"

namespace velvane::test {
namespace {

using namespace std::chrono_literals;

// Starts from an empty environment, so the result holds just the given pairs and nothing of the
// test process's own variables. A name given twice keeps its last value, since insert replaces.
QProcessEnvironment variables(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : pairs) environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return environment;
}

// A missing or unreadable file gives the same empty array as an empty file. Comparing the result
// with text that is not empty therefore also proves that the file exists.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test gets its own desktop and bus, both built before SetUp runs. If either is not running,
// SetUp skips the test, so its body never starts a program.
class SessionTest : public testing::Test {
protected:
    void SetUp() override {
        if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
        if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    }

    // Starts `velvane` on the desktop and waits for its icon in the tray.
    bool startAndDock(VelvaneProcess& velvane, const QProcessEnvironment& extra = {}) {
        velvane.start(desktop.display(), bus.address(), extra);
        // A missing icon is recorded as a failure that does not stop the test. The returned bool
        // lets the caller choose: ASSERT_TRUE where later steps need the icon, EXPECT_TRUE where
        // they do not.
        const bool docked = processEventsUntil([&] { return desktop.findTrayIcon("Velvane").has_value(); });
        if (!docked) ADD_FAILURE() << "no icon in the tray; stderr: " << velvane.standardError().toStdString();
        return docked;
    }

    VirtualDesktop desktop{true};
    PrivateSessionBus bus;
};

TEST_F(SessionTest, ASecondStartSaysVelvaneRunsAndEnds) {
    VelvaneProcess first;
    ASSERT_TRUE(startAndDock(first));
    VelvaneProcess second;
    // Sharing comes before the start, so the second process meets the first one's folders as well
    // as its display and bus.
    second.shareFoldersWith(first);
    second.start(desktop.display(), bus.address());
    ASSERT_TRUE(second.waitForExit(20s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Compares the whole output, so one more line on the console fails the test.
    EXPECT_EQ(second.standardError(), QStringLiteral("Velvane is already running\n"));
    EXPECT_TRUE(first.isRunning());
}

TEST_F(SessionTest, EachTerminationSignalEndsTheProgramAsQuitDoes) {
    const std::pair<int, const char*> terminations[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [number, name] : terminations) {
        SCOPED_TRACE(name);
        VelvaneProcess velvane;
        ASSERT_TRUE(startAndDock(velvane));
        velvane.signal(number);
        ASSERT_TRUE(velvane.waitForExit(20s));
        // QProcess reports CrashExit for a process that a signal killed. NormalExit thus shows
        // that the program caught the signal and returned by itself.
        EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
        EXPECT_EQ(velvane.exitCode(), 0);
        // The old icon has to be gone before the next start, because startAndDock looks for an
        // icon by name and would accept one left over from the ended process.
        EXPECT_TRUE(processEventsUntil([&] { return !desktop.findTrayIcon("Velvane").has_value(); }, 10s))
            << "the icon leaves the tray";

        // The session is free again.
        VelvaneProcess next;
        // Anything the ended process left in its folders to mark the session as taken would now
        // stand in the way of this start.
        next.shareFoldersWith(velvane);
        EXPECT_TRUE(startAndDock(next));
        next.signal(SIGTERM);
        EXPECT_TRUE(next.waitForExit(20s));
    }
}

TEST(SessionWithoutTrayTest, ASignalWhileWaitingForATrayEndsQuietly) {
    VirtualDesktop desktop(false);
    if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
    PrivateSessionBus bus;
    VelvaneProcess velvane;
    velvane.start(desktop.display(), bus.address());
    // The condition is never true, so this processes events for the full 2 seconds.
    processEventsUntil([] { return false; }, 2s);  // waiting for a tray by now
    // Had the program already ended by itself, the checks after the signal would prove nothing
    // about the signal.
    ASSERT_TRUE(velvane.isRunning());
    velvane.signal(SIGTERM);
    ASSERT_TRUE(velvane.waitForExit(20s));
    EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velvane.exitCode(), 0);
    EXPECT_FALSE(velvane.standardError().contains(QLatin1String("no system tray"))) << velvane.standardError().toStdString();
}

TEST_F(SessionTest, AKilledVelvaneLeavesNoLockBehind) {
    VelvaneProcess killed;
    ASSERT_TRUE(startAndDock(killed));
    // SIGKILL cannot be caught, so none of the program's own cleanup runs.
    killed.signal(SIGKILL);
    ASSERT_TRUE(killed.waitForExit(20s));
    VelvaneProcess next;
    next.shareFoldersWith(killed);
    EXPECT_TRUE(startAndDock(next));
    EXPECT_FALSE(next.standardError().contains(QLatin1String("already running")));
}

// Wayland places no window where a program asks; with an X display there, Velvane runs on it.
TEST_F(SessionTest, AskedForWaylandWithAnXDisplayItRunsOnX) {
    VelvaneProcess velvane;
    // The display is still passed along with the three Wayland variables. The proof is the icon in
    // the tray, since that tray belongs to the X desktop.
    EXPECT_TRUE(startAndDock(velvane, variables({{"QT_QPA_PLATFORM", "wayland"},
                                                 {"WAYLAND_DISPLAY", "wayland-velvane-test"},
                                                 {"XDG_SESSION_TYPE", "wayland"}})));
    EXPECT_TRUE(velvane.isRunning());
}

TEST_F(SessionTest, UnreadableSettingsAreKeptAsideOnEveryStart) {
    // The two texts differ, so each kept copy can be matched to the start that set it aside.
    const QByteArray malformed[] = {"[General\ntemperatureUnit=fahrenheit\n[[[\n", "[[menuBarIconMode=on\n"};
    // Never started. It carries the folders from one turn of the loop to the next, because the
    // process that used them is destroyed at the end of its turn.
    VelvaneProcess earlier;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        VelvaneProcess velvane;
        velvane.shareFoldersWith(earlier);
        // Written after the folders are shared and before the start, so the program finds this
        // text in the shared folder when it comes up.
        velvane.writeSettings(QString::fromLatin1(malformed[start]));
        ASSERT_TRUE(startAndDock(velvane));
        // On the second start the plain name is already taken by the first copy, so the new copy
        // gets the suffix .1.
        const QString aside = velvane.configFile(start == 0 ? "Velvane.ini.unreadable" : "Velvane.ini.unreadable.1");
        EXPECT_EQ(contentsOf(aside), malformed[start]);
        const QString lines = velvane.standardError();
        EXPECT_TRUE(lines.contains(QLatin1String("cannot read the settings file")) && lines.contains(aside))
            << lines.toStdString();
        velvane.signal(SIGTERM);
        ASSERT_TRUE(velvane.waitForExit(20s));
        earlier.shareFoldersWith(velvane);
    }
    EXPECT_EQ(contentsOf(earlier.configFile("Velvane.ini.unreadable")), malformed[0]) << "the first copy stays";
}

TEST(BrokenPlatformTest, APlatformThatCannotServeEndsWithOneLine) {
    PrivateSessionBus bus;
    struct Case {
        const char* what;
        const char* platform;
        // A piece of text that the one console line has to contain. For the missing plugin it is
        // the plugin's own name.
        const char* message;
    };
    const Case cases[] = {
        {"Wayland without an X display", "wayland", "no X display"},
        {"a platform plugin that is not installed", "velvane-no-such-platform", "velvane-no-such-platform"},
    };
    for (const Case& c : cases) {
        VelvaneProcess velvane;
        // nullopt starts the program without an X display, so it has nothing to fall back on when
        // the platform fails.
        velvane.start(std::nullopt, bus.address(),
                      variables({{"QT_QPA_PLATFORM", c.platform}, {"WAYLAND_DISPLAY", "wayland-velvane-test"}}));
        ASSERT_TRUE(velvane.waitForExit(20s)) << c.what;
        // Qt by itself aborts when it cannot load a platform plugin, and QProcess would report
        // that as CrashExit.
        EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit) << c.what << ": no abort";
        EXPECT_EQ(velvane.exitCode(), 1) << c.what;
        const QString lines = velvane.standardError();
        EXPECT_EQ(lines.count(u'\n'), 1) << c.what << ": " << lines.toStdString();
        EXPECT_TRUE(lines.startsWith(QStringLiteral("Velvane: "))) << lines.toStdString();
        EXPECT_TRUE(lines.contains(QLatin1String(c.message))) << lines.toStdString();
    }
}

}  // namespace
}  // namespace velvane::test
