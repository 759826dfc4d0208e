/*
 * Checks the expanded storage panel: which volumes become rows, how they are coloured and
 * labelled, which insight text applies and how rates are written. Most tests build the view as a
 * plain value and call its methods, so no host is needed. The later ones show it in a live host
 * whose state is replaced snapshot by snapshot, which is what the three-in-a-row rule for a new
 * text counts. Figures sit on both sides of each limit to pin which band the limit itself belongs
 * to.
 */
#include <gtest/gtest.h>

#include <QString>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/storage/StorageExpandedView.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "support/LiveHost.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using T = StorageExpandedTexts;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Free space is given apart from used and total and needn't agree with them. That lets a case say
// 10 of 100 GB used with 9.99 GB free, so the free-space rule and the fill rule ask for different
// colours.
DiskSnapshot bootVolume(double usedGB, double totalGB, double available) {
    return {.name = "Macintosh HD", .usedGB = usedGB, .totalGB = totalGB, .isBootVolume = true, .availableForImportantUsage = available};
}
DiskSnapshot externalVolume(std::string name, double usedGB, double totalGB) {
    return {.name = std::move(name), .usedGB = usedGB, .totalGB = totalGB, .isExternal = true};
}

// The snapshot and the view get the same volumes. The used and total figures of 111 and 500 match
// no volume in these tests, so a row that shows them must have taken them from the snapshot's
// side.
StorageExpandedView panel(std::vector<DiskSnapshot> volumes, SystemSnapshot snapshot = {}) {
    snapshot.volumes = volumes;
    return {.snapshot = snapshot, .volumes = volumes, .snapshotUsed = 111, .snapshotTotal = 500, .readMBps = 1, .writeMBps = 2};
}

TEST(StorageVolumeColor, BootVolumeFreeSpaceGoesBeforeTheFillBands) {
    struct Case {
        const char* what;
        DiskSnapshot volume;
        Color color;
    };
    // On a boot volume, less than 10 GB free is red and less than 30 GB is orange whatever the
    // fill. From 30 GB on the fill decides: 960 of 1000 is 0.96 and red. Each band includes its
    // lower limit, so 0.7 is already yellow. A negative fill and one that is not a number both end
    // on red; the disk tile of the summary differs here and shows a negative fill in green.
    const std::vector<Case> cases = {
        {"boot, 9.99 GB free, nearly empty", bootVolume(10, 100, 9.99), Color::red},
        {"boot, 10 GB free", bootVolume(10, 100, 10), Color::orange},
        {"boot, 29.99 GB free", bootVolume(10, 100, 29.99), Color::orange},
        {"boot, 30 GB free: the fill decides", bootVolume(10, 100, 30), Color::green},
        {"boot, 30 GB free, 0.96 used", bootVolume(960, 1000, 30), Color::red},
        {"fill 0.69", externalVolume("A", 69, 100), Color::green},
        {"fill exactly 0.7", externalVolume("A", 70, 100), Color::yellow},
        {"fill exactly 0.85", externalVolume("A", 85, 100), Color::orange},
        {"fill exactly 0.95", externalVolume("A", 95, 100), Color::red},
        {"negative fill", externalVolume("A", -5, 100), Color::red},
        {"fill not a number", externalVolume("A", nan, 100), Color::red},
        {"total 0.5 with 0.3 used: the used figure itself", externalVolume("A", 0.3, 0.5), Color::green},
        {"total 1 with 0.9 used", externalVolume("A", 0.9, 1), Color::orange},
    };
    for (const Case& c : cases) EXPECT_EQ(StorageExpandedView::volumeColor(c.volume), c.color) << c.what;
}

TEST(StorageVolumeRow, UsageTextSwitchesToTerabytesAtOneThousandDividingByOneThousand) {
    struct Case {
        double used, total;
        const char* text;
    };
    // The total picks the unit for both numbers, so 500 used of 1000 reads 0.50 TB although 500
    // alone would stay in GB. Dividing by 1000 gives 1.54 for 1536, where 1024 would give 1.50.
    const std::vector<Case> cases = {
        {250.5, 999.99, "250.50 / 999.99 GB"},
        {500, 1000, "0.50 / 1.00 TB"},
        {1536, 2048, "1.54 / 2.05 TB"},
        {0, 0, "0.00 / 0.00 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ((StorageVolumeRow{.name = "x", .used = c.used, .total = c.total}.usageText()), QString::fromLatin1(c.text))
            << c.used << " of " << c.total;
    }
}

TEST(StorageExpandedView, RowsShowTheBootVolumeAloneElseEveryVolumeElseTheFallback) {
    {
        // The external stick comes first in the list, so the result shows that the boot volume is
        // searched for and not just taken from the front.
        const auto rows = panel({externalVolume("Stick", 5, 16), bootVolume(200, 494, 250)}).volumeRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].row.name, "Macintosh HD");
        EXPECT_EQ(rows[0].row.used, 111) << "the boot volume shows the snapshot's figures";
        EXPECT_EQ(rows[0].row.total, 500);
    }
    {
        const auto rows = panel({externalVolume("A", 90, 100), externalVolume("B", 10, 100)}).volumeRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].row.name, "A");
        EXPECT_EQ(rows[0].row.used, 90) << "other volumes show their own figures";
        EXPECT_EQ(rows[0].row.color, Color::orange);
        EXPECT_EQ(rows[1].row.name, "B");
        EXPECT_EQ(rows[1].row.color, Color::green);
    }
    // Both totals end as 1, the least the fallback row accepts, which keeps a later division by
    // the total from hitting zero. The panel still holds 111 used, over a hundred times that
    // total, and the row is green all the same, so its colour doesn't follow the fill.
    for (double total : {0.0, 1.0}) {
        StorageExpandedView empty = panel({});
        empty.snapshotTotal = total;
        const auto rows = empty.volumeRows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].row.name, T::fallbackVolumeName);
        EXPECT_EQ(rows[0].row.total, 1) << total;
        EXPECT_EQ(rows[0].row.color, Color::green);
    }
}

TEST(StorageExpandedView, VolumesOfOneNameKeepIdentitiesOfTheirOwn) {
    const auto rows = panel({externalVolume("Untitled", 1, 8), externalVolume("Untitled", 2, 16), externalVolume("Other", 1, 8)}).volumeRows();
    ASSERT_EQ(rows.size(), 3u);
    // Equal names must not share an identity, or the host could not tell the two rows apart.
    EXPECT_NE(rows[0].id, rows[1].id);
    EXPECT_EQ(rows[0].id, "Untitled") << "the first of a name is known by its name";

    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs(defaults);
    // A second panel, without the third volume, is looked up by the ids of the first. That works
    // because an id depends on the name and on the equal names before it, not on the view it was
    // made for.
    test::LiveHost live(View(panel({externalVolume("Untitled", 1, 8), externalVolume("Untitled", 2, 16)}))
                            .environment(preferencesKey, &prefs)
                            .frame(400, 400));
    EXPECT_NE(live.byId(rows[0].id), nullptr);
    EXPECT_NE(live.byId(rows[1].id), nullptr);
    EXPECT_EQ(live.tree().findAll([](const RenderNode& n) { return n.text() && n.text()->text == "Untitled"; }).size(), 2u);
}

TEST(StorageExpandedView, InsightPicksTheFirstMatchingRowAndTheConciseCutSparesTheUnavailableText) {
    struct Case {
        const char* what;
        SystemSnapshot flags;
        double read, write;
        bool withBoot;
        InsightVerbosity verbosity;
        QString text;
    };
    // The flags overlap on purpose: critical is set along with low, and heavy along with filling.
    // The expected text then shows which of the two is asked first.
    SystemSnapshot criticalAndLow;
    criticalAndLow.isStorageCritical = criticalAndLow.isStorageLow = true;
    SystemSnapshot low;
    low.isStorageLow = true;
    SystemSnapshot heavy;
    heavy.isStorageHeavyIO = true;
    heavy.isStorageFilling = true;
    SystemSnapshot filling;
    filling.isStorageFilling = true;
    const auto detailed = InsightVerbosity::detailed;
    // Without a boot volume the text is the unavailable one even when the flags are critical, and
    // the concise setting leaves it whole. Under heavy load the write text needs more written than
    // read; 120 against 120 is a tie and goes to read, and so does a read rate that is not a
    // number, as no comparison with it holds.
    const std::vector<Case> cases = {
        {"no boot volume", criticalAndLow, 0, 0, false, detailed, T::unavailable},
        {"no boot volume, concise", criticalAndLow, 0, 0, false, InsightVerbosity::concise, T::unavailable},
        {"critical and low", criticalAndLow, 0, 0, true, detailed, T::critical},
        {"critical, concise", criticalAndLow, 0, 0, true, InsightVerbosity::concise, "Critical storage limit."},
        {"low", low, 0, 0, true, detailed, T::low},
        {"heavy, equal rates", heavy, 120, 120, true, detailed, T::heavyRead},
        {"heavy, more written", heavy, 10, 120, true, detailed, T::heavyWrite},
        {"heavy, read not a number", heavy, nan, 120, true, detailed, T::heavyRead},
        {"filling", filling, 0, 0, true, detailed, T::filling},
        {"nothing", SystemSnapshot{}, 0, 0, true, detailed, T::healthy},
    };
    for (const Case& c : cases) {
        StorageExpandedView p = panel(c.withBoot ? std::vector{bootVolume(1, 2, 100)} : std::vector{externalVolume("A", 1, 2)}, c.flags);
        p.readMBps = c.read;
        p.writeMBps = c.write;
        EXPECT_EQ(p.currentVerbalText(c.verbosity), c.text) << c.what;
    }
    StorageExpandedView withoutSnapshot = panel({bootVolume(1, 2, 100)});
    // The boot volume is still in the view's own list here, so a missing snapshot is by itself
    // enough for the unavailable text.
    withoutSnapshot.snapshot.reset();
    EXPECT_EQ(withoutSnapshot.currentVerbalText(InsightVerbosity::detailed), T::unavailable);
}

TEST(StorageExpandedView, RateTextsTruncateAndTheDotFadesWithoutARate) {
    struct Case {
        double rate;
        const char* text;
        double dot;
    };
    // Text and dot are decided separately. The text cuts towards zero, so 12.9 gives 12, and it
    // falls back to 0 for values an integer can't hold, such as infinity or 1e30. The dot asks
    // whether the rate is above zero: 0.4 reads 0 MB/s with a full dot, while -3 keeps its number
    // but fades, and a rate that is not a number fades too.
    const std::vector<Case> cases = {
        {0.7, "0 MB/s", 1.0}, {12.9, "12 MB/s", 1.0}, {0.4, "0 MB/s", 1.0}, {0, "0 MB/s", 0.4},
        {nan, "0 MB/s", 0.4}, {inf, "0 MB/s", 1.0}, {-3, "-3 MB/s", 0.4}, {1e30, "0 MB/s", 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StorageExpandedView::rateText(c.rate), QString::fromLatin1(c.text)) << c.rate;
        EXPECT_EQ(StorageExpandedView::rateDotOpacity(c.rate), c.dot) << c.rate;
    }
}

// The panel rebuilt with each snapshot, as the root does.
struct ShownPanel {
    // The order of these members matters. The preferences are built on the defaults above them,
    // and the component writes to shown while the host may still be under construction, so shown
    // has to exist before live. The component also captures this, which ties the panel to its
    // address.
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    std::optional<State<SystemSnapshot>> shown;
    std::optional<test::LiveHost> live;
    int ticks = 0;

    explicit ShownPanel(const SystemSnapshot& first) {
        live.emplace(Component("ShownPanel", [this, first](ComponentContext& c) {
                         // The first snapshot is only the starting value: on later rebuilds the
                         // state returns what next() has set.
                         const State<SystemSnapshot> snapshot = c.state(first);
                         // Hands the state out of the component so that next() can replace the
                         // snapshot from outside.
                         shown = snapshot;
                         return View(StorageExpandedView{.snapshot = snapshot.get(),
                                                         .volumes = snapshot->volumes,
                                                         .snapshotUsed = snapshot->usedDiskGB,
                                                         .snapshotTotal = snapshot->totalDiskGB,
                                                         .readMBps = snapshot->diskReadMBps,
                                                         .writeMBps = snapshot->diskWriteMBps})
                             .environment(preferencesKey, &prefs)
                             .frame(480, 500);
                     }));
    }
    void next(SystemSnapshot snapshot) {
        // Gives each snapshot a time of its own, 1001 s, then 1002 s and so on, so that equal
        // snapshots sent in a row still count as new ones.
        snapshot.timestamp = Date(std::chrono::seconds(1000 + ++ticks));
        shown->set(snapshot);
        live->settle();
    }
    bool shows(const char* headline) const { return live->shows(QString::fromUtf8(headline)); }
};

// No warning flag is set and the boot volume has 400 GB free, which leaves the healthy text as the
// one that applies.
SystemSnapshot healthy() {
    SystemSnapshot s;
    s.volumes = {bootVolume(100, 500, 400)};
    s.usedDiskGB = 100;
    s.totalDiskGB = 500;
    return s;
}
SystemSnapshot fillingUp() {
    SystemSnapshot s = healthy();
    s.isStorageFilling = true;
    return s;
}

TEST(StorageExpandedView, ANewTextShowsOnTheThirdSnapshotInARowAndAReturnClearsTheCandidate) {
    ShownPanel p(healthy());
    EXPECT_TRUE(p.shows("Storage is healthy.")) << "the first appearance shows the current text";
    // Two snapshots with the new text are one short of the three it takes; the third, below,
    // switches the headline.
    p.next(fillingUp());
    p.next(fillingUp());
    EXPECT_TRUE(p.shows("Storage is healthy."));
    p.next(fillingUp());
    EXPECT_TRUE(p.shows("Storage is filling up."));
    EXPECT_FALSE(p.shows("Storage is healthy."));

    ShownPanel q(healthy());
    // Four of the five ask for the filling text, but the healthy one in the middle splits them
    // into two runs of two. Had the count gone on, the new text would already show after the
    // fourth.
    for (const SystemSnapshot& s : {fillingUp(), fillingUp(), healthy(), fillingUp(), fillingUp()}) q.next(s);
    EXPECT_TRUE(q.shows("Storage is healthy.")) << "the return to the shown text started the count again";
    q.next(fillingUp());
    EXPECT_TRUE(q.shows("Storage is filling up."));
}

TEST(StorageExpandedView, TheRateBarsCarryTheirIdentities) {
    ShownPanel p(healthy());
    EXPECT_NE(p.live->byId(T::diskReadBarId), nullptr);
    EXPECT_NE(p.live->byId(T::diskWriteBarId), nullptr);
    EXPECT_TRUE(p.live->shows("Used Space"));
    EXPECT_TRUE(p.live->shows("Free Space"));
    // The row's text comes from usedDiskGB and totalDiskGB, the path from snapshot to row that the
    // tests on plain values skip.
    EXPECT_TRUE(p.live->shows("100.00 / 500.00 GB"));
}

}  // namespace
}  // namespace velvane::dashboard
