#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/UserDefaults.h"

class QFileSystemWatcher;

namespace velvane::platform {

// The domain kept in an INI settings file at `filePath` (created with its folder at the first
// write; every write reaches the file at once). A file that cannot be parsed, that is not a
// regular file (a FIFO is never opened for reading) or that is larger than 1 MiB is moved aside to
// `filePath` + ".unreadable" (".unreadable.1", ... when earlier copies are there) with one console
// line, and the domain starts empty. The domain must be the first QSettings of its file in the
// process: Qt keeps a file it has read, and a second reader is not told that it was malformed. The file is
// watched: when another program changes it (an editor, a script, a second Velvane), the domain
// reads it again on the main run loop and posts `didChange` if any value differs.
class SettingsUserDefaults final : public UserDefaults {
public:
    explicit SettingsUserDefaults(const QString& filePath);
    ~SettingsUserDefaults() override;

    QString filePath() const;

protected:
    std::optional<QVariant> object(const QString& key) const override;
    void storeObject(const QString& key, const QVariant& value) override;
    bool eraseObject(const QString& key) override;

private:
    class LockedSettings;

    // Watches the file, or the nearest folder on its way that exists, so that a file created or
    // replaced later is noticed too.
    void watchFile();
    void reloadFromFile();
    // Every key and value; with the lock held.
    QVariantMap allValues() const;

    mutable std::mutex mutex_;
    std::unique_ptr<LockedSettings> settings_;
    // The values as this domain last wrote or read them, to tell a change made elsewhere.
    QVariantMap knownValues_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

// Where the standard user defaults live: Velvane/Velvane.ini in the XDG config directory.
QString standardUserDefaultsPath();

// The standard user-defaults domain in that file, created on first use.
UserDefaults& standardSettingsUserDefaults();

}  // namespace velvane::platform
