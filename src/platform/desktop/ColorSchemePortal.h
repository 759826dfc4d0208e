#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include <optional>

#include "platform/desktop/Appearance.h"

namespace velvane::platform {

// The colour scheme the desktop publishes through the freedesktop settings portal
// ("org.freedesktop.appearance" "color-scheme": 0 no preference, 1 dark, 2 light). It is read
// once, without waiting for the answer, and then followed on the portal's SettingChanged signal.
// Until an answer comes, without a portal, and while the desktop states no preference, there is
// no scheme and the palette decides. Main thread.
class ColorSchemePortal final : public QObject {
    Q_OBJECT

public:
    // The portal on the session bus, asked on first use.
    static ColorSchemePortal& shared();

    explicit ColorSchemePortal(QDBusConnection bus);

    // The published scheme, if the desktop states one.
    std::optional<Appearance> appearance() const { return appearance_; }

    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.Settings";
    static constexpr const char* settingsNamespace = "org.freedesktop.appearance";
    static constexpr const char* key = "color-scheme";

signals:
    // The published scheme changed.
    void changed();

public slots:
    // The portal's signal; D-Bus delivers only to public slots.
    void settingChanged(const QString& settingsNamespace, const QString& key, const QDBusVariant& value);

private:
    void adopt(const QVariant& value);

    std::optional<Appearance> appearance_;
};

}  // namespace velvane::platform
