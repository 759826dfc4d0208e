/*
 * Keeps a history of what each status item displayed. An item gets a presenter that turns its
 * state into a snapshot and appends it to a record shared with the bar. Tests read the snapshots
 * through the bar, and the placement held in the record is what the presenter reports back.
 */
#include "platform/desktop/InMemoryStatusBar.h"

namespace velvane::platform {
namespace {

class RecordingPresenter final : public StatusItemPresenter {
public:
    explicit RecordingPresenter(std::shared_ptr<InMemoryStatusBar::Record> record)
        : record_(std::move(record)) {}

    void present(const StatusItem& item) override {
        ShownStatusItem shown;
        shown.length = item.resolvedLength();
        shown.hasMenu = item.menu() != nullptr;
        if (const StatusBarButton* button = item.button()) {
            const auto& image = button->image();
            if (image && button->imagePosition() != StatusBarButton::ImagePosition::noImage) {
                shown.imageName = image->name();
                shown.imageIsTemplate = image->isTemplate();
            }
            shown.alpha = button->alphaValue();
            shown.text = button->textContent();
        }
        record_->shown.push_back(std::move(shown));
    }

    std::optional<StatusItemPlacement> placement(const StatusItem& item) const override {
        (void)item;
        return record_->placement;
    }

private:
    std::shared_ptr<InMemoryStatusBar::Record> record_;
};

}  // namespace

std::shared_ptr<StatusItem> InMemoryStatusBar::statusItemWithLength(double length) {
    auto item = std::make_shared<StatusItem>(length, thickness_, itemsHaveButtons_);
    auto record = std::make_shared<Record>();
    // The item is given a presenter that holds this record, so a strong pointer back to the item
    // would close a cycle and keep both alive.
    record->item = item;
    item->setPresenter(std::make_unique<RecordingPresenter>(record));
    records_.push_back(std::move(record));
    return item;
}

const std::vector<ShownStatusItem>& InMemoryStatusBar::shown() const {
    // The result is a reference, so the empty case needs a vector that outlives the call.
    static const std::vector<ShownStatusItem> none;
    return records_.empty() ? none : records_.back()->shown;
}

}  // namespace velvane::platform
