#pragma once

#include <QString>

#include "ui/UI.h"

namespace velvane {

// The information panel: the application's icon, name and tagline, what it does, how it treats
// your data, its version and a link to send feedback. It keeps nothing and changes nothing.
struct InfoPopoverView {
    static constexpr const char* kind = "InfoPopoverView";

    // Who the © line names, and where feedback goes.
    static constexpr const char* copyrightHolder = "The Velvane developers";
    static constexpr const char* feedbackAddress = "feedback@velvane.app";

    ui::View body() const;
    static ui::View infoRow(const QString& icon, const QString& title, const QString& text);
    // The application's version, "1.0" when it has none.
    static QString appVersionString();
    static QString copyrightLine();
};

}  // namespace velvane
