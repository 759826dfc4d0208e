#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <limits>

#include "platform/desktop/SettingsUserDefaults.h"
#include "preferences/PreferencesStore.h"

namespace velvane {
namespace {

// The thresholds as a user typed them into the settings file, and what the rules then judge by:
// within the settings form's ranges (10 to 200 GB, 5 to 50 %) as typed, outside them the nearest
// bound, infinity its bound, not a number the default.
TEST(HandEditedThresholds, ReadWithinTheFormsRanges) {
    struct Case {
        const char* typed;
        double storageGB, batteryPct;
    };
    const Case cases[] = {
        {"17", 17, 17},
        {"10", 10, 10},
        {"1000", 200, 50},
        {"200.5", 200, 50},
        {"3", 10, 5},
        {"0", 10, 5},
        {"-40", 10, 5},
        {"1e300", 200, 50},
        {"inf", 200, 50},
        {"-inf", 10, 5},
        {"nan", 20, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTemporaryDir dir;
        const QString path = dir.filePath("Velvane.ini");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("[General]\nstorageAlertThresholdGB=") + c.typed +
                       "\nbatteryAlertThresholdPct=" + c.typed + "\n");
        }
        platform::SettingsUserDefaults defaults(path);
        ASSERT_TRUE(defaults.doubleForKey(PreferencesStore::storageAlertThresholdGBKey)) << "read as a number";
        const PreferencesStore store(defaults);
        EXPECT_EQ(store.storageAlertThresholdGB(), c.storageGB);
        EXPECT_EQ(store.batteryAlertThresholdPct(), c.batteryPct);
    }
}

// The same bounds hold for values written by a program, whatever their origin.
TEST(HandEditedThresholds, WrittenValuesOutsideTheRangesReadAsTheirBounds) {
    platform::InMemoryUserDefaults defaults;
    PreferencesStore store(defaults);
    store.setBatteryAlertThresholdPct(std::numeric_limits<double>::quiet_NaN());
    store.setStorageAlertThresholdGB(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(store.batteryAlertThresholdPct(), 15.0);
    EXPECT_EQ(store.storageAlertThresholdGB(), 10.0);
    store.setBatteryAlertThresholdPct(35);
    EXPECT_EQ(store.batteryAlertThresholdPct(), 35.0);
}

}  // namespace
}  // namespace velvane
