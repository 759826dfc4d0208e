/*
 * Checks the login item against autostart entries in a temporary home, away from the configuration
 * of the user who runs the tests. The fixture hands the item a user folder and a system folder
 * below that home. A test then lets the item write entries or places them itself, and compares the
 * files with the reported status, which depends on both folders together. The last two tests need
 * no folders: one covers the quoting of the Exec value, the other the in-memory service.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/desktop/XdgAutostartLoginItem.h"

namespace velvane::platform {
namespace {

// A file that can't be opened reads as empty, so a missing entry shows up as a failed content
// check in the caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper alone, which is why it must return void; the calling test
// runs on after a failure.
void writeAll(const QString& path, const QByteArray& contents) {
    // Fields 0 to -2 drop the last part of the path: "/h/config/autostart/velvane.desktop" gives
    // "/h/config/autostart".
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

class LoginItemTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, and each needs the one before: folders
    // reads home.path(), item reads folders. Keep home first; it also goes last, so the directory
    // outlives the item.
    QTemporaryDir home;
    XdgConfigFolders folders{home.path() + QLatin1String("/config"), {home.path() + QLatin1String("/xdg")}};
    XdgAutostartLoginItem item{QStringLiteral("/opt/velvane/bin/velvane"), folders};

    QString userEntry() const { return folders.user + QLatin1String("/autostart/velvane.desktop"); }
    QString systemEntry() const { return folders.system.front() + QLatin1String("/autostart/velvane.desktop"); }
};

TEST_F(LoginItemTest, RegisterWritesAnEntryThatStartsTheProgramAndUnregisterRemovesIt) {
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.userEntryPath(), userEntry());
    const QByteArray entry = readAll(userEntry());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    // The line breaks on both sides pin the whole line, so an extra argument or a missing quote
    // fails the check.
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/velvane/bin/velvane\"\n")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    // Nothing but the entry is left in the folder (the write went through a temporary file).
    EXPECT_EQ(QDir(folders.user + QLatin1String("/autostart")).entryList(QDir::Files | QDir::Hidden).size(), 1);

    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(userEntry()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    // Unregistering what is not registered is no error.
    EXPECT_NO_THROW(item.unregisterItem());
}

TEST_F(LoginItemTest, ASystemWideEntryIsHiddenByTheUsersEntryAndShownAgainByRegistering) {
    writeAll(systemEntry(), "[Desktop Entry]\nType=Application\nName=Velvane\nExec=velvane\n");
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);

    // Deleting a user entry would not help here, as the system's would still start the program.
    // Unregistering therefore writes a user entry that hides it.
    item.unregisterItem();
    EXPECT_TRUE(readAll(userEntry()).contains("\nHidden=true\n"));
    EXPECT_TRUE(QFile::exists(systemEntry())) << "the system's entry is never touched";
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

TEST_F(LoginItemTest, AnEntryThatIsHiddenOrSwitchedOffIsNotEnabled) {
    const struct {
        const char* name;
        QByteArray entry;
        LoginItemStatus expected;
    } cases[] = {
        {"plain", "[Desktop Entry]\nExec=velvane\n", LoginItemStatus::enabled},
        {"hidden", "[Desktop Entry]\nExec=velvane\nHidden=true\n", LoginItemStatus::notRegistered},
        {"hidden false", "[Desktop Entry]\nExec=velvane\nHidden=false\n", LoginItemStatus::enabled},
        {"off for GNOME", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", LoginItemStatus::notRegistered},
        {"hidden in another group", "[Desktop Entry]\nExec=velvane\n[Desktop Action x]\nHidden=true\n",
         LoginItemStatus::enabled},
    };
    // One item serves all rows while the file changes beneath it, so status() has to read the
    // entry afresh on each call.
    for (const auto& c : cases) {
        writeAll(userEntry(), c.entry);
        EXPECT_EQ(item.status(), c.expected) << c.name;
    }
}

TEST_F(LoginItemTest, AFolderThatCannotBeMadeFailsWithAnErrorThatNamesIt) {
    // A file where the autostart folder belongs: no folder can be made there, even as root.
    writeAll(folders.user + QLatin1String("/autostart"), "not a folder");
    // A plain try block instead of EXPECT_THROW, because the message has to be looked at too.
    try {
        item.registerItem();
        FAIL() << "registering should have failed";
    } catch (const LoginItemError& error) {
        EXPECT_NE(std::string(error.what()).find("autostart"), std::string::npos) << error.what();
    }
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(DesktopEntryExec, QuotesAndEscapesEveryCharacterThatCouldChangeTheCommand) {
    const struct {
        QString program;
        // Two layers of escaping add up. Inside the quotes a dollar sign, quote, backtick or
        // backslash gets a backslash, and then each backslash is doubled as in any string value.
        // So $ becomes two backslashes and $, and one backslash becomes four. A line break passes
        // through the second layer alone and ends as one backslash and n, while % is doubled as a
        // field code mark.
        QString exec;
    } cases[] = {
        {QStringLiteral("/usr/local/bin/velvane"), QStringLiteral("\"/usr/local/bin/velvane\"")},
        {QStringLiteral("/home/a b/velvane"), QStringLiteral("\"/home/a b/velvane\"")},
        {QStringLiteral("/tmp/$(rm -rf ~)/velvane"), QStringLiteral("\"/tmp/\\\\$(rm -rf ~)/velvane\"")},
        {QStringLiteral("/tmp/a\"b`c/velvane"), QStringLiteral("\"/tmp/a\\\\\"b\\\\`c/velvane\"")},
        {QStringLiteral("/tmp/back\\slash"), QStringLiteral("\"/tmp/back\\\\\\\\slash\"")},
        {QStringLiteral("/tmp/100%u"), QStringLiteral("\"/tmp/100%%u\"")},
        {QStringLiteral("/tmp/new\nline"), QStringLiteral("\"/tmp/new\\nline\"")},
    };
    for (const auto& c : cases) EXPECT_EQ(desktopEntryExec(c.program), c.exec) << c.program.toStdString();
}

TEST(InMemoryLoginItem, RecordsCallsAndFailsWhenTold) {
    InMemoryLoginItemService item;
    item.registerItem();
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    item.failWith("The operation couldn't be completed.");
    // The failing call still counts as a call but leaves the status as it was.
    EXPECT_THROW(item.unregisterItem(), LoginItemError);
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    EXPECT_EQ(item.registerCalls(), 1);
    EXPECT_EQ(item.unregisterCalls(), 1);
}

}  // namespace
}  // namespace velvane::platform
