/*
 * Checks that settings held in a file follow changes made to that file from outside, and that a
 * change is posted the right number of times. A test opens SettingsUserDefaults on a temporary
 * path, rewrites the file behind its back, and runs the event loop until the new value or the
 * notification arrives. The counter has to be connected before the write it is meant to count.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>

#include <string>

#include "platform/desktop/SettingsUserDefaults.h"
#include "support/ProcessEvents.h"

namespace velvane::platform {
namespace {

// Writes the file the way another program would, whole, in place or by renaming a new file over it.
void writeElsewhere(const QString& path, const std::string& text, bool byRename) {
    QDir().mkpath(QFileInfo(path).path());
    const QString target = byRename ? path + QStringLiteral(".new") : path;
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << target.toStdString();
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    if (byRename) {
        // QFile::rename refuses to replace an existing file, so the old one goes first. For a
        // moment the path names no file at all, and the watch has to survive that.
        QFile::remove(path);
        ASSERT_TRUE(QFile::rename(target, path));
    }
}

struct ChangeCounter {
    explicit ChangeCounter(UserDefaults& defaults) {
        // The context object is the receiver, so the connection ends with the counter and the
        // lambda cannot run on a dead one. With the default connection type, a change emitted on
        // this thread is counted before the setter returns.
        QObject::connect(&defaults.notifier(), &UserDefaultsNotifier::didChange, &context, [this] { ++changes; });
    }
    QObject context;
    int changes = 0;
};

TEST(UserDefaultsFileWatchTest, AChangeMadeByAnotherProgramIsReadAndPosted) {
    struct Case {
        const char* what;
        bool fileExistsAtStart;
        bool inMissingFolder;
        bool byRename;
    };
    const Case cases[] = {
        {"edited in place", true, false, false},
        {"replaced by a rename", true, false, true},
        {"created after the start", false, false, false},
        {"created with its folders after the start", false, true, false},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(c.inMissingFolder ? QStringLiteral("config/Velvane/Velvane.ini")
                                                            : QStringLiteral("Velvane.ini"));
        // Written before the defaults are opened, so it is the starting state and not a change to
        // be counted.
        if (c.fileExistsAtStart) writeElsewhere(path, "[General]\nmenuBarIconMode=stats\n", false);
        SettingsUserDefaults defaults(path);
        ChangeCounter counter(defaults);

        writeElsewhere(path, "[General]\nmenuBarIconMode=on\n", c.byRename);
        EXPECT_TRUE(test::processEventsUntil([&] { return counter.changes > 0; })) << c.what;
        EXPECT_EQ(defaults.stringForKey("menuBarIconMode"), "on") << c.what;

        // Watched still after the first change.
        writeElsewhere(path, "[General]\nmenuBarIconMode=stats\n", c.byRename);
        // Waits for the value and not for the counter, which is already above zero from the first
        // change.
        EXPECT_TRUE(test::processEventsUntil([&] { return defaults.stringForKey("menuBarIconMode") == "stats"; }))
            << c.what;
    }
}

TEST(UserDefaultsFileWatchTest, OwnWritesArePostedOnceAndAnUnchangedFileNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Velvane.ini"));
    SettingsUserDefaults defaults(path);
    ChangeCounter counter(defaults);

    defaults.setString("menuBarIconMode", "on");
    EXPECT_EQ(counter.changes, 1);
    // Rewriting the same content elsewhere changes no value.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read back from the file, so the rewrite repeats exactly what the setter produced, and the
    // line appended below extends that same text.
    const std::string sameContent = file.readAll().toStdString();
    file.close();
    writeElsewhere(path, sameContent, false);
    // Another program's real change comes after both in the watcher's order of events.
    writeElsewhere(path, sameContent + "temperatureUnit=fahrenheit\n", false);
    ASSERT_TRUE(test::processEventsUntil([&] { return defaults.stringForKey("temperatureUnit") == "fahrenheit"; }));
    // A timeout here goes unchecked because the count below reports it. The wait covers a post
    // that comes after the new value can already be read.
    test::processEventsUntil([&] { return counter.changes >= 2; });
    EXPECT_EQ(counter.changes, 2) << "one for the own write, one for the real outside change";
    EXPECT_EQ(defaults.stringForKey("menuBarIconMode"), "on");
}

}  // namespace
}  // namespace velvane::platform
