/*
 * Checks the typed preferences that PreferencesStore lays over a UserDefaults domain. A setter
 * must store the value under its own key, and a getter must turn a missing, unknown or wrongly
 * typed value into the default. Constructing a store also migrates a legacy switch, so tests that
 * need old content put it into the domain first. Most tests use a fresh in-memory domain; others
 * go through settings files, read from a second thread, or use the shared store, which rests on
 * the chosen system services.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/SystemServices.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/SettingsUserDefaults.h"
#include "preferences/PreferencesStore.h"

namespace velvane {
namespace {

using Store = PreferencesStore;

// The order counts: the test below compares this list with the expected names element by element.
// It also serves the checks that no other key was written, so a key missing here escapes them.
const std::vector<std::string_view> allKeys = {
    Store::temperatureUnitKey,        Store::menuBarIconModeKey,
    Store::isSmartAutoExpandEnabledKey, Store::insightVerbosityKey,
    Store::sustainedLoadNotificationsEnabledKey, Store::storageAlertEnabledKey,
    Store::storageAlertThresholdGBKey, Store::batteryAlertEnabledKey,
    Store::batteryAlertThresholdPctKey,
};

TEST(PreferencesStore, KeysAreThePreferenceNames) {
    // Spelled out as literals on purpose to pin the names. They are what settings files contain,
    // so a renamed key would leave the values already stored under the old name unread.
    const std::vector<std::string_view> expected = {
        "temperatureUnit",      "menuBarIconMode",        "isSmartAutoExpandEnabled",
        "insightVerbosity",     "sustainedLoadNotificationsEnabled",
        "storageAlertEnabled",  "storageAlertThresholdGB", "batteryAlertEnabled",
        "batteryAlertThresholdPct"};
    EXPECT_EQ(allKeys, expected);
    // Checked apart because it is no current preference: a store removes this key when it is
    // constructed.
    EXPECT_EQ(Store::legacyDynamicMenuBarKey, "isDynamicMenuBarEnabled");
}

TEST(PreferencesStore, AFreshDomainReadsTheDefaultsAndWritesNothing) {
    platform::InMemoryUserDefaults defaults;
    // A const store is enough for reading, and constructing it over an empty domain finds nothing
    // to migrate.
    const Store store(defaults);
    EXPECT_EQ(store.temperatureUnit(), TemperatureUnit::celsius);
    EXPECT_EQ(store.menuBarIconMode(), MenuBarIconMode::stats);
    EXPECT_TRUE(store.isSmartAutoExpandEnabled());
    EXPECT_EQ(store.insightVerbosity(), InsightVerbosity::detailed);
    EXPECT_FALSE(store.sustainedLoadNotificationsEnabled());
    EXPECT_FALSE(store.storageAlertEnabled());
    EXPECT_EQ(store.storageAlertThresholdGB(), 20.0);
    EXPECT_FALSE(store.batteryAlertEnabled());
    EXPECT_EQ(store.batteryAlertThresholdPct(), 15.0);
    // Neither construction nor the reads above may store a default, since it could not be told
    // from a value the user chose.
    for (auto key : allKeys) EXPECT_FALSE(defaults.hasObject(key)) << key;
}

TEST(PreferencesStore, EachWriteIsStoredUnderItsKeyAndReadBack) {
    struct Case {
        std::string_view key;
        std::function<void(Store&)> write;
        std::function<bool(const Store&)> readsBack;
        // Looks into the domain with a literal key, past the store. A getter and a setter that
        // agree on a wrong key or text would pass readsBack but fail here.
        std::function<bool(const platform::UserDefaults&)> isStored;
    };
    using D = const platform::UserDefaults&;
    // The written values all differ from the defaults, for example 35.5 against 20 and 5 against
    // 15, so a setter that does nothing is noticed. Both numbers lie inside the allowed ranges and
    // read back unclamped.
    const std::vector<Case> cases = {
        {Store::temperatureUnitKey,
         [](Store& s) { s.setTemperatureUnit(TemperatureUnit::fahrenheit); },
         [](const Store& s) { return s.temperatureUnit() == TemperatureUnit::fahrenheit; },
         [](D d) { return d.stringForKey("temperatureUnit") == "fahrenheit"; }},
        {Store::menuBarIconModeKey, [](Store& s) { s.setMenuBarIconMode(MenuBarIconMode::on); },
         [](const Store& s) { return s.menuBarIconMode() == MenuBarIconMode::on; },
         [](D d) { return d.stringForKey("menuBarIconMode") == "on"; }},
        {Store::isSmartAutoExpandEnabledKey, [](Store& s) { s.setIsSmartAutoExpandEnabled(false); },
         [](const Store& s) { return !s.isSmartAutoExpandEnabled(); },
         [](D d) { return d.boolForKey("isSmartAutoExpandEnabled") == false; }},
        {Store::insightVerbosityKey,
         [](Store& s) { s.setInsightVerbosity(InsightVerbosity::concise); },
         [](const Store& s) { return s.insightVerbosity() == InsightVerbosity::concise; },
         [](D d) { return d.stringForKey("insightVerbosity") == "concise"; }},
        {Store::sustainedLoadNotificationsEnabledKey,
         [](Store& s) { s.setSustainedLoadNotificationsEnabled(true); },
         [](const Store& s) { return s.sustainedLoadNotificationsEnabled(); },
         [](D d) { return d.boolForKey("sustainedLoadNotificationsEnabled") == true; }},
        {Store::storageAlertEnabledKey, [](Store& s) { s.setStorageAlertEnabled(true); },
         [](const Store& s) { return s.storageAlertEnabled(); },
         [](D d) { return d.boolForKey("storageAlertEnabled") == true; }},
        {Store::storageAlertThresholdGBKey, [](Store& s) { s.setStorageAlertThresholdGB(35.5); },
         [](const Store& s) { return s.storageAlertThresholdGB() == 35.5; },
         [](D d) { return d.doubleForKey("storageAlertThresholdGB") == 35.5; }},
        {Store::batteryAlertEnabledKey, [](Store& s) { s.setBatteryAlertEnabled(true); },
         [](const Store& s) { return s.batteryAlertEnabled(); },
         [](D d) { return d.boolForKey("batteryAlertEnabled") == true; }},
        {Store::batteryAlertThresholdPctKey, [](Store& s) { s.setBatteryAlertThresholdPct(5); },
         [](const Store& s) { return s.batteryAlertThresholdPct() == 5.0; },
         [](D d) { return d.doubleForKey("batteryAlertThresholdPct") == 5.0; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.key);
        // A fresh domain for each case, otherwise keys from earlier cases would fail the check
        // that a write touches its own key alone.
        platform::InMemoryUserDefaults defaults;
        Store store(defaults);
        testCase.write(store);
        EXPECT_TRUE(testCase.readsBack(store));
        EXPECT_TRUE(testCase.isStored(defaults));
        for (auto key : allKeys) {
            // Expects true for the case's key and false for the other eight.
            EXPECT_EQ(defaults.hasObject(key), key == testCase.key) << "only its own key: " << key;
        }
    }
}

// The old switch is read as a boolean. False, or text that is no boolean, sets the mode to
// "stats"; true leaves the mode as it was. The old key is gone afterwards in either case.
TEST(PreferencesStore, LegacyMenuBarSwitchIsMigratedOnceAtConstruction) {
    struct Case {
        std::string name;
        // Empty means that no mode is stored before the migration.
        std::optional<std::string> storedMode;
        std::function<void(platform::UserDefaults&)> storeLegacy;
        // Empty means that the migration must not write a mode, so the key stays unset and the
        // getter falls back to its default.
        std::optional<std::string> modeAfter;
    };
    const std::vector<Case> cases = {
        {"false turns an icon mode into the figures", "on",
         [](auto& d) { d.setBool("isDynamicMenuBarEnabled", false); }, "stats"},
        {"false with no mode stored writes the figures mode", std::nullopt,
         [](auto& d) { d.setBool("isDynamicMenuBarEnabled", false); }, "stats"},
        {"true keeps the stored mode", "on",
         [](auto& d) { d.setBool("isDynamicMenuBarEnabled", true); }, "on"},
        {"true with no mode stored writes nothing", std::nullopt,
         [](auto& d) { d.setBool("isDynamicMenuBarEnabled", true); }, std::nullopt},
        {"a value that is no boolean reads as false", "on",
         [](auto& d) { d.setString("isDynamicMenuBarEnabled", "sometimes"); }, "stats"},
        {"no legacy key changes nothing", "on", [](auto&) {}, "on"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::InMemoryUserDefaults defaults;
        // Both old values have to be in place before the store is constructed, since the migration
        // runs in the constructor and not at a later read.
        if (testCase.storedMode) defaults.setString("menuBarIconMode", *testCase.storedMode);
        testCase.storeLegacy(defaults);

        const Store store(defaults);
        // With the key removed, a second store finds nothing to migrate. If a false were left
        // behind, each start would turn a mode of "on" that the user has chosen since back into
        // "stats".
        EXPECT_FALSE(defaults.hasObject("isDynamicMenuBarEnabled"));
        EXPECT_EQ(defaults.stringForKey("menuBarIconMode"), testCase.modeAfter);
        // An empty modeAfter compares unequal to "on" and so expects stats, which is the default
        // for an unset mode.
        EXPECT_EQ(store.menuBarIconMode(), testCase.modeAfter == "on" ? MenuBarIconMode::on
                                                                      : MenuBarIconMode::stats);
    }
}

TEST(PreferencesStore, UnknownEnumerationStringsReadAsTheDefault) {
    struct Case {
        std::string_view key;
        std::string stored;
        std::function<bool(const Store&)> readsDefault;
    };
    const auto celsius = [](const Store& s) {
        return s.temperatureUnit() == TemperatureUnit::celsius;
    };
    const auto detailed = [](const Store& s) {
        return s.insightVerbosity() == InsightVerbosity::detailed;
    };
    const auto stats = [](const Store& s) { return s.menuBarIconMode() == MenuBarIconMode::stats; };
    // The text must match exactly. Another letter case, a trailing space or an empty string is
    // enough to get the default, and so is "off", although the mode has an "on".
    const std::vector<Case> cases = {
        {Store::temperatureUnitKey, "kelvin", celsius},
        {Store::temperatureUnitKey, "Fahrenheit", celsius},
        {Store::temperatureUnitKey, "", celsius},
        {Store::temperatureUnitKey, "fahrenheit ", celsius},
        {Store::insightVerbosityKey, "verbose", detailed},
        {Store::insightVerbosityKey, "CONCISE", detailed},
        {Store::menuBarIconModeKey, "off", stats},
        {Store::menuBarIconModeKey, "icon", stats},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(std::string(testCase.key) + " = '" + testCase.stored + "'");
        platform::InMemoryUserDefaults defaults;
        defaults.setString(testCase.key, testCase.stored);
        // The temporary store lives until the end of the full expression, which covers the call of
        // the predicate.
        EXPECT_TRUE(testCase.readsDefault(Store(defaults)));
    }
    // The listed values themselves are read as stored.
    platform::InMemoryUserDefaults defaults;
    // The counterpart to the loop: these three values are not the defaults, so a parser that
    // rejected everything would pass above and fail here.
    defaults.setString(Store::temperatureUnitKey, "fahrenheit");
    defaults.setString(Store::insightVerbosityKey, "concise");
    defaults.setString(Store::menuBarIconModeKey, "on");
    const Store store(defaults);
    EXPECT_EQ(store.temperatureUnit(), TemperatureUnit::fahrenheit);
    EXPECT_EQ(store.insightVerbosity(), InsightVerbosity::concise);
    EXPECT_EQ(store.menuBarIconMode(), MenuBarIconMode::on);
}

// These texts are what the settings hold, so they are pinned as literals; changing one would make
// stored values read as the default.
TEST(PreferencesStore, EnumerationStringValuesAreTheCaseNames) {
    EXPECT_EQ(rawValue(TemperatureUnit::celsius), "celsius");
    EXPECT_EQ(rawValue(TemperatureUnit::fahrenheit), "fahrenheit");
    EXPECT_EQ(rawValue(InsightVerbosity::detailed), "detailed");
    EXPECT_EQ(rawValue(InsightVerbosity::concise), "concise");
    EXPECT_EQ(rawValue(MenuBarIconMode::on), "on");
    EXPECT_EQ(rawValue(MenuBarIconMode::stats), "stats");
    for (auto unit : {TemperatureUnit::celsius, TemperatureUnit::fahrenheit}) {
        // The way back through the parser must give the same case, which ties the two directions
        // together when a case is added or renamed.
        EXPECT_EQ(temperatureUnitFromRawValue(rawValue(unit)), unit);
    }
    for (auto verbosity : {InsightVerbosity::detailed, InsightVerbosity::concise}) {
        EXPECT_EQ(insightVerbosityFromRawValue(rawValue(verbosity)), verbosity);
    }
    for (auto mode : {MenuBarIconMode::on, MenuBarIconMode::stats}) {
        EXPECT_EQ(menuBarIconModeFromRawValue(rawValue(mode)), mode);
    }
    // Unknown text gives an empty optional and no default. Falling back is left to the store,
    // which reads this same "off" as stats.
    EXPECT_EQ(menuBarIconModeFromRawValue("off"), std::nullopt);
}

TEST(PreferencesStore, ValuesOfTheWrongTypeReadAsTheDefault) {
    struct Case {
        std::string name;
        std::function<void(platform::UserDefaults&)> store;
        std::function<bool(const Store&)> readsDefault;
    };
    // The domain judges values by their text, so what counts is whether that text fits the type
    // asked for. The number 2 is no switch, a stored true is the text "true" and no number, and
    // the number 1 under an enumeration is "1", which names no case.
    const std::vector<Case> cases = {
        {"a string under a switch that defaults on",
         [](auto& d) { d.setString("isSmartAutoExpandEnabled", "yes please"); },
         [](const Store& s) { return s.isSmartAutoExpandEnabled(); }},
        {"a number that is no switch under a switch that defaults off",
         [](auto& d) { d.setDouble("sustainedLoadNotificationsEnabled", 2); },
         [](const Store& s) { return !s.sustainedLoadNotificationsEnabled(); }},
        {"a word under a threshold",
         [](auto& d) { d.setString("storageAlertThresholdGB", "lots"); },
         [](const Store& s) { return s.storageAlertThresholdGB() == 20.0; }},
        {"a boolean under a threshold",
         [](auto& d) { d.setBool("batteryAlertThresholdPct", true); },
         [](const Store& s) { return s.batteryAlertThresholdPct() == 15.0; }},
        {"a number under an enumeration",
         [](auto& d) { d.setDouble("temperatureUnit", 1); },
         [](const Store& s) { return s.temperatureUnit() == TemperatureUnit::celsius; }},
        {"a boolean under an enumeration",
         [](auto& d) { d.setBool("menuBarIconMode", true); },
         [](const Store& s) { return s.menuBarIconMode() == MenuBarIconMode::stats; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        platform::InMemoryUserDefaults defaults;
        testCase.store(defaults);
        // Each predicate compares with the default of its own preference, so the expected value
        // may be true, false, a number or a case.
        EXPECT_TRUE(testCase.readsDefault(Store(defaults)));
    }
}

TEST(PreferencesStore, HandEditedAndUnreadableSettingsFilesReadAsDefaults) {
    QTemporaryDir dir;
    const QString editedPath = dir.filePath("edited.ini");
    {
        // The scope closes the file, and so flushes it, before the settings are opened on it.
        QFile file(editedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nisSmartAutoExpandEnabled=maybe\nstorageAlertThresholdGB=35\n"
                   "batteryAlertThresholdPct=ten\ntemperatureUnit=fahrenheit\n");
    }
    platform::SettingsUserDefaults edited(editedPath);
    const Store fromEdited(edited);
    // Good and bad lines share one file, and a bad one costs its own preference alone: "maybe"
    // gives the default true and "ten" gives 15, while 35 and fahrenheit are read as typed.
    EXPECT_TRUE(fromEdited.isSmartAutoExpandEnabled());
    EXPECT_EQ(fromEdited.storageAlertThresholdGB(), 35.0);
    EXPECT_EQ(fromEdited.batteryAlertThresholdPct(), 15.0);
    EXPECT_EQ(fromEdited.temperatureUnit(), TemperatureUnit::fahrenheit);

    // Switches as people write them.
    const QString switchesPath = dir.filePath("switches.ini");
    {
        QFile file(switchesPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The spellings 1, On, yes and 0 all have to count as switches. The three alerts default
        // to off and the last switch to on, so each expected value below differs from its default
        // and must come from the file.
        file.write("[General]\nmenuBarIconMode=on\nisDynamicMenuBarEnabled=1\nsustainedLoadNotificationsEnabled=1\n"
                   "storageAlertEnabled=On\nbatteryAlertEnabled=yes\nisSmartAutoExpandEnabled=0\n");
    }
    platform::SettingsUserDefaults switches(switchesPath);
    const Store fromSwitches(switches);
    EXPECT_EQ(fromSwitches.menuBarIconMode(), MenuBarIconMode::on) << "a legacy 1 is true: the mode stays";
    // The migration works on a file domain as it does in memory: the old key is removed even
    // though its value changed nothing.
    EXPECT_FALSE(switches.hasObject("isDynamicMenuBarEnabled"));
    EXPECT_TRUE(fromSwitches.sustainedLoadNotificationsEnabled());
    EXPECT_TRUE(fromSwitches.storageAlertEnabled());
    EXPECT_TRUE(fromSwitches.batteryAlertEnabled());
    EXPECT_FALSE(fromSwitches.isSmartAutoExpandEnabled());

    const QString garbagePath = dir.filePath("garbage.ini");
    {
        QFile file(garbagePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The damaged text still contains two lines that look valid, both with values other than
        // the defaults. Reading the defaults below therefore shows that neither was taken from it.
        file.write("\x01\x02[General\nmenuBarIconMode=on\nstorageAlertEnabled=true\n[[");
    }
    // Opening an unreadable file prints a message. It is captured and dropped here to keep it out
    // of the test output; its content is checked with the user defaults.
    testing::internal::CaptureStderr();
    platform::SettingsUserDefaults garbage(garbagePath);
    testing::internal::GetCapturedStderr();
    Store fromGarbage(garbage);
    EXPECT_EQ(fromGarbage.menuBarIconMode(), MenuBarIconMode::stats);
    EXPECT_FALSE(fromGarbage.storageAlertEnabled());
    fromGarbage.setStorageAlertEnabled(true);
    EXPECT_TRUE(fromGarbage.storageAlertEnabled()) << "the store keeps working";
}

// The two threads take turns through promises: first read, write, second read. The order is
// therefore fixed, and the test does not depend on timing.
TEST(PreferencesStore, AWriteOnTheMainThreadIsSeenByTheNextReadOnAnother) {
    QTemporaryDir dir;
    platform::InMemoryUserDefaults inMemory;
    platform::SettingsUserDefaults file(dir.filePath("Velvane.ini"));
    for (platform::UserDefaults* defaults : {static_cast<platform::UserDefaults*>(&inMemory),
                                             static_cast<platform::UserDefaults*>(&file)}) {
        Store store(*defaults);
        std::promise<double> firstRead;
        std::promise<void> written;
        std::promise<double> secondRead;
        std::thread sampler([&] {
            firstRead.set_value(store.storageAlertThresholdGB());
            // Holds the second read back until the write has returned.
            written.get_future().wait();
            secondRead.set_value(store.storageAlertThresholdGB());
        });
        // Waits for the first read before writing. That read gives the default 20, so a store that
        // kept a value per thread or cached its first answer would repeat it later.
        EXPECT_EQ(firstRead.get_future().get(), 20.0);
        // No events are processed between this write and the second read, so the new value must be
        // visible without a notification being delivered first.
        store.setStorageAlertThresholdGB(35);
        written.set_value();
        EXPECT_EQ(secondRead.get_future().get(), 35.0);
        // Joined inside the loop body, because the thread uses the store and the promises by
        // reference and they end with this round.
        sampler.join();
    }
}

TEST(PreferencesStore, SharedIsOneStoreOverTheStandardDefaults) {
    // Comes before the first use of the shared store in this test, since that store rests on the
    // standard user defaults, and asking for them unchosen ends the process.
    platform::useSystemServices({.standardUserDefaults = platform::standardSettingsUserDefaults});
    std::vector<std::thread> threads;
    // Sized in advance, so each thread writes an element of its own and the vector does not
    // reallocate. That needs no lock.
    std::vector<Store*> seen(8, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // start. Eight threads may make the first call at nearly the same time, and they must
        // still end up with one store.
        threads.emplace_back([&seen, i] { seen[i] = &Store::shared(); });
    }
    for (auto& thread : threads) thread.join();
    for (Store* store : seen) EXPECT_EQ(store, &Store::shared());
    // Compares addresses, so a second domain with equal content would not pass.
    EXPECT_EQ(&Store::shared().userDefaults(), &platform::standardUserDefaults());
}

}  // namespace
}  // namespace velvane
