#pragma once

#include <QString>
#include <QStringList>

#include "platform/LoginItem.h"

namespace velvane::platform {

// Where the desktop looks for configuration: the user's folder first, then the system's.
struct XdgConfigFolders {
    QString user;            // $XDG_CONFIG_HOME, else ~/.config
    QStringList system;      // $XDG_CONFIG_DIRS, else /etc/xdg
    static XdgConfigFolders fromEnvironment();
};

// The login item as a desktop entry in the user's autostart folder, which every desktop that
// follows the freedesktop autostart rules starts at login. Enabled while the user's entry (or,
// without one, a system-wide entry of the same name) exists and is neither Hidden nor switched
// off for GNOME. Registering writes the user's entry atomically; unregistering removes it, or
// hides a system-wide entry with an entry of Hidden=true.
class XdgAutostartLoginItem final : public LoginItemService {
public:
    static constexpr const char* entryName = "velvane.desktop";

    // `program` is the absolute path the entry starts.
    explicit XdgAutostartLoginItem(QString program, XdgConfigFolders folders = XdgConfigFolders::fromEnvironment());

    LoginItemStatus status() const override;
    void registerItem() override;
    void unregisterItem() override;

    QString userEntryPath() const;

    // The program a login should start: the installed one when it is there, else the running one.
    static QString programToStart(const QString& installedProgram);

private:
    QString systemEntryPath() const;
    void writeUserEntry(const QByteArray& contents) const;

    QString program_;
    XdgConfigFolders folders_;
};

// The Exec value that starts `program` with no arguments, quoted and escaped so that no character
// of the path can change what is started.
QString desktopEntryExec(const QString& program);

}  // namespace velvane::platform
