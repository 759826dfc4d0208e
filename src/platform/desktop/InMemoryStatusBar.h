#pragma once

#include "platform/desktop/StatusItem.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velvane::platform {

// One picture of a status item as it was shown.
struct ShownStatusItem {
    double length = 0;            // points along the bar
    std::string imageName;        // empty: no image drawn
    bool imageIsTemplate = false;
    double alpha = 1;             // the button's alpha value
    QString text;                 // what the views over the button show, one text per line
    bool hasMenu = false;

    bool operator==(const ShownStatusItem&) const = default;
};

// A status bar in memory, for tests: each item records what it showed at each display.
class InMemoryStatusBar final : public StatusBar {
public:
    explicit InMemoryStatusBar(double thickness = 22) : thickness_(thickness) {}

    // Items made from now on have no button (a status bar that cannot give one).
    void setItemsHaveButtons(bool haveButtons) { itemsHaveButtons_ = haveButtons; }

    std::shared_ptr<StatusItem> statusItemWithLength(double length) override;
    double thickness() const override { return thickness_; }

    // What each item showed, one entry per display, for every item made so far.
    struct Record {
        std::weak_ptr<StatusItem> item;
        std::vector<ShownStatusItem> shown;
        // Where the desktop says the item is; none: it does not tell.
        std::optional<StatusItemPlacement> placement;
    };
    const std::vector<std::shared_ptr<Record>>& records() const { return records_; }
    // What the last item made showed, one entry per display.
    const std::vector<ShownStatusItem>& shown() const;

private:
    double thickness_;
    bool itemsHaveButtons_ = true;
    std::vector<std::shared_ptr<Record>> records_;
};

}  // namespace velvane::platform
