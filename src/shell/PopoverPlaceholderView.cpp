/*
 * Lays out a title with its padding applied first and the fixed-width frame around it.
 */
#include "shell/PopoverPlaceholderView.h"

namespace velvane {

ui::View popoverPlaceholder(const QString& title, double width) {
    return ui::Text(title).padding(12).frame({.width = width, .alignment = ui::Alignment::leading});
}

}  // namespace velvane
