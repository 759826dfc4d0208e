#pragma once

#include <QObject>
#include <QVariant>
#include <QString>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velvane::platform {

// Posts `willChange` just before and `didChange` just after every write and every removal of a
// present key, on the writing thread (a change read from the file posts `didChange` alone).
// Observers on the main thread that must see the change inside the writer's call (a view that
// animates it under the writer's transaction) connect directly; others connect with
// Qt::QueuedConnection to receive it on a later turn of the main run loop.
class UserDefaultsNotifier : public QObject {
    Q_OBJECT

signals:
    void willChange();
    void didChange();
};

// A user-defaults domain: typed values by key. Values keep no type of their own once they are
// stored as text, so a typed read asks whether the stored value reads as that type: a bool read
// accepts true and the texts "true"/"false", "1"/"0", "yes"/"no" and "on"/"off" in any case, a double read any number, a string read any bool, number or
// string. A value that does not read as the asked type, like an absent key, reads as absent;
// callers apply their default. Reads and writes are safe from any thread.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    std::optional<bool> boolForKey(std::string_view key) const;
    std::optional<double> doubleForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    // Whether any value, of whatever type, is stored under the key.
    bool hasObject(std::string_view key) const;

    void setBool(std::string_view key, bool value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void removeObject(std::string_view key);

    UserDefaultsNotifier& notifier() { return notifier_; }

protected:
    // The storage of an implementation; each call is atomic with respect to the others.
    virtual std::optional<QVariant> object(const QString& key) const = 0;
    virtual void storeObject(const QString& key, const QVariant& value) = 0;
    // Returns whether the key held a value.
    virtual bool eraseObject(const QString& key) = 0;

private:
    void store(std::string_view key, const QVariant& value);

    UserDefaultsNotifier notifier_;
};

// A domain in memory only, for tests.
class InMemoryUserDefaults final : public UserDefaults {
protected:
    std::optional<QVariant> object(const QString& key) const override;
    void storeObject(const QString& key, const QVariant& value) override;
    bool eraseObject(const QString& key) override;

private:
    mutable std::mutex mutex_;
    std::map<QString, QVariant> values_;
};

}  // namespace velvane::platform
