// Settings files that a crash, a careless script or a hostile user can leave behind: whatever
// stands at the path, Velvane starts, uses its defaults and keeps every copy of what it found.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

#include "platform/desktop/SettingsUserDefaults.h"
#include "support/FifoWatchdog.h"

namespace velvane::platform {
namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

const QByteArray malformed("[General\ntemperatureUnit=fahrenheit\n[[[\n");

// Opens the domain as the program does and returns its console output.
std::string open(const QString& path, std::unique_ptr<SettingsUserDefaults>& defaults) {
    testing::internal::CaptureStderr();
    defaults = std::make_unique<SettingsUserDefaults>(path);
    return testing::internal::GetCapturedStderr();
}

TEST(SettingsFileSafety, AFifoIsSetAsideWithoutWaitingForAWriter) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Velvane.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    std::unique_ptr<SettingsUserDefaults> defaults;
    std::string console;
    {
        // On the main thread, as the program opens it.
        const test::FifoWatchdog watchdog(QFile::encodeName(path).toStdString());
        console = open(path, defaults);
        EXPECT_FALSE(watchdog.hadToLetGo()) << "the domain waited in open() for a writer";
    }
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->hasObject("temperatureUnit"));
    struct stat aside {};
    ASSERT_EQ(::lstat(QFile::encodeName(path + ".unreadable").constData(), &aside), 0);
    EXPECT_TRUE(S_ISFIFO(aside.st_mode)) << "the FIFO itself is kept";
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    EXPECT_NE(console.find("not a regular file"), std::string::npos) << console;

    defaults->setString("temperatureUnit", "fahrenheit");
    EXPECT_TRUE(QFileInfo(path).isFile()) << "the first write makes a settings file again";
}

TEST(SettingsFileSafety, AFileOverOneMebibyteIsSetAsideUnread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Velvane.ini");
    const QByteArray huge = "[General]\ntemperatureUnit=fahrenheit\n" + QByteArray(2 << 20, ';') + "\n";
    writeFile(path, huge);
    std::unique_ptr<SettingsUserDefaults> defaults;
    const std::string console = open(path, defaults);
    EXPECT_FALSE(defaults->hasObject("temperatureUnit")) << "nothing of it is used";
    EXPECT_EQ(contentsOf(path + ".unreadable"), huge);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_NE(console.find("larger than 1 MiB"), std::string::npos) << console;
}

TEST(SettingsFileSafety, EveryUnreadableFileIsKeptBesideTheEarlierOnes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Velvane.ini");
    const QStringList names = {path + ".unreadable", path + ".unreadable.1", path + ".unreadable.2"};
    for (int start = 0; start < 3; ++start) {
        const QByteArray bad = malformed + "# start " + QByteArray::number(start) + "\n";
        writeFile(path, bad);
        std::unique_ptr<SettingsUserDefaults> defaults;
        const std::string console = open(path, defaults);
        EXPECT_FALSE(defaults->hasObject("temperatureUnit")) << start;
        EXPECT_NE(console.find(names[start].toStdString()), std::string::npos) << console;
        defaults->setString("menuBarIconMode", "on");
    }
    for (int start = 0; start < 3; ++start) {
        EXPECT_EQ(contentsOf(names[start]), malformed + "# start " + QByteArray::number(start) + "\n") << start;
    }
}

// The program opens its domain at standardUserDefaultsPath(); asking for the path must not read
// the file, or the domain would find it read already and never learn that it was malformed.
TEST(SettingsFileSafety, TheStandardPathIsNamedWithoutReadingTheFile) {
    const QString path = standardUserDefaultsPath();
    const QStringList leftovers = {path, path + ".unreadable"};
    for (const QString& file : leftovers) QFile::remove(file);
    writeFile(path, malformed);
    std::unique_ptr<SettingsUserDefaults> defaults;
    const std::string console = open(standardUserDefaultsPath(), defaults);
    EXPECT_FALSE(defaults->hasObject("temperatureUnit")) << "the malformed file is partly used";
    EXPECT_EQ(contentsOf(path + ".unreadable"), malformed);
    EXPECT_NE(console.find(path.toStdString()), std::string::npos) << console;
    defaults.reset();
    for (const QString& file : leftovers) QFile::remove(file);
}

}  // namespace
}  // namespace velvane::platform
