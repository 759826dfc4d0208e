#include "platform/desktop/SettingsUserDefaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Console.h"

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

namespace {

// Settings of a few hundred bytes; a file of more is no settings file of ours, and reading it
// whole would cost its size in memory.
constexpr off_t largestSettingsFile = 1 << 20;

// Why the file at `path` must not be read as the settings, or nothing when it may be (or is not
// there). Looked at through a descriptor opened without waiting: a FIFO at the path would hold
// an ordinary open, and with it the main thread, until a writer came.
std::optional<std::string> unsafeSettingsFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (!known || !S_ISREG(status.st_mode)) return "it is not a regular file";
    if (status.st_size > largestSettingsFile) return "it is larger than 1 MiB";
    return std::nullopt;
}

// Moves the file at `path` to the first free name of `path`.unreadable, .unreadable.1, ...:
// a copy kept earlier is never replaced. Renamed, not copied, so that a FIFO is never opened.
// Returns the new name, or nothing when the file could not be moved.
std::optional<QString> moveAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    for (int copy = 0; copy < 10000; ++copy) {
        QString aside = path + QLatin1String(".unreadable");
        if (copy > 0) aside += u'.' + QString::number(copy);
        const QByteArray to = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return std::nullopt;
        // A file system that cannot refuse to replace a file: look first, then rename.
        struct stat status {};
        if (::lstat(to.constData(), &status) == 0) continue;
        return ::rename(from.constData(), to.constData()) == 0 ? std::optional(aside) : std::nullopt;
    }
    return std::nullopt;
}

// Sets the file aside with one console line; returns whether it was moved.
bool setAside(const QString& path, const std::string& reason) {
    const auto aside = moveAside(path);
    std::string line = "Velvane: cannot read the settings file " + path.toStdString() + " (" + reason +
                       "); using the defaults";
    if (aside) line += " (kept as " + aside->toStdString() + ")";
    consoleLine(line);
    return aside.has_value();
}

}  // namespace

SettingsUserDefaults::SettingsUserDefaults(const QString& filePath) {
    if (const auto reason = unsafeSettingsFile(filePath)) setAside(filePath, *reason);
    settings_ = std::make_unique<LockedSettings>(filePath, mutex_);
    if (settings_->status() == QSettings::FormatError) {
        const bool movedAside = setAside(filePath, "it is malformed");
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
    // Another program may put anything at the path while Velvane runs.
    if (const auto reason = unsafeSettingsFile(filePath())) setAside(filePath(), *reason);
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

// Where QSettings keeps the user scope of an INI organisation, named without making a QSettings:
// one made here would read and cache the file first, and the domain's own would then never see
// whether it can be parsed.
QString standardUserDefaultsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velvane/Velvane.ini");
}

UserDefaults& standardSettingsUserDefaults() {
    static SettingsUserDefaults defaults(standardUserDefaultsPath());
    return defaults;
}

}  // namespace velvane::platform
