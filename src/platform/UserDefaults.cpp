/*
 * Turns typed reads and writes into operations on QVariant values held by a storage subclass. A
 * typed read fetches the value, reduces it to text and parses that text, so a number and its
 * spelling read alike. A write passes through store, which brackets the storage call with the
 * notifier's two signals. The in-memory storage locks its own mutex inside each call, so no signal
 * is emitted while that mutex is held.
 */
#include "platform/UserDefaults.h"

namespace velvane::platform {
namespace {

QString qtKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// The text a stored scalar value is kept as; lists and other compound values have none.
std::optional<QString> textOf(const std::optional<QVariant>& value) {
    if (!value) return std::nullopt;
    switch (value->typeId()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return value->toString();
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<bool> UserDefaults::boolForKey(std::string_view key) const {
    const auto text = textOf(object(qtKey(key)));
    // Absent here means either no value or a compound one such as a list, for which hasObject
    // still answers true.
    if (!text) return std::nullopt;
    // As people write switches in a settings file by hand, in any case.
    for (const char* yes : {"true", "1", "yes", "on"})
        if (text->compare(QLatin1String(yes), Qt::CaseInsensitive) == 0) return true;
    for (const char* no : {"false", "0", "no", "off"})
        if (text->compare(QLatin1String(no), Qt::CaseInsensitive) == 0) return false;
    // Other text is absent rather than false: a stored number 1 becomes "1" and reads as true,
    // while 2 matches neither list and leaves the caller its default.
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleForKey(std::string_view key) const {
    const auto text = textOf(object(qtKey(key)));
    if (!text) return std::nullopt;
    bool isNumber = false;
    // The whole text has to parse: "0.5" gives 0.5, but "12px" and a stored bool, whose text is
    // "true", read as absent.
    const double value = text->toDouble(&isNumber);
    return isNumber ? std::optional(value) : std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const auto text = textOf(object(qtKey(key)));
    return text ? std::optional(text->toStdString()) : std::nullopt;
}

bool UserDefaults::hasObject(std::string_view key) const { return object(qtKey(key)).has_value(); }

void UserDefaults::setBool(std::string_view key, bool value) { store(key, QVariant(value)); }

void UserDefaults::setDouble(std::string_view key, double value) { store(key, QVariant(value)); }

void UserDefaults::setString(std::string_view key, std::string_view value) {
    store(key, QVariant(qtKey(value)));
}

void UserDefaults::removeObject(std::string_view key) {
    // Removing an absent key returns before either signal, so observers are not woken for nothing.
    if (!hasObject(key)) return;
    emit notifier_.willChange();
    if (eraseObject(qtKey(key))) emit notifier_.didChange();
}

void UserDefaults::store(std::string_view key, const QVariant& value) {
    // The old value is still stored at this point, so a directly connected observer can read it
    // before it is replaced.
    emit notifier_.willChange();
    storeObject(qtKey(key), value);
    // Posted after the storage lock is released, so an observer may read at once.
    emit notifier_.didChange();
}

std::optional<QVariant> InMemoryUserDefaults::object(const QString& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional(found->second);
}

void InMemoryUserDefaults::storeObject(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

bool InMemoryUserDefaults::eraseObject(const QString& key) {
    std::lock_guard lock(mutex_);
    return values_.erase(key) > 0;
}

}  // namespace velvane::platform
