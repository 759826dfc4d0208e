/*
 * Starts the program at login through an XDG autostart entry, and tells whether such an entry is
 * in force. The entry files are the only record: status() reads them anew on each call, so a
 * change made by another program is seen. The user's folder is the only one written to, while the
 * system folders are just searched. Both registering and unregistering may therefore write a user
 * entry, the latter to mask a system-wide one, and failures to write or remove it are thrown as
 * LoginItemError.
 */
#include "platform/desktop/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velvane::platform {
namespace {

// An autostart entry is a few lines; anything larger is not one of ours and is not parsed.
constexpr qint64 maximumEntrySize = 64 * 1024;

// Whether the entry at `path` asks to be started: not Hidden, not switched off for GNOME.
bool entryIsActive(const QString& path) {
    QFile file(path);
    // A missing, oversized or unreadable entry counts as inactive, as does a folder of that name.
    if (!QFileInfo(path).isFile() || file.size() > maximumEntrySize || !file.open(QIODevice::ReadOnly)) return false;
    bool inMainGroup = false;
    bool active = true;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            // Keys of other groups, or ahead of the first header, say nothing about the entry
            // itself and are skipped.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Either key can only switch the entry off; a later line never switches it on again. An
        // entry with neither key is active.
        if (key == "Hidden" && value == "true") active = false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") active = false;
    }
    return active;
}

QString environmentPath(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

}  // namespace

XdgConfigFolders XdgConfigFolders::fromEnvironment() {
    XdgConfigFolders folders;
    // Relative values are invalid by the base-directory rules and are ignored.
    folders.user = environmentPath("XDG_CONFIG_HOME");
    // An unset variable reads as an empty string, which is not absolute either, so it takes the
    // default too.
    if (!QDir::isAbsolutePath(folders.user)) folders.user = QDir::homePath() + QLatin1String("/.config");
    // The order is kept, since systemEntryPath() takes the first match: "/a:rel:/b" gives /a, then
    // /b.
    for (const QString& folder : environmentPath("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder)) folders.system.append(folder);
    if (folders.system.isEmpty()) folders.system.append(QStringLiteral("/etc/xdg"));
    return folders;
}

XdgAutostartLoginItem::XdgAutostartLoginItem(QString program, XdgConfigFolders folders)
    : program_(std::move(program)), folders_(std::move(folders)) {}

QString XdgAutostartLoginItem::userEntryPath() const {
    return folders_.user + QLatin1String("/autostart/") + QLatin1String(entryName);
}

QString XdgAutostartLoginItem::systemEntryPath() const {
    for (const QString& folder : folders_.system) {
        const QString path = folder + QLatin1String("/autostart/") + QLatin1String(entryName);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

LoginItemStatus XdgAutostartLoginItem::status() const {
    // The user's entry overrides a system-wide one of the same name.
    const QString user = userEntryPath();
    // A user entry that exists decides alone: if it is hidden, the system-wide one is not
    // consulted.
    const QString path = QFileInfo::exists(user) ? user : systemEntryPath();
    return !path.isEmpty() && entryIsActive(path) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

// Replaces the user entry whole, so a Hidden line left by unregisterItem() goes with it.
void XdgAutostartLoginItem::registerItem() {
    const QByteArray entry = QByteArrayLiteral("[Desktop Entry]\n"
                                               "Type=Application\n"
                                               "Name=Velvane\n"
                                               "Comment=Watch your computer's health from the tray\n"
                                               "Exec=") +
                             desktopEntryExec(program_).toUtf8() +
                             QByteArrayLiteral("\n"
                                               "Icon=velvane\n"
                                               "Terminal=false\n"
                                               "X-GNOME-Autostart-enabled=true\n");
    writeUserEntry(entry);
}

void XdgAutostartLoginItem::unregisterItem() {
    // Removing the user entry would let the system-wide one apply again, so a hidden entry is
    // written over it instead.
    if (!systemEntryPath().isEmpty()) {
        writeUserEntry(QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Velvane\nHidden=true\n"));
        return;
    }
    const QString path = userEntryPath();
    QFile file(path);
    // With no entry there is nothing to undo. exists() follows links and is false for a dangling
    // one, hence the second test: the link itself is still removed.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return;
    if (!file.remove()) throw LoginItemError(QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()).toStdString());
}

void XdgAutostartLoginItem::writeUserEntry(const QByteArray& contents) const {
    const QString path = userEntryPath();
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        throw LoginItemError(QStringLiteral("cannot create the folder %1").arg(folder).toStdString());
    // The contents go to a temporary file that replaces the entry only on commit(), so a failed
    // write leaves the previous entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        throw LoginItemError(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

QString XdgAutostartLoginItem::programToStart(const QString& installedProgram) {
    // False for a path that does not exist too; the running executable is then used.
    if (QFileInfo(installedProgram).isExecutable()) return installedProgram;
    return QCoreApplication::applicationFilePath();
}

// Two passes, in this order, because the second must also double the backslashes the first adds:
// /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b", quotes included. A backslash in the path
// ends up as four, and a percent sign as two.
QString desktopEntryExec(const QString& program) {
    // Inside a quoted argument, these four are escaped with a backslash; '%' would start a field
    // code. Then the value as a whole takes the string escapes of desktop entries.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    QString value;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\': value += QLatin1String("\\\\"); break;
        case '\n': value += QLatin1String("\\n"); break;
        case '\t': value += QLatin1String("\\t"); break;
        case '\r': value += QLatin1String("\\r"); break;
        default: value += c;
        }
    }
    return value;
}

}  // namespace velvane::platform
