#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/UI.h"
#include "telemetry/PerformanceSampler.h"
#include "telemetry/SmartPodManager.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The dashboard popover's content: the header with the pin, settings and information buttons,
// the status sentence, the four summary tiles, the open section's panels and the Quit row. It
// opens a section each time it is shown (the suggested one with smart auto-expand, else the one
// the user opened last) and remembers the section a tile opens under "lastViewedPod". The
// preferences come from the environment (preferencesKey). Main thread.
struct MenuRootView {
    static constexpr const char* kind = "MenuRootView";

    enum class SnapshotSection { cpu, memory, storage, battery };

    std::shared_ptr<PerformanceSampler> sampler;
    SmartPodManager smartManager;
    std::function<void()> onTogglePin;
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenInfo;

    static constexpr std::string_view lastViewedPodKey = "lastViewedPod";
    static constexpr std::string_view lastViewedPodDefault = "cpu";

    // The string a section is stored and suggested as, and back (exact, case-sensitive).
    static const char* storedValue(SnapshotSection section);
    static std::optional<SnapshotSection> section(std::string_view storedValue);

    ui::View body(ui::ComponentContext& context) const;

private:
    struct Scope;
    ui::View headerRow(const Scope& scope) const;
    ui::View statusTextView(const Scope& scope) const;
    ui::View expandedPanel(const Scope& scope) const;
    ui::View expandedView(const Scope& scope, SnapshotSection section) const;
    ui::View detailPanel(const Scope& scope, SnapshotSection section) const;
    ui::View detailListView(const Scope& scope, SnapshotSection section) const;
    ui::View quitFooter(const Scope& scope) const;
};

// The texts of the dashboard root.
struct MenuRootTexts {
    static constexpr const char* title = "Velvane";
    static constexpr const char* quit = "Quit";
    static constexpr const char* quitShortcut = "\u2318Q";
    static constexpr const char* pinSymbol = "pin";
    static constexpr const char* pinnedSymbol = "pin.fill";
    static constexpr const char* settingsSymbol = "gearshape";
    static constexpr const char* infoSymbol = "info.circle";
};

}  // namespace velvane::dashboard
