/*
 * Drives the whole dashboard menu through showings, clicks and published snapshots, and checks
 * which section opens, what is drawn and what is stored. The Dashboard fixture holds the sampler,
 * preferences, manual queues and host; tests set values on the sampler, call turn() to let the
 * views react, then read the tree. Building and opening are separate steps because the section and
 * the status sentence are chosen when the popover is shown. Closing keeps the host, so state from
 * one showing carries into the next. Nodes belong to the current tree, so they are looked up again
 * after each change.
 */
#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GaugeInspection.h"
#include "dashboard/DashboardEnvironment.h"
#include "dashboard/MenuRootView.h"
#include "dashboard/StatusSentence.h"
#include "platform/Dispatch.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "support/LiveHost.h"
#include "ui/Symbols.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using Section = MenuRootView::SnapshotSection;
using Sentences = StatusSentenceTexts;

// The dashboard over a sampler whose published values the test sets itself (its queue never
// runs), with in-memory preferences and a manual queue for the views' deferred blocks and tasks.
struct Dashboard {
    // The order of the members matters: the sampler is built from the machine, queues, preferences
    // and notifications above it.
    platform::InMemoryMachine machine;
    platform::ManualQueue samplerQueue;
    platform::ManualQueue samplerMainQueue;
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    platform::InMemoryNotificationCenter notifications;
    std::shared_ptr<PerformanceSampler> sampler = PerformanceSampler::make(
        {machine.machine(), machine.clock, samplerQueue, samplerMainQueue, prefs, notifications});
    // Serves as the views' main queue. Its time moves when a test calls advance(), so waits of
    // seconds take no real time.
    platform::ManualQueue deferred;
    CPUHardwareInfo hardware{machine.sysctl};
    // Read through a function at each call, so a test can flip it midway. It is a plain flag and
    // notifies nobody; another change has to make the views read it.
    bool lowPowerMode = false;
    std::vector<std::string> calls;
    // Empty until build(). Declared last so that it is destroyed first, while the objects its
    // views point to still exist.
    std::optional<test::LiveHost> live;

    // Preferences are written before any view exists. Without a section the key stays absent,
    // which is a different case from an unknown string.
    explicit Dashboard(bool smartAutoExpand, std::optional<std::string> lastViewedPod = std::nullopt) {
        prefs.setIsSmartAutoExpandEnabled(smartAutoExpand);
        if (lastViewedPod) defaults.setString(MenuRootView::lastViewedPodKey, *lastViewedPod);
    }

    // The callbacks capture this and the environment holds addresses of members, so the fixture
    // must not move while the host is alive.
    View root(ColorScheme scheme = ColorScheme::light) {
        return View(MenuRootView{.sampler = sampler,
                                 .onTogglePin =
                                     [this] {
                                         // Built now, the view shows whether the flag has flipped yet.
                                         live->host.rebuild();
                                         calls.push_back("pin:" + pinSymbol());
                                     },
                                 .onOpenSettings = [this] { calls.push_back("settings"); },
                                 .onOpenInfo = [this] { calls.push_back("info"); }})
            .environment(preferencesKey, &prefs)
            .environment(cpuHardwareInfoKey, static_cast<const CPUHardwareInfo*>(&hardware))
            .environment(mainQueueKey, static_cast<platform::DispatchQueue*>(&deferred))
            .environment(lowPowerModeKey, std::function<bool()>([this] { return lowPowerMode; }))
            .environment(terminateApplicationKey, std::function<void()>([this] { calls.push_back("terminate"); }))
            .colorScheme(scheme);
    }

    // Builds the dashboard without showing it, as the controller does with the popover.
    void build(ColorScheme scheme = ColorScheme::light) {
        live.emplace(root(scheme), false);
        turn();
    }
    // Opens the popover: isUIVisible turns true as it is about to show, then it comes on screen.
    void open() {
        // Builds in light appearance if nothing was built yet; a test that wants dark must call
        // build() itself first.
        if (!live) build();
        sampler->isUIVisible.set(true);
        live->host.show();
        turn();
    }
    // Hides the host but keeps it, so the next open() is a later showing of the same view and not
    // a first one.
    void close() {
        sampler->isUIVisible.set(false);
        live->host.hide();
        turn();
    }
    // Settling can queue deferred blocks, and running those can change state that needs settling
    // again, hence several rounds and a last settle. Blocks with a delay stay waiting for
    // advance(), which the status line test relies on.
    void turn() {
        for (int i = 0; i < 3; ++i) {
            test::LiveHost::settle();
            deferred.drain();
        }
        test::LiveHost::settle();
    }

    const RenderTree& tree() const { return live->tree(); }
    std::optional<std::string> stored() const { return defaults.stringForKey(MenuRootView::lastViewedPodKey); }

    // The title of the tile drawn active (its border 1.5 points wide), or "" when none is.
    QString activeTile() const {
        // The active tile is told by its border, and its name by which title has its centre inside
        // that border. A border around no known title gives "?", so that a failure does not look
        // like "no tile is active".
        const RenderNode* border = inspect::shapeNode(tree(), "RoundedRectangle", [](const ShapeDrawing& s) {
            return s.stroke.kind != Paint::Kind::none && s.strokeStyle.lineWidth == 1.5;
        });
        if (!border) return "";
        for (const char* title : {"CPU", "RAM", "Disk", "Impact"}) {
            const RenderNode* text = tree().findText(title);
            if (text && border->frame.contains(text->frame.center())) return title;
        }
        return "?";
    }
    // The title itself may not take the tap, so this climbs from the text to the nearest node that
    // does, and gives null if there is none.
    const RenderNode* tile(const char* title) const {
        const RenderNode* text = tree().findText(title);
        for (const RenderNode* n = text; n; n = tree().parentOf(*n))
            if (n->onTap) return n;
        return nullptr;
    }
    void clickTile(const char* title) {
        const auto tap = tile(title)->onTap;  // the tree it lives in is replaced as it runs
        tap();
        turn();
        // Moves on to time 1.0 so that the checks see the tree after the opening or closing
        // movement.
        live->at(1.0);
    }
    // The expanded panel's background, with the shadow it casts.
    const RenderNode* panelShadow() const {
        // The panel has no name in the tree, so it is recognised by radius 6 and offset (0, 2).
        // This works in dark appearance too, where the shadow is kept with an alpha of 0.
        const auto found = tree().findAll([](const RenderNode& n) {
            return n.shadow && n.shadow->radius == 6 && n.shadow->offset == QPointF(0, 2);
        });
        return found.empty() ? nullptr : found.front();
    }
    // The root's own dividers: those outside the expanded panel, which may have dividers of its own.
    int dividers() const {
        // Without an expanded panel every divider counts; with one, those whose centre lies inside
        // its frame are left out.
        const RenderNode* panel = panelShadow();
        int count = 0;
        for (const RenderNode* divider : tree().findAll("Divider"))
            if (!panel || !panel->frame.contains(divider->frame.center())) ++count;
        return count;
    }
    // The pin button's symbol, told by the glyph and the lean the symbol table gives it.
    std::string pinSymbol() const {
        for (const char* symbol : {"pin", "pin.fill"}) {
            // Both names must be in the symbol table, as the result is used directly. Rotation is
            // compared as well as the codepoint, so symbols that share a glyph and differ in lean
            // are still told apart.
            const SymbolGlyph glyph = *symbolGlyph(symbol);
            const auto found = tree().findAll([&](const RenderNode& n) {
                return n.image() && n.image()->symbolGlyph == glyph.codepoint &&
                       n.image()->symbolRotationDegrees == glyph.rotationDegrees;
            });
            if (!found.empty()) return symbol;
        }
        return "";
    }
    // Tries the known sentences in turn and returns the one found in the tree, or "" if none is
    // drawn.
    QString statusLine() const {
        for (const char* s : {Sentences::initializing, Sentences::thermalCritical, Sentences::thermalSerious,
                              Sentences::batteryLow, Sentences::memoryCritical, Sentences::resourceSaturation,
                              Sentences::processorCritical, Sentences::lowPowerMode, Sentences::optimal})
            if (tree().findText(QString::fromUtf8(s))) return QString::fromUtf8(s);
        return "";
    }
};

// A full battery keeps the low battery sentence out of tests that expect another one.
SystemSnapshot calm() {
    SystemSnapshot s;
    s.batteryPercentage = 100;
    return s;
}
// Changes one field of the calm snapshot per section, so a suggestion has a single cause. The
// battery section is suggested through heat, not through the charge.
SystemSnapshot suggesting(Section section) {
    SystemSnapshot s = calm();
    switch (section) {
        case Section::cpu: s.cpuState = ComponentState::critical; break;
        case Section::memory: s.memoryPressure = 2; break;
        case Section::storage: s.isStorageCritical = true; break;
        case Section::battery: s.thermalLevel = ThermalLevel::critical; break;
    }
    return s;
}

TEST(SnapshotSection, StoredStringsMapExactly) {
    EXPECT_EQ(MenuRootView::section("cpu"), Section::cpu);
    EXPECT_EQ(MenuRootView::section("memory"), Section::memory);
    EXPECT_EQ(MenuRootView::section("storage"), Section::storage);
    EXPECT_EQ(MenuRootView::section("battery"), Section::battery);
    // Near misses: wrong case, an unknown name, the empty string and a trailing space. Matching
    // neither trims nor folds case.
    for (const char* other : {"CPU", "gpu", "", "memory "}) EXPECT_EQ(MenuRootView::section(other), std::nullopt) << other;
    for (Section s : {Section::cpu, Section::memory, Section::storage, Section::battery})
        EXPECT_EQ(MenuRootView::section(MenuRootView::storedValue(s)), s);
}

TEST(MenuRootView, SectionChosenOnTheFirstShowing) {
    struct Case {
        const char* what;
        bool smart;
        std::optional<std::string> stored;
        std::optional<SystemSnapshot> snapshot;
        const char* tile;
    };
    // With the smart setting on, a suggestion comes first, then a valid stored section, then cpu.
    // Without a snapshot even a valid stored section is passed over. With the setting off, the
    // first showing ignores both the suggestion and the key.
    const std::vector<Case> cases = {
        {"smart, a suggestion wins over the stored section", true, "cpu", suggesting(Section::storage), "Disk"},
        {"smart, heat is under battery", true, "memory", suggesting(Section::battery), "Impact"},
        {"smart, no suggestion: the stored section", true, "storage", calm(), "Disk"},
        {"smart, no suggestion, nothing stored: cpu", true, std::nullopt, calm(), "CPU"},
        {"smart, a stored string that is no section: cpu", true, "gpu", calm(), "CPU"},
        {"smart, before the first snapshot: cpu", true, "memory", std::nullopt, "CPU"},
        {"not smart: cpu the first time, whatever is stored", false, "battery", suggesting(Section::memory), "CPU"},
    };
    for (const Case& c : cases) {
        Dashboard d(c.smart, c.stored);
        d.build();
        // Set after building and before opening, so a choice made too early, at build time, would
        // miss the snapshot and fail.
        d.sampler->snapshot.set(c.snapshot);
        d.open();
        EXPECT_EQ(d.activeTile(), c.tile) << c.what;
        EXPECT_EQ(d.stored(), c.stored) << c.what << ": choosing writes nothing";
    }
}

TEST(MenuRootView, WithoutSmartAutoExpandLaterShowingsOpenTheStoredSection) {
    Dashboard d(false, "memory");
    d.open();
    // One showing brings two signals, the appearance and the visibility flag. If both made a
    // choice, the second would count as a later showing and open RAM here.
    EXPECT_EQ(d.activeTile(), "CPU") << "the appearance and the visibility change of one showing choose once";
    d.close();
    d.open();
    EXPECT_EQ(d.activeTile(), "RAM");
    // Written while the popover is open, so the key must be read again at the next showing; a
    // string that names no section falls back to cpu.
    d.defaults.setString(MenuRootView::lastViewedPodKey, "nonsense");
    d.close();
    d.open();
    EXPECT_EQ(d.activeTile(), "CPU");
}

TEST(MenuRootView, SmartChoiceFollowsTheSnapshotAtEachShowing) {
    Dashboard d(true, "battery");
    d.sampler->snapshot.set(suggesting(Section::memory));
    d.open();
    EXPECT_EQ(d.activeTile(), "RAM");
    d.close();
    // With the suggestion gone, the second showing falls back to the stored battery section, whose
    // tile is titled Impact.
    d.sampler->snapshot.set(calm());
    d.open();
    EXPECT_EQ(d.activeTile(), "Impact");
}

TEST(MenuRootView, TilesToggleAndSwitchSectionsAndOnlyATileOpeningWritesTheKey) {
    Dashboard d(false);
    d.sampler->snapshot.set(calm());
    d.open();
    ASSERT_EQ(d.activeTile(), "CPU");
    EXPECT_EQ(d.dividers(), 2) << "under the header, and under the detail panel";
    ASSERT_NE(d.panelShadow(), nullptr);

    // Clicking the active tile closes its section. The count of dividers stays at 2, so the
    // positions below prove that the second one now sits between the tiles and Quit.
    d.clickTile("CPU");
    EXPECT_EQ(d.activeTile(), "");
    EXPECT_EQ(d.panelShadow(), nullptr) << "no expanded panel";
    EXPECT_EQ(d.stored(), std::nullopt) << "closing leaves the key alone";
    EXPECT_EQ(d.dividers(), 2) << "a divider directly above the Quit row";
    const RenderNode* quit = d.tree().findText("Quit");
    const auto dividers = d.tree().findAll("Divider");
    EXPECT_LT(dividers.back()->frame.bottom(), quit->frame.top());
    EXPECT_GT(dividers.back()->frame.bottom(), d.tile("CPU")->frame.bottom());

    d.clickTile("RAM");
    EXPECT_EQ(d.activeTile(), "RAM");
    EXPECT_EQ(d.stored(), "memory");
    // Switches straight from one open section to another, which must write the key just as opening
    // from closed does.
    d.clickTile("Impact");
    EXPECT_EQ(d.activeTile(), "Impact");
    EXPECT_EQ(d.stored(), "battery");
}

TEST(MenuRootView, StorageWithoutVolumesShowsThePanelButNoDetailOrDivider) {
    Dashboard d(false, "storage");
    // The first showing opens cpu despite the stored value, so the Disk tile has to be clicked.
    d.open();
    d.clickTile("Disk");
    EXPECT_EQ(d.activeTile(), "Disk");
    EXPECT_NE(d.panelShadow(), nullptr) << "before the first snapshot the panel shows empty";
    // The divider under the header remains; the second one belongs to the detail panel and appears
    // once there is a volume to list.
    EXPECT_EQ(d.dividers(), 1);
    d.sampler->snapshot.set(calm());
    d.turn();
    EXPECT_EQ(d.dividers(), 1) << "a snapshot with no volumes";
    SystemSnapshot withVolume = calm();
    withVolume.volumes.push_back(DiskSnapshot{.name = "root", .usedGB = 10, .totalGB = 100, .isBootVolume = true});
    d.sampler->snapshot.set(withVolume);
    d.turn();
    EXPECT_EQ(d.dividers(), 2);
}

TEST(MenuRootView, TheMemoryAndBatterySectionsShowTheirPanelsWhenTheyHaveTheirData) {
    Dashboard d(false);
    d.open();
    d.clickTile("RAM");
    EXPECT_TRUE(d.live->shows(QStringLiteral("Memory status unavailable."))) << "the memory panel needs no snapshot";
    EXPECT_FALSE(d.live->shows(QStringLiteral("Cached Files"))) << "its detail list does";
    d.sampler->snapshot.set(calm());
    d.turn();
    EXPECT_TRUE(d.live->shows(QStringLiteral("Cached Files")));

    d.clickTile("Impact");
    EXPECT_FALSE(d.live->shows(QStringLiteral("Battery Level"))) << "a machine without a battery";
    EXPECT_FALSE(d.live->shows(QStringLiteral("Battery Health")));
    EXPECT_NE(d.panelShadow(), nullptr) << "the panel container shows empty";
    SystemSnapshot laptop = calm();
    laptop.hasBattery = true;
    // Set before the snapshot, because publishing the snapshot is what makes the views update and
    // read the flag.
    d.lowPowerMode = true;
    d.sampler->snapshot.set(laptop);
    d.turn();
    EXPECT_TRUE(d.live->shows(QStringLiteral("Battery Level")));
    EXPECT_TRUE(d.live->shows(QStringLiteral("Battery Health")));
    EXPECT_TRUE(d.live->shows(QStringLiteral("Energy mode: Low Power"))) << "the root's Low Power Mode reaches the panel";
}

TEST(MenuRootView, ThePanelCastsAShadowOnlyInLightAppearance) {
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Dashboard d(false);
        // Must come before open(), which would otherwise build the light version. In dark
        // appearance the shadow node is still expected, with an alpha of 0.
        d.build(scheme);
        d.open();
        ASSERT_NE(d.panelShadow(), nullptr);
        EXPECT_NEAR(d.panelShadow()->shadow->color.alphaF(), scheme == ColorScheme::dark ? 0 : 0.08, 1e-3);
        EXPECT_EQ(d.panelShadow()->shadow->color.rgb(), QColor(Qt::black).rgb());
    }
}

TEST(MenuRootView, FadesAndSlidesInOnceAndStaysFiveHundredTwentyWide) {
    Dashboard d(false);
    d.build();
    // A function rather than a stored node, since the tree may be replaced between the checks.
    const auto fade = [&] { return d.tree().findAll("opacity").front(); };
    EXPECT_EQ(d.tree().size().width(), 520);
    d.open();
    EXPECT_LT(d.tree().effectiveOpacity(*fade()), 1) << "fading in";
    // Partway through, the opacity must have left 0; by 0.2 the fade has to be complete and the
    // slide back at offset (0, 0).
    d.live->at(0.09);
    EXPECT_GT(d.tree().effectiveOpacity(*fade()), 0);
    d.live->at(0.2);
    EXPECT_EQ(d.tree().effectiveOpacity(*fade()), 1);
    EXPECT_EQ(d.tree().findAll("offset").front()->offset, QPointF(0, 0));
    SystemSnapshot s = calm();
    s.volumes.push_back(DiskSnapshot{.name = "a very long volume name that might widen the dashboard", .isBootVolume = true});
    d.sampler->snapshot.set(s);
    d.clickTile("Disk");
    EXPECT_EQ(d.tree().size().width(), 520);
}

TEST(MenuRootView, HeaderButtonsCallTheirCallbacksAndThePinFlipsItsSymbolFirst) {
    Dashboard d(false);
    d.open();
    // The handler is copied first because running it can replace the node that owns it. A failed
    // ASSERT_NE leaves just this lambda, not the test.
    auto press = [&](const RenderNode* button) {
        ASSERT_NE(button, nullptr);
        const auto tap = button->onTap;
        tap();
        d.turn();
    };
    const auto buttons = [&] {
        // The height of 20 points separates the header buttons from the other nodes that take
        // taps.
        return d.tree().findAll([](const RenderNode& n) { return n.onTap && n.frame.height() == 20; });
    };
    ASSERT_EQ(buttons().size(), 3u) << "pin, settings, information";
    // The first press logs pin.fill and the second pin, because the callback reads the symbol
    // after the flag has flipped.
    press(buttons()[0]);
    press(buttons()[0]);
    press(buttons()[1]);
    press(buttons()[2]);
    EXPECT_EQ(d.calls, (std::vector<std::string>{"pin:pin.fill", "pin:pin", "settings", "info"}));
    EXPECT_EQ(d.pinSymbol(), "pin");
}

TEST(MenuRootView, QuitAsksTheApplicationToEndAndHighlightsUnderThePointer) {
    Dashboard d(false);
    d.open();
    const RenderNode* quit = d.tree().findText("Quit");
    const RenderNode* row = quit;
    while (row && !row->onHover) row = d.tree().parentOf(*row);
    ASSERT_NE(row, nullptr);
    const auto hover = row->onHover;
    // The time is not moved on after this, so the highlight has to be there in full without any
    // animation.
    hover(true);
    d.turn();
    const RenderNode* highlight = inspect::shapeNode(d.tree(), "RoundedRectangle", [](const ShapeDrawing& s) {
        return s.fill.kind == Paint::Kind::color && s.fill.color == Color::accent.resolve(ColorScheme::light);
    });
    ASSERT_NE(highlight, nullptr) << "at once, without animation";
    EXPECT_EQ(d.tree().findText("Quit")->text()->foreground.color, QColor(Qt::white));
    // U+2318 is the Command key sign, so the row shows its shortcut.
    EXPECT_NE(d.tree().findText(QString::fromUtf8("\u2318Q")), nullptr);

    // Looked up afresh, since the hover has updated the tree. The handler that takes the tap may
    // sit on a different ancestor than the one that takes the hover.
    const RenderNode* button = d.tree().findText("Quit");
    while (button && !button->onTap) button = d.tree().parentOf(*button);
    ASSERT_NE(button, nullptr);
    const auto tap = button->onTap;
    tap();
    EXPECT_EQ(d.calls, std::vector<std::string>{"terminate"});
}

TEST(MenuRootView, StatusLineAdoptsAtOnceOnShowingAndDebouncesWhileShown) {
    Dashboard d(false);
    d.build();
    EXPECT_EQ(d.statusLine(), Sentences::initializing);
    d.sampler->snapshot.set(calm());
    d.open();
    EXPECT_EQ(d.statusLine(), Sentences::optimal) << "the current sentence at once on appearance";

    // The turn after the change lets the view notice it and start its wait. At 2.9 s the old
    // sentence must still stand, and the last 0.1 s completes the 3 s.
    d.sampler->systemState.set(ComponentState::critical);
    d.turn();
    d.deferred.advance(2.9);
    d.turn();
    EXPECT_EQ(d.statusLine(), Sentences::optimal);
    d.deferred.advance(0.1);
    d.turn();
    EXPECT_EQ(d.statusLine(), Sentences::processorCritical) << "after holding for 3 s";

    // A to B and back within 3 s: A throughout.
    d.sampler->systemState.set(ComponentState::normal);
    d.turn();
    d.deferred.advance(1);
    d.sampler->systemState.set(ComponentState::critical);
    d.turn();
    // Five seconds is well past the wait, so a change to the normal sentence left pending from
    // before would show up here.
    d.deferred.advance(5);
    d.turn();
    EXPECT_EQ(d.statusLine(), Sentences::processorCritical);

    // Hidden, the sentence changes; reopening shows the current one without waiting.
    d.close();
    d.sampler->systemState.set(ComponentState::normal);
    d.lowPowerMode = true;
    d.turn();
    d.open();
    // No advance() comes before this check, so the sentence must have been taken over on opening
    // and not after a wait.
    EXPECT_EQ(d.statusLine(), Sentences::lowPowerMode);
}

}  // namespace
}  // namespace velvane::dashboard
