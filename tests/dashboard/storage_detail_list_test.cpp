/*
 * Checks the list of removable volumes, from the scan that filters mounted volumes to the rows,
 * eject buttons and rescans in a live host. The static helpers are called directly with tables.
 * The view tests replace the volumes, the workspace and both queues through the environment, then
 * move work by hand: the background queue runs scans and ejects, and deliver() lets the main queue
 * apply the results and the host redraw. Asserting between these steps shows which thread's work a
 * change waits for.
 */
#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/storage/StorageDetailListView.h"
#include "platform/Dispatch.h"
#include "platform/MountedVolumes.h"
#include "platform/Workspace.h"
#include "support/LiveHost.h"
#include "ui/Symbols.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using platform::MountedVolume;
using platform::VolumeResourceValues;
using List = StorageDetailListView;

// An external, ejectable volume that passes the scan's filter. The default sizes are in bytes and
// show as 32.00 GB available of 64.00 GB.
MountedVolume removable(std::string path, std::optional<std::string> name, std::uint64_t total = 64'000'000'000,
                        std::uint64_t available = 32'000'000'000) {
    return {std::move(path), VolumeResourceValues{.name = std::move(name), .isInternal = false, .isEjectable = true,
                                                  .totalCapacity = total, .availableCapacity = available,
                                                  .isRootFileSystem = false}};
}

TEST(RemovableVolumeScan, ListsOnlyExternalOrEjectableVolumesUnderTheirNameOrMountPoint) {
    platform::InMemoryMountedVolumes machine;
    // Four of these nine pass. Data and root-flag-absent carry the same flags and both paths
    // exist, yet only the latter is listed, so the mount point itself counts too. With both flags
    // absent a volume is left out, while either isInternal false or isEjectable true is enough:
    // CARD is internal but ejectable, DISK is external but not ejectable.
    machine.volumes = std::vector<MountedVolume>{
        {"/", VolumeResourceValues{.name = "root", .isInternal = false, .isEjectable = true, .isRootFileSystem = true}},
        {"/System/Volumes/Data", VolumeResourceValues{.name = "Data", .isInternal = false}},
        {"/home", VolumeResourceValues{.name = "home", .isInternal = true, .isEjectable = false}},
        {"/media/card", VolumeResourceValues{.name = "CARD", .isInternal = true, .isEjectable = true}},
        {"/media/disk", VolumeResourceValues{.name = "DISK", .isInternal = false, .isEjectable = false,
                                             .totalCapacity = 2'000'000'000'000, .availableCapacity = 500'000'000'000}},
        {"/media/flags-unknown", VolumeResourceValues{.name = "unknown"}},
        {"/media/unreadable", std::nullopt},
        {"/media/gone", VolumeResourceValues{.name = "gone", .isInternal = false}},
        removable("/media/user/3A1F-09C2", std::nullopt),
        {"/mnt/root-flag-absent", VolumeResourceValues{.name = "loose", .isInternal = false}},
    };
    // Every path above but /media/gone, whose flags alone would have let it in; a volume must
    // still exist on disk to be listed.
    machine.existingPaths = {"/", "/System/Volumes/Data", "/home", "/media/card", "/media/disk", "/media/flags-unknown",
                             "/media/unreadable", "/media/user/3A1F-09C2", "/mnt/root-flag-absent"};
    const auto listed = List::scanExternalVolumes(machine);
    std::vector<QString> names;
    for (const ExternalVolume& v : listed) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<QString>{"CARD", "DISK", "3A1F-09C2", "loose"}));
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].totalGB, 0) << "no capacity reported";
    // Bytes are divided by 1000 three times: 2,000,000,000,000 bytes give 2000 GB, not the 1863
    // that steps of 1024 would give.
    EXPECT_EQ(listed[1].totalGB, 2000);
    EXPECT_EQ(listed[1].availableGB, 500);
    EXPECT_EQ(listed[2].url.toLocalFile(), "/media/user/3A1F-09C2");
    // A row's identity therefore can't be carried from one scan to the next by id.
    EXPECT_NE(List::scanExternalVolumes(machine)[0].id, listed[0].id) << "every scan makes fresh identities";

    machine.volumes = std::nullopt;
    EXPECT_TRUE(List::scanExternalVolumes(machine).empty()) << "no answer is an empty list";
}

TEST(RemovableVolumeList, CapacitiesSwitchToTerabytesAt1024AndColoursFollowTheUsedShare) {
    struct Capacity {
        double gigabytes;
        const char* text;
    };
    // The switch and the divisor are both 1024, so 2000 GB reads 1.95 TB. The rows of the storage
    // panel use 1000 for both.
    for (const Capacity& c : std::vector<Capacity>{{931.5, "931.50 GB"}, {1023.99, "1023.99 GB"}, {1024, "1.00 TB"}, {2000, "1.95 TB"}})
        EXPECT_EQ(List::formatCapacity(c.gigabytes), QString::fromLatin1(c.text)) << c.gigabytes;

    struct Fill {
        double available, total;
        Color color;
    };
    // Colour goes by the used share, total minus available: 5 of 100 free is 0.95 used and red, 10
    // free is orange, 20 yellow. Totals below 1 count as 1, which is why 0 free of 0.9 gives 0.9
    // and orange instead of a full, red volume, and why 0 of 0 divides safely into green. More
    // free than the total makes the share negative, which is green.
    const std::vector<Fill> fills = {
        {5, 100, Color::red}, {10, 100, Color::orange}, {20, 100, Color::yellow}, {40, 100, Color::green},
        {150, 100, Color::green}, {0.2, 0.5, Color::green}, {0, 0.9, Color::orange}, {0, 0, Color::green},
    };
    for (const Fill& f : fills) {
        EXPECT_EQ(List::externalUsageColor(ExternalVolume{.availableGB = f.available, .totalGB = f.total}), f.color)
            << f.available << " of " << f.total;
    }
}

// Mounted volumes whose answer the test changes between scans.
class ChangingVolumes final : public platform::MountedVolumes {
public:
    void set(std::vector<MountedVolume> volumes) {
        // The lock covers set() and the read alike, and mountedVolumes() returns a copy made under
        // it, so a scan keeps a consistent list whichever thread it runs on.
        std::lock_guard lock(mutex_);
        volumes_ = std::move(volumes);
    }
    std::optional<std::vector<MountedVolume>> mountedVolumes() const override {
        std::lock_guard lock(mutex_);
        return volumes_;
    }
    // Lets every path through the existence check, so the list given to set() alone decides what a
    // scan finds.
    bool fileExists(std::string_view) const override { return true; }

private:
    mutable std::mutex mutex_;
    std::vector<MountedVolume> volumes_;
};

// A queue whose blocks the test runs one by one, in any order.
class HeldQueue final : public platform::DispatchQueue {
public:
    void async(platform::DispatchBlock block) override { blocks.push_back(std::move(block)); }
    // The due time is dropped: a delayed block waits in the same list as an immediate one, in the
    // order of arrival, until the test picks it.
    void asyncAt(platform::DispatchTime, platform::DispatchBlock block) override { blocks.push_back(std::move(block)); }
    platform::DispatchTime now() const override { return {}; }
    bool isCurrent() const override { return false; }
    void run(std::size_t index) {
        // The block is moved out and erased before it runs, since it may add blocks to this same
        // vector. Erasing shifts later blocks down by one, so indices must be worked out afresh
        // after each run.
        auto block = std::move(blocks.at(index));
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(index));
        block();
    }
    std::vector<platform::DispatchBlock> blocks;
};

// The list in a shown host, scanning `volumes` on a background queue of the test's and handing
// its results to a manual main queue.
template <class Background>
struct ShownList {
    // The view receives plain pointers to these members, so they are declared before the host: it
    // is built last and destroyed first, while everything it points to still exists.
    ChangingVolumes volumes;
    platform::InMemoryWorkspace workspace;
    Background background;
    platform::ManualQueue main;
    std::optional<test::LiveHost> live;

    explicit ShownList(std::vector<MountedVolume> mounted) {
        // Must come before the host is built, because appearing already sends the first scan.
        volumes.set(std::move(mounted));
        live.emplace(View(StorageDetailListView{})
                         .environment(workspaceKey, static_cast<platform::Workspace*>(&workspace))
                         .environment(mountedVolumesKey, static_cast<const platform::MountedVolumes*>(&volumes))
                         .environment(userInitiatedQueueKey, static_cast<platform::DispatchQueue*>(&background))
                         .environment(mainQueueKey, static_cast<platform::DispatchQueue*>(&main))
                         .frame(480, 300));
    }
    void deliver() {
        // Draining applies the results that background work has posted; settling then rebuilds the
        // tree. A test has to run the background queue first, or there is nothing to deliver.
        main.drain();
        live->settle();
    }
    bool shows(const char* text) const { return live->shows(QString::fromUtf8(text)); }
    // Counts rows with an eject in flight, going by the Circle node that such a row draws in place
    // of its symbol.
    std::size_t spinners() const { return live->tree().findAll("Circle").size(); }
    // The eject symbols in drawing order: "Eject All" first when shown, then one per row.
    std::vector<const RenderNode*> ejectSymbols() const {
        // Image nodes carry a glyph's code point and not the symbol's name, so the name is
        // translated once before the search.
        const SymbolGlyph glyph = *symbolGlyph("eject.fill");
        return live->tree().findAll([&](const RenderNode& n) { return n.image() && n.image()->symbolGlyph == glyph.codepoint; });
    }
    void click(const RenderNode* node) { test::click(*live, node); }
    // Looks the text up in the current tree at each click, since earlier nodes may be gone after a
    // redraw.
    void clickText(const char* text) { test::click(*live, live->tree().findText(QString::fromUtf8(text))); }
};

TEST(RemovableVolumeList, ScansOnAppearanceAndShowsTheEmptyTextUntilVolumesArrive) {
    ShownList<platform::ManualQueue> list({removable("/media/a", "A")});
    EXPECT_TRUE(list.shows("No removable volumes")) << "before the first scan's result";
    EXPECT_EQ(list.background.pendingCount(), 1u) << "the appearance sent a scan";
    list.background.drain();
    EXPECT_TRUE(list.shows("No removable volumes")) << "the result waits for the main queue";
    list.deliver();
    EXPECT_TRUE(list.shows("A"));
    EXPECT_TRUE(list.shows("32.00 GB available of 64.00 GB"));
    EXPECT_FALSE(list.shows("Eject All")) << "one volume has no Eject All";
    EXPECT_FALSE(list.shows("No removable volumes"));
}

TEST(RemovableVolumeList, RescansAtOnceOnAMountAndHalfASecondAfterAnUnmount) {
    ShownList<platform::ManualQueue> list({removable("/media/a", "A")});
    list.background.drain();
    list.deliver();

    // The new list has to be in place before the background queue is drained, as a scan reads the
    // volumes when it runs and not when it is requested.
    list.volumes.set({removable("/media/a", "A"), removable("/media/b", "B")});
    list.workspace.mount("/media/b");
    list.background.drain();
    list.deliver();
    EXPECT_TRUE(list.shows("B"));
    EXPECT_TRUE(list.shows("Eject All")) << "two volumes bring Eject All";

    list.volumes.set({removable("/media/b", "B")});
    list.workspace.unmount("/media/a");
    // Stops just short of the half second; the 0.01 s further down completes it. Delivering in
    // between proves that no result was waiting.
    list.background.advance(0.49);
    list.deliver();
    EXPECT_TRUE(list.shows("A")) << "not yet rescanned";
    list.background.advance(0.01);
    list.deliver();
    EXPECT_FALSE(list.shows("A"));
    EXPECT_TRUE(list.shows("B"));
}

TEST(RemovableVolumeList, AScanThatFinishesLateDoesNotBringBackAVolumeANewerScanNoLongerSaw) {
    ShownList<HeldQueue> list({removable("/media/a", "A"), removable("/media/b", "B")});
    ASSERT_EQ(list.background.blocks.size(), 1u);
    // The scan from the appearance is still held at index 0; the unmount adds a second one at
    // index 1. Nothing has run yet.
    list.workspace.unmount("/media/b");
    ASSERT_EQ(list.background.blocks.size(), 2u);

    list.volumes.set({removable("/media/a", "A")});
    list.background.run(1);  // the newer scan finishes first
    list.deliver();
    EXPECT_TRUE(list.shows("A"));
    // Puts B back so that the older scan really reports it. Its result must be dropped because a
    // scan requested later has already been applied, though this one finishes last.
    list.volumes.set({removable("/media/a", "A"), removable("/media/b", "B")});
    list.background.run(0);  // the older one, which still saw B
    list.deliver();
    EXPECT_FALSE(list.shows("B"));
    EXPECT_TRUE(list.shows("A"));
}

TEST(RemovableVolumeList, EjectAllSpinsEveryRowAndEachRowGoesOnlyWhenItsOwnEjectSucceeds) {
    ShownList<platform::ManualQueue> list({removable("/media/a", "A"), removable("/media/b", "B")});
    list.background.drain();
    list.deliver();
    // The workspace accepts the eject of A and refuses B, so one click on Eject All produces both
    // outcomes.
    list.workspace.setEjectRule([](const std::string& path) { return path == "/media/a"; });

    list.clickText("Eject All");
    EXPECT_EQ(list.spinners(), 2u) << "both rows spin";
    EXPECT_EQ(list.ejectSymbols().size(), 1u) << "only Eject All keeps its symbol";
    // A second click before anything has run. If the button were still enabled, the drain below
    // would record four requests instead of two.
    list.clickText("Eject All");
    list.background.drain();
    EXPECT_EQ(list.workspace.ejectRequests(), (std::vector<std::string>{"/media/a", "/media/b"}))
        << "Eject All is disabled while ejects are in flight";
    EXPECT_EQ(list.spinners(), 2u) << "the results wait for the main queue";

    list.deliver();
    EXPECT_FALSE(list.shows("A")) << "the ejected row goes at once";
    EXPECT_TRUE(list.shows("B")) << "the refused row stays";
    EXPECT_EQ(list.spinners(), 0u);
    EXPECT_FALSE(list.shows("Eject All"));

    // Searched again because the redraw replaced the tree. With one row left Eject All is hidden,
    // so the single symbol is the button of row B.
    const auto symbols = list.ejectSymbols();
    ASSERT_EQ(symbols.size(), 1u);
    list.click(symbols[0]);
    EXPECT_EQ(list.spinners(), 1u) << "the row's button is enabled again";
    list.background.drain();
    // A and B from Eject All, then B once more: a refused eject leaves its row ready for another
    // try.
    EXPECT_EQ(list.workspace.ejectRequests().size(), 3u);
}

TEST(RemovableVolumeList, ARowEjectsAloneAndIsDisabledWhileItsEjectRuns) {
    ShownList<platform::ManualQueue> list({removable("/media/a", "A"), removable("/media/b", "B")});
    list.background.drain();
    list.deliver();

    auto symbols = list.ejectSymbols();
    ASSERT_EQ(symbols.size(), 3u);
    // Index 0 is Eject All, 1 is row A and 2 is row B.
    const RenderNode* rowB = symbols[2];
    // The position is kept because the first click redraws the row with a spinner: the node is
    // then stale and the symbol can't be searched for. The second click goes to the same point
    // instead.
    const QPointF rowBAt = rowB->frame.center();
    list.click(rowB);
    EXPECT_EQ(list.spinners(), 1u);
    test::click(*list.live, rowBAt);
    list.clickText("Eject All");
    list.background.drain();
    EXPECT_EQ(list.workspace.ejectRequests(), (std::vector<std::string>{"/media/b"}))
        << "the spinning row and Eject All do nothing";
    list.deliver();
    EXPECT_FALSE(list.shows("B"));
    EXPECT_TRUE(list.shows("A"));
}

}  // namespace
}  // namespace velvane::dashboard
