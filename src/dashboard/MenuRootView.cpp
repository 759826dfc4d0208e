/*
 * Builds the dashboard's root from the sampler's latest values and wires up the events that change
 * it. A run of the body observes its sources, gathers the view state in a Scope and passes that to
 * the builders of the header, status text, panels and footer. Handlers keep a copy of the Scope or
 * of single members, and what they set is read by the next build. Opening a section goes through
 * expandedSection, which both the panel and the detail list below it follow.
 */
#include "dashboard/MenuRootView.h"

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/SectionPanels.h"
#include "dashboard/StatusSentence.h"
#include "dashboard/SummaryTiles.h"
#include "ui/UI.h"
#include "platform/desktop/ColorSchemePortal.h"

namespace velvane::dashboard {

using namespace ui;
using Section = MenuRootView::SnapshotSection;
using T = MenuRootTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// What one build of the root works with: its view-local state, the sampler's published values,
// the preferences and the hooks that change the state.
struct MenuRootView::Scope {
    // Empty when all sections are closed; holding one value means at most one section is open.
    State<std::optional<Section>> expandedSection;
    State<bool> isPinned;
    State<bool> hasAppeared;
    // Read and set only while smart auto-expand is off, so showings with it on do not use up the
    // first-time choice.
    State<bool> hasOpenedBefore;
    State<QString> stableStatusText;
    // The pending debounce and whether this showing has chosen its section: changing them draws
    // nothing, so they sit behind pointers that stay the same.
    std::shared_ptr<TaskHandle> debounceTask;
    std::shared_ptr<bool> hasChosenThisShowing;
    State<bool> quitHover;

    std::shared_ptr<PerformanceSampler> sampler;
    // Not owned; the store must outlive the handlers that copy this Scope.
    PreferencesStore* prefs;
    std::function<bool()> isLowPowerModeEnabled;
    std::function<void()> terminate;
    ColorScheme colorScheme;
    platform::DispatchQueue* mainQueue;

    QString statusSentence() const {
        // Computed anew at each call from the current values, so a handler that runs long after
        // its build still gets the present sentence.
        return dashboard::statusSentence(sampler->snapshot.value(), sampler->systemState.value(), isLowPowerModeEnabled);
    }

    std::optional<Section> storedSection() const {
        const auto stored = prefs->userDefaults().stringForKey(lastViewedPodKey);
        // Without a stored value the default is looked up; a stored string that names no section
        // gives nullopt, and the callers then fall back to CPU.
        return section(stored.value_or(std::string(lastViewedPodDefault)));
    }

    // Opens a section without animation: the suggested one with smart auto-expand, else the
    // stored one; CPU the first time without smart auto-expand, before any snapshot with it, and
    // when nothing maps to a section.
    void selectInitialSection() const {
        Section chosen = Section::cpu;
        if (prefs->isSmartAutoExpandEnabled()) {
            // Without a snapshot there is nothing to base a suggestion on, and the stored section
            // is not consulted either.
            if (const auto& snapshot = sampler->snapshot.value()) {
                const auto suggested = SmartPodManager::suggestedPod(*snapshot);
                const auto suggestedSection = suggested ? section(*suggested) : std::nullopt;
                // Tried in order: suggestion, stored section, CPU. A suggestion that maps to no
                // section, with "battery" stored, opens battery.
                chosen = suggestedSection.value_or(storedSection().value_or(Section::cpu));
            }
        } else if (!hasOpenedBefore.get()) {
            // Leaves CPU chosen this once, even if a section is stored; the next showing takes the
            // branch below.
            hasOpenedBefore.set(true);
        } else {
            chosen = storedSection().value_or(Section::cpu);
        }
        withTransaction(Transaction::disabled(), [&] { expandedSection.set(chosen); });
    }

    // The appearance and a turn of isUIVisible to true can both come with one showing; the
    // section is chosen once per showing, so the first showing opens the first choice.
    void chooseOncePerShowing() const {
        // The flag is set before the choice is made, so whichever of the two triggers comes second
        // returns here and cannot override a section the user has opened since.
        if (*hasChosenThisShowing) return;
        *hasChosenThisShowing = true;
        selectInitialSection();
    }

    void handleAppear() const {
        chooseOncePerShowing();
        hasAppeared.set(true);
        // Written directly instead of through the debounce, so the panel opens with a current
        // sentence.
        stableStatusText.set(statusSentence());
    }

    void handleVisibilityChange(bool isVisible) const {
        // Hiding only clears the flag for the next showing; the open section itself stays as it is
        // until then.
        if (!isVisible) {
            *hasChosenThisShowing = false;
            return;
        }
        chooseOncePerShowing();
        stableStatusText.set(statusSentence());
    }

    void toggleSection(Section section) const {
        withAnimation(Animation::easeOut(0.25), [&] {
            // Closing returns before the preference is written. Opening memory and closing it
            // again leaves "memory" stored, so the next showing can bring it back.
            if (expandedSection.get() == section) {
                expandedSection.set(std::nullopt);
                return;
            }
            expandedSection.set(section);
            prefs->userDefaults().setString(lastViewedPodKey, storedValue(section));
        });
    }

    PodControl pod(Section section) const {
        // The action copies the Scope, because the Scope is a local of body() and is gone by the
        // time of a click.
        return {expandedSection.get() == section, [scope = *this, section] { scope.toggleSection(section); }};
    }
};

// These strings are written to the user defaults and read back by section(), so changing one makes
// choices stored under the old string unreadable.
const char* MenuRootView::storedValue(Section section) {
    switch (section) {
        case Section::cpu: return "cpu";
        case Section::memory: return "memory";
        case Section::storage: return "storage";
        case Section::battery: return "battery";
    }
    return "cpu";
}

std::optional<Section> MenuRootView::section(std::string_view value) {
    // Inverts storedValue() by comparing against its result for each listed section, which keeps
    // the strings in one place. A new section must be added to this list too, or its stored value
    // reads back as nullopt. The match is exact, so "CPU" finds nothing.
    for (Section s : {Section::cpu, Section::memory, Section::storage, Section::battery})
        if (value == storedValue(s)) return s;
    return std::nullopt;
}

View MenuRootView::body(ComponentContext& context) const {
    // The body reads the snapshot, history and visibility from the sampler, so it has to observe
    // it to be built again when they change.
    context.observe(*sampler);
    PreferencesStore& prefs = preferencesIn(context.environment());
    context.observe(prefs.userDefaults());
    // Adapts a Qt signal to the observer's pair of callbacks; the shared pointer returned stands
    // for the subscription.
    context.observe(&platform::ColorSchemePortal::shared(), [](std::function<void()> willChange, std::function<void()> didChange) {
        auto connection = QObject::connect(&platform::ColorSchemePortal::shared(), &platform::ColorSchemePortal::changed,
                                           [willChange, didChange] {
                                               // The signal is a single event, so both callbacks
                                               // run back to back from it.
                                               willChange();
                                               didChange();
                                           });
        // Holds no object, only the deleter: a shared_ptr runs it even for a null pointer, so
        // dropping the last copy disconnects the signal.
        return std::shared_ptr<void>(nullptr, [connection](void*) { QObject::disconnect(connection); });
    });

    // The two make_shared calls run at each build, but the state keeps the pointer from the first
    // one. Handlers of different builds therefore share one debounce handle and one flag.
    const Scope scope{
        .expandedSection = context.state(std::optional<Section>()),
        .isPinned = context.state(false),
        .hasAppeared = context.state(false),
        .hasOpenedBefore = context.state(false),
        .stableStatusText = context.state(QString()),
        .debounceTask = context.state(std::make_shared<TaskHandle>()).get(),
        .hasChosenThisShowing = context.state(std::make_shared<bool>(false)).get(),
        .quitHover = context.state(false),
        .sampler = sampler,
        .prefs = &prefs,
        .isLowPowerModeEnabled = lowPowerModeIn(context.environment()),
        .terminate = terminateApplicationIn(context.environment()),
        .colorScheme = context.environment().colorScheme,
        .mainQueue = &context.mainQueue(),
    };
    const std::optional<Section> open = scope.expandedSection.get();
    const auto& snapshot = sampler->snapshot.value();

    // Order here is order on screen, from top to bottom; the detail list and the footer are
    // appended below.
    std::vector<View> content = {
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 6}, {headerRow(scope)}),
        Divider(),
        statusTextView(scope),
        podsRow(snapshot, scope.pod(Section::cpu), scope.pod(Section::memory), scope.pod(Section::storage),
                scope.pod(Section::battery)),
        expandedPanel(scope),
    };
    if (open) {
        // Storage without a snapshot or with no volumes has nothing to list, so both the detail
        // list and the divider after it are left out.
        const bool storageWithoutVolumes = *open == Section::storage && (!snapshot || snapshot->volumes.empty());
        if (!storageWithoutVolumes) {
            content.push_back(detailPanel(scope, *open).transition(Transition::opacity().combined(Transition::move(Edge::top))));
            content.push_back(Divider());
        }
    } else {
        content.push_back(Divider());
    }
    content.push_back(quitFooter(scope));

    // False in the first build, which is drawn transparent and 6 points higher; handleAppear()
    // then sets it and the content fades and slides into place. Nothing sets it back, so later
    // showings with the same state skip this entrance.
    const bool appeared = scope.hasAppeared.get();
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 12}, content)
        .opacity(appeared ? 1 : 0)
        .offset(0, appeared ? 0 : -6)
        .animation(Animation::easeOut(0.18), appeared)
        .padding(12)
        .frame({.width = 520, .alignment = Alignment::center})
        .onAppear([scope] { scope.handleAppear(); })
        .onChange(sampler->isUIVisible.value(),
                  [scope](const bool&, const bool& visible) { scope.handleVisibilityChange(visible); })
        .onChange(scope.statusSentence(), [scope](const QString&, const QString& sentence) {
            // Runs only when the sentence differs from the one of the previous build. The shared
            // handle lets a newer sentence reach the debounce an earlier one left pending, and the
            // callback captures just the one state it writes.
            scheduleStatusDebounce(
                *scope.debounceTask, sentence, [stable = scope.stableStatusText](const QString& s) { stable.set(s); },
                *scope.mainQueue);
        });
}

View MenuRootView::headerRow(const Scope& scope) const {
    auto headerButton = [](const char* symbol, std::function<void()> action) {
        return Button(Image::system(text(symbol)).font(Font::system(15, Weight::semibold)).frame(20, 20), std::move(action))
            .buttonStyle(ButtonStyle::plain);
    };
    // Picks the symbol for this build only; the action reads the state again at the click, so it
    // flips the current value.
    const bool pinned = scope.isPinned.get();
    return HStack({.alignment = VerticalAlignment::center},
                  {
                      HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                             {Text(text(T::title)).font(Font::headline)}),
                      Spacer(),
                      headerButton(pinned ? T::pinnedSymbol : T::pinSymbol,
                                   [isPinned = scope.isPinned, onTogglePin = onTogglePin] {
                                       isPinned.set(!isPinned.get());
                                       // Called after the flip, and optional like the other header
                                       // callbacks: an empty one makes the button do nothing
                                       // further.
                                       if (onTogglePin) onTogglePin();
                                   }),
                      headerButton(T::settingsSymbol, [f = onOpenSettings] { if (f) f(); }),
                      headerButton(T::infoSymbol, [f = onOpenInfo] { if (f) f(); }),
                  });
}

View MenuRootView::statusTextView(const Scope& scope) const {
    const QString stable = scope.stableStatusText.get();
    // The stable text is empty until the first appearance has been handled; the live sentence
    // fills in, so the row is not blank in that build.
    return Text(stable.isEmpty() ? scope.statusSentence() : stable)
        .font(Font::system(12))
        .foregroundStyle(ShapeStyle::primary)
        .fixedSize(false, true)
        .lineSpacing(1.5)
        .lineLimit(std::nullopt)
        .layoutPriority(1)
        .padding(Edges::vertical, 4);
}

View MenuRootView::expandedPanel(const Scope& scope) const {
    const auto open = scope.expandedSection.get();
    // With no section open the panel gives an empty view, so neither its background nor its
    // padding is drawn.
    if (!open) return EmptyView();
    // Dark panels cast no shadow.
    const double shadowOpacity = scope.colorScheme == ColorScheme::dark ? 0 : 0.08;
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 8}, {expandedView(scope, *open)})
        .padding(12)
        .background(RoundedRectangle(10, CornerStyle::continuous)
                        .fill(Color::controlBackground.opacity(0.4))
                        .shadow(Color::black.opacity(shadowOpacity), 6, 0, 2))
        .transition(Transition::opacity());
}

View MenuRootView::expandedView(const Scope& scope, Section section) const {
    const auto& snapshot = scope.sampler->snapshot.value();
    switch (section) {
        // CPU and memory panels take the optional snapshot and are built even before the first
        // one. The storage and battery panels take a snapshot by reference, so it must be checked
        // before it is dereferenced.
        case Section::cpu: return cpuExpandedPanel(snapshot, scope.sampler->cpuHistory.value());
        case Section::memory: return memoryExpandedPanel(snapshot);
        case Section::storage: return snapshot ? storageExpandedPanel(*snapshot) : EmptyView();
        case Section::battery: return snapshot && snapshot->hasBattery ? batteryExpandedPanel(*snapshot) : EmptyView();
    }
    return EmptyView();
}

View MenuRootView::detailPanel(const Scope& scope, Section section) const {
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 8}, {detailListView(scope, section)})
        .padding(Edges(Edge::top), 8)
        .padding(Edges::horizontal, 12)
        .transition(Transition::opacity());
}

View MenuRootView::detailListView(const Scope& scope, Section section) const {
    const auto& snapshot = scope.sampler->snapshot.value();
    switch (section) {
        // Gets the sampler itself, not values from the snapshot, so this list can be built before
        // any snapshot exists.
        case Section::cpu: return cpuDetailListPanel(scope.sampler);
        case Section::memory:
            return snapshot ? memoryDetailListPanel(snapshot->cachedFilesGB, snapshot->swapReadMBps, snapshot->swapWriteMBps)
                            : EmptyView();
        case Section::storage: return storageDetailListPanel();
        // The order of the test matters: hasBattery may be read only once the snapshot is known to
        // be there.
        case Section::battery: return snapshot && snapshot->hasBattery ? batteryDetailListPanel(*snapshot) : EmptyView();
    }
    return EmptyView();
}

View MenuRootView::quitFooter(const Scope& scope) const {
    const bool hover = scope.quitHover.get();
    // The Spacer pushes the shortcut to the far edge, and the content shape comes last so that it
    // covers the full padded row, gap included, and not just the two texts.
    const View label = HStack({.alignment = VerticalAlignment::center},
                              {Text(text(T::quit)), Spacer(), Text(text(T::quitShortcut)).foregroundStyle(ShapeStyle::secondary)})
                           .font(Font::system(13))
                           .padding(Edges::horizontal, 12)
                           .frame({.height = 24})
                           .frame({.maxWidth = infinity})
                           .contentShape(Rectangle());
    return Button(label, [terminate = scope.terminate] { terminate(); })
        .buttonStyle(ButtonStyle::plain)
        .background(RoundedRectangle(6, CornerStyle::continuous).fill(hover ? Color::accent : Color::clear))
        .foregroundColor(hover ? Color::white : Color::primary)
        .onHover([quitHover = scope.quitHover](bool inside) {
            // Animation is disabled for this change, so the highlight follows the pointer at once.
            withTransaction(Transaction::disabled(), [&] { quitHover.set(inside); });
        });
}

}  // namespace velvane::dashboard
