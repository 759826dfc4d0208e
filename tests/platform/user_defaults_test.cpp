/*
 * Checks the user defaults as a typed key and value store, in memory and over a settings file.
 * Values are written through one typed setter and read through the bool, double and string reads,
 * which judge a value by its text whatever setter stored it. Further tests cover files edited by
 * hand or unreadable, creation of the file, the standard location, delivery of change
 * notifications and reads from other threads. Most work in a temporary folder of their own, so no
 * state passes between them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/UserDefaults.h"
#include "platform/desktop/SettingsUserDefaults.h"

using namespace std::string_literals;

namespace velvane::platform {
namespace {

std::string readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty text, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

void writeFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    // A fatal assertion returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// What one stored value reads as through each typed read.
struct Reading {
    // An empty optional means that the stored text does not read as that type. The text "1" fills
    // all three fields (true, 1.0, "1"), "2" leaves the bool empty, and "celsius" fills the string
    // alone.
    std::optional<bool> asBool;
    std::optional<double> asDouble;
    std::optional<std::string> asString;
};

struct TypedCase {
    std::string name;
    // Takes the base class, so one case can run against the in-memory and the file domain alike.
    std::function<void(UserDefaults&)> write;
    Reading expected;
};

// The expected values are in the order bool, double, string. A bool reads back as the text "true"
// or "false" but not as a number, and a whole double loses its decimals, so 20 reads as "20". The
// words yes, no, on and off count as bools in the letter cases listed here.
std::vector<TypedCase> typedCases() {
    return {
        {"bool true", [](UserDefaults& d) { d.setBool("key", true); }, {true, {}, "true"}},
        {"bool false", [](UserDefaults& d) { d.setBool("key", false); }, {false, {}, "false"}},
        {"whole double", [](UserDefaults& d) { d.setDouble("key", 20); }, {{}, 20.0, "20"}},
        {"fractional double", [](UserDefaults& d) { d.setDouble("key", 20.7); }, {{}, 20.7, "20.7"}},
        {"negative double", [](UserDefaults& d) { d.setDouble("key", -0.125); },
         {{}, -0.125, "-0.125"}},
        {"plain string", [](UserDefaults& d) { d.setString("key", "celsius"); },
         {{}, {}, "celsius"}},
        {"string that is not a bool", [](UserDefaults& d) { d.setString("key", "yes please"); },
         {{}, {}, "yes please"}},
        {"string spelling a bool", [](UserDefaults& d) { d.setString("key", "false"); },
         {false, {}, "false"}},
        {"hand-written 1", [](UserDefaults& d) { d.setString("key", "1"); }, {true, 1.0, "1"}},
        {"hand-written 0", [](UserDefaults& d) { d.setString("key", "0"); }, {false, 0.0, "0"}},
        {"hand-written Yes", [](UserDefaults& d) { d.setString("key", "Yes"); }, {true, {}, "Yes"}},
        {"hand-written no", [](UserDefaults& d) { d.setString("key", "no"); }, {false, {}, "no"}},
        {"hand-written ON", [](UserDefaults& d) { d.setString("key", "ON"); }, {true, {}, "ON"}},
        {"hand-written off", [](UserDefaults& d) { d.setString("key", "off"); }, {false, {}, "off"}},
        {"a number that is no switch", [](UserDefaults& d) { d.setString("key", "2"); }, {{}, 2.0, "2"}},
        {"string spelling a number", [](UserDefaults& d) { d.setString("key", "35"); },
         {{}, 35.0, "35"}},
        {"empty string", [](UserDefaults& d) { d.setString("key", ""); }, {{}, {}, ""}},
        {"string with commas and quotes",
         [](UserDefaults& d) { d.setString("key", "a, b \"c\""); }, {{}, {}, "a, b \"c\""}},
        {"string with non-ASCII text", [](UserDefaults& d) { d.setString("key", "Größe ✓"); },
         {{}, {}, "Größe ✓"}},
        {"last write wins across types",
         [](UserDefaults& d) {
             // Both writes go to one key. The bool replaces the string, so no trace of "x" may
             // remain in any of the three reads.
             d.setString("key", "x");
             d.setBool("key", true);
         },
         {true, {}, "true"}},
        {"nothing stored", [](UserDefaults&) {}, {{}, {}, {}}},
        {"another key stored", [](UserDefaults& d) { d.setBool("other", true); }, {{}, {}, {}}},
        {"removed",
         [](UserDefaults& d) {
             // Stored first so that there is something to remove. Afterwards the key must read
             // exactly like one that was never written.
             d.setDouble("key", 3);
             d.removeObject("key");
         },
         {{}, {}, {}}},
    };
}

// The reopened variant reads through a second object on the same path, which shows that the value
// does not live in the writing object alone.
enum class Domain { inMemory, settingsFile, settingsFileReopened };

TEST(UserDefaults, TypedReadsOfStoredValuesInEveryDomain) {
    for (auto domain : {Domain::inMemory, Domain::settingsFile, Domain::settingsFileReopened}) {
        for (const auto& testCase : typedCases()) {
            SCOPED_TRACE(testCase.name + " in domain #" + std::to_string(static_cast<int>(domain)));
            QTemporaryDir dir;
            const QString path = dir.filePath("Velvane.conf");
            std::unique_ptr<UserDefaults> writer;
            if (domain == Domain::inMemory) {
                writer = std::make_unique<InMemoryUserDefaults>();
            } else {
                writer = std::make_unique<SettingsUserDefaults>(path);
            }
            testCase.write(*writer);
            std::unique_ptr<UserDefaults> reopened;
            if (domain == Domain::settingsFileReopened) {
                // The writer is still alive here, so the second object has to see the value
                // without waiting for the first one's destructor.
                reopened = std::make_unique<SettingsUserDefaults>(path);
            }
            const UserDefaults& reader = reopened ? *reopened : *writer;

            EXPECT_EQ(reader.boolForKey("key"), testCase.expected.asBool);
            EXPECT_EQ(reader.doubleForKey("key"), testCase.expected.asDouble);
            EXPECT_EQ(reader.stringForKey("key"), testCase.expected.asString);
            // In these cases a key exists exactly when it reads as a string. That is no general
            // rule: a hand-written list exists but has no string value.
            EXPECT_EQ(reader.hasObject("key"), testCase.expected.asString.has_value());
        }
    }
}

TEST(UserDefaults, NonFiniteDoublesSurviveTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Velvane.conf");
    {
        // The inner scope destroys the writer before the reader opens the same file.
        SettingsUserDefaults writer(path);
        writer.setDouble("infinite", std::numeric_limits<double>::infinity());
        writer.setDouble("nan", std::numeric_limits<double>::quiet_NaN());
    }
    SettingsUserDefaults reader(path);
    EXPECT_EQ(reader.doubleForKey("infinite"), std::numeric_limits<double>::infinity());
    // Must be fatal, because the next line dereferences the optional.
    ASSERT_TRUE(reader.doubleForKey("nan"));
    // NaN is unequal to itself, so an equality check would fail even on a correct value.
    EXPECT_TRUE(std::isnan(*reader.doubleForKey("nan")));
}

TEST(UserDefaults, HandEditedFileValuesReadByTheirText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Velvane.conf");
    writeFile(path,
              "[General]\n"
              "switch=true\n"
              "wrongSwitch=2\n"
              "threshold=35.5\n"
              "wrongThreshold=lots\n"
              "unit=fahrenheit\n"
              "list=a,b\n");
    SettingsUserDefaults defaults(path);
    EXPECT_EQ(defaults.boolForKey("switch"), true);
    // The text "2" is a valid number but no switch, so the read gives nothing and does not treat
    // it as true for being nonzero.
    EXPECT_EQ(defaults.boolForKey("wrongSwitch"), std::nullopt);
    EXPECT_EQ(defaults.doubleForKey("threshold"), 35.5);
    EXPECT_EQ(defaults.doubleForKey("wrongThreshold"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("unit"), "fahrenheit");
    // An unquoted comma makes a list, which is no scalar value of any type.
    EXPECT_TRUE(defaults.hasObject("list"));
    // Text with a comma that goes in through setString comes back whole, as the typed cases show,
    // so this limit concerns lines typed by hand.
    EXPECT_EQ(defaults.stringForKey("list"), std::nullopt);
}

TEST(UserDefaults, AnUnreadableFileReadsAsEmptyAndIsKeptAside) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Velvane.conf");
    // The literal's own length, with its leading NUL: a count written by hand read past its end.
    const std::string garbage = "\x00\xff\x13[General\ntemperatureUnit=fahrenheit\n[[[\x7f"s;
    writeFile(path, garbage);

    // Capture has to start before the constructor, since that is where the file is read and the
    // message printed.
    testing::internal::CaptureStderr();
    auto defaults = std::make_unique<SettingsUserDefaults>(path);
    const std::string console = testing::internal::GetCapturedStderr();

    // The garbage holds a line for this very key. It must not be picked up, so a damaged file
    // counts as empty as a whole and not line by line.
    EXPECT_FALSE(defaults->hasObject("temperatureUnit"));
    EXPECT_EQ(defaults->stringForKey("temperatureUnit"), std::nullopt);
    EXPECT_NE(console.find(path.toStdString()), std::string::npos) << console;
    // One newline means one line of output, and the check above requires that line to name the
    // file.
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    // The copy beside the original must match byte for byte, including the leading NUL, so that
    // nothing the user had is lost when the next write replaces the file.
    EXPECT_EQ(readFile(path + ".unreadable"), garbage);

    defaults->setString("temperatureUnit", "celsius");
    // Destroys the first object before the path is opened again, so the value has to come from the
    // new file.
    defaults.reset();
    SettingsUserDefaults reopened(path);
    EXPECT_EQ(reopened.stringForKey("temperatureUnit"), "celsius");
}

TEST(UserDefaults, TheFileAndItsFolderAreCreatedAtTheFirstWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("nested/Velvane/Velvane.conf");
    SettingsUserDefaults defaults(path);
    // Neither the file nor its folders exist yet. Reading must cope with that and report an unset
    // key.
    EXPECT_EQ(defaults.boolForKey("hasSeenWelcome"), std::nullopt);
    EXPECT_FALSE(QFile::exists(path)) << "reading writes nothing";
    defaults.setBool("hasSeenWelcome", true);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(defaults.filePath().toStdString(), path.toStdString());
}

TEST(UserDefaults, StandardDomainLivesInTheXdgConfigFolder) {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Fatal, so that without a private folder the test stops before it opens the standard
    // settings.
    ASSERT_FALSE(configHome.isEmpty()) << "tests run with a private XDG_CONFIG_HOME";
    EXPECT_EQ(standardUserDefaultsPath().toStdString(),
              QDir(configHome).filePath("Velvane/Velvane.ini").toStdString());
    auto& standard = standardSettingsUserDefaults();
    EXPECT_EQ(&standard, &standardSettingsUserDefaults());
    // The cast to a reference throws std::bad_cast if the standard domain is of another type,
    // which fails the test.
    EXPECT_EQ(dynamic_cast<SettingsUserDefaults&>(standard).filePath().toStdString(),
              standardUserDefaultsPath().toStdString());
}

// Counts change notifications delivered on the main run loop, and on which thread they ran.
struct ChangeCounter {
    explicit ChangeCounter(UserDefaults& defaults) {
        // The queued connection turns each emission into an event for the thread that context
        // lives on, here the one running the test. A change made on a writer thread is therefore
        // counted once this thread processes its events, not while the setter runs.
        QObject::connect(
            &defaults.notifier(), &UserDefaultsNotifier::didChange, &context,
            [this] {
                ++count;
                if (QThread::currentThread() != qApp->thread()) ++offMainThread;
            },
            Qt::QueuedConnection);
    }
    QObject context;
    int count = 0;
    int offMainThread = 0;
};

TEST(UserDefaults, EveryChangeIsPostedForTheMainRunLoop) {
    struct Case {
        std::string name;
        std::function<void(UserDefaults&)> change;
        int notifications;
    };
    const std::vector<Case> cases = {
        {"each write, equal values included",
         [](UserDefaults& d) {
             d.setBool("a", true);
             // An equal value is posted as well, so three keys give four notifications. A check
             // for real change inside the setters would break this count.
             d.setBool("a", true);
             d.setDouble("b", 1);
             d.setString("c", "x");
         },
         4},
        {"removing a present key",
         [](UserDefaults& d) {
             // The write gives one notification and the removal the second.
             d.setBool("a", true);
             d.removeObject("a");
         },
         2},
        {"removing an absent key changes nothing", [](UserDefaults& d) { d.removeObject("a"); }, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QTemporaryDir dir;
        InMemoryUserDefaults inMemory;
        SettingsUserDefaults file(dir.filePath("Velvane.conf"));
        // The same case runs on both implementations; the casts give the list a single element
        // type.
        for (UserDefaults* defaults :
             {static_cast<UserDefaults*>(&inMemory), static_cast<UserDefaults*>(&file)}) {
            ChangeCounter counter(*defaults);
            // Joining the writer first means that its emissions are over when the count is
            // checked, so a zero shows that they are waiting in the queue and not that they have
            // yet to happen.
            std::thread writer([&] { testCase.change(*defaults); });
            writer.join();
            EXPECT_EQ(counter.count, 0) << "delivered by the run loop, not at once";
            QCoreApplication::processEvents();
            EXPECT_EQ(counter.count, testCase.notifications);
            EXPECT_EQ(counter.offMainThread, 0);
        }
    }
}

TEST(UserDefaults, ReadsOnOtherThreadsSeeWholeValuesWhileTheMainThreadWrites) {
    QTemporaryDir dir;
    SettingsUserDefaults defaults(dir.filePath("Velvane.conf"));
    // Stored before the readers start, so that an unset key is never a correct answer for them.
    defaults.setDouble("threshold", 10);
    std::atomic<bool> writing = true;
    std::atomic<int> oddReads = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (writing) {
                const auto value = defaults.doubleForKey("threshold");
                // An empty optional compares unequal to both numbers, so a moment in which the key
                // seems missing counts as odd too, as does a half-written value.
                if (value != 10.0 && value != 35.0) ++oddReads;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Even rounds write 35 and odd ones 10. The last round is 199, so 10 is left for the check
        // at the end.
        defaults.setDouble("threshold", i % 2 == 0 ? 35 : 10);
        // Lets events caused by the writes be handled while the readers are still running, so that
        // this work is part of the race as well.
        QCoreApplication::processEvents();
    }
    // Has to come before the joins, because the readers loop until it is cleared.
    writing = false;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(oddReads, 0);
    EXPECT_EQ(defaults.doubleForKey("threshold"), 10.0);
}

}  // namespace
}  // namespace velvane::platform
