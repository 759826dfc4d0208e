#include "platform/desktop/SettingsUserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QThread>
#include <cstdio>

namespace velvane::platform {

// QSettings flushes itself from its own thread's event loop after a write; that flush takes the
// same lock as every other access.
class SettingsUserDefaults::LockedSettings final : public QSettings {
public:
    LockedSettings(const QString& filePath, std::mutex& mutex)
        : QSettings(filePath, QSettings::IniFormat), mutex_(mutex) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest) return QSettings::event(event);
        std::lock_guard lock(mutex_);
        return QSettings::event(event);
    }

private:
    std::mutex& mutex_;
};

SettingsUserDefaults::SettingsUserDefaults(const QString& filePath)
    : settings_(std::make_unique<LockedSettings>(filePath, mutex_)) {
    if (settings_->status() == QSettings::FormatError) {
        const QString aside = filePath + QLatin1String(".unreadable");
        QFile::remove(aside);
        const bool movedAside = QFile::rename(filePath, aside);
        std::fprintf(stderr, "Velvane: cannot read the settings file %s; using the defaults%s\n",
                     qPrintable(filePath),
                     movedAside ? qPrintable(QLatin1String(" (kept as ") + aside + u')') : "");
        settings_ = std::make_unique<LockedSettings>(filePath, mutex_);
        // A file that could not be moved aside is parsed again; none of it is trusted.
        if (!movedAside) settings_->clear();
    }
    watcher_ = std::make_unique<QFileSystemWatcher>();
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(),
                     [this] { reloadFromFile(); });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(),
                     [this] { reloadFromFile(); });
    watchFile();
    // Read after the watch is set: a change made before it sent no event.
    settings_->sync();
    knownValues_ = allValues();
    // Created on a worker thread, the settings and the watcher would wait for that thread's
    // event loop.
    if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread()) {
        settings_->moveToThread(app->thread());
        watcher_->moveToThread(app->thread());
    }
}

namespace {

QString nearestExistingFolder(const QFileInfo& file) {
    QString folder = file.absolutePath();
    while (!QFileInfo::exists(folder) && folder != QFileInfo(folder).path()) folder = QFileInfo(folder).path();
    return folder;
}

}  // namespace

void SettingsUserDefaults::watchFile() {
    const QFileInfo file(filePath());
    // Watch first, then look again: a folder or file that appears between the look and the watch
    // sends no event, so the watch is set up again until the look after it finds nothing new.
    for (;;) {
        const QString folder = nearestExistingFolder(file);
        const bool fileExists = QFileInfo::exists(file.filePath());
        // The folder keeps its watch while it stays the one to watch: an event sent while it had
        // none would be lost.
        if (!watcher_->directories().contains(folder)) {
            if (QFileInfo::exists(folder)) watcher_->addPath(folder);
            QStringList others = watcher_->directories();
            others.removeAll(folder);
            if (!others.isEmpty()) watcher_->removePaths(others);
        }
        // A file replaced by renaming another over it leaves the watch: watch it afresh. A change
        // made while it has none is found by the read that follows.
        if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
        if (fileExists) watcher_->addPath(file.filePath());
        if (nearestExistingFolder(file) == folder && QFileInfo::exists(file.filePath()) == fileExists) return;
    }
}

void SettingsUserDefaults::reloadFromFile() {
    watchFile();
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        settings_->sync();
        QVariantMap values = allValues();
        changed = values != knownValues_;
        knownValues_ = std::move(values);
    }
    // A write of this process finds the file as it left it: nothing more to post.
    if (changed) emit notifier().didChange();
}

QVariantMap SettingsUserDefaults::allValues() const {
    QVariantMap values;
    for (const QString& key : settings_->allKeys()) values.insert(key, settings_->value(key));
    return values;
}

SettingsUserDefaults::~SettingsUserDefaults() = default;

QString SettingsUserDefaults::filePath() const {
    std::lock_guard lock(mutex_);
    return settings_->fileName();
}

std::optional<QVariant> SettingsUserDefaults::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    QVariant value = settings_->value(key);
    return value.isValid() ? std::optional(std::move(value)) : std::nullopt;
}

void SettingsUserDefaults::storeObject(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(key, value);
    settings_->sync();
    knownValues_ = allValues();
}

bool SettingsUserDefaults::eraseObject(const QString& key) {
    std::lock_guard lock(mutex_);
    if (!settings_->contains(key)) return false;
    settings_->remove(key);
    settings_->sync();
    knownValues_ = allValues();
    return true;
}

QString standardUserDefaultsPath() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velvane"),
                     QStringLiteral("Velvane"))
        .fileName();
}

UserDefaults& standardSettingsUserDefaults() {
    static SettingsUserDefaults defaults(standardUserDefaultsPath());
    return defaults;
}

}  // namespace velvane::platform
