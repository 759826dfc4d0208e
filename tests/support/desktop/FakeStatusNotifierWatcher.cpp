/*
 * Puts the watcher on the bus and answers its D-Bus calls: an accepted item is appended to the
 * list and then announced by signal, while a refusal replies with an error and leaves the list
 * untouched.
 */
#include "support/desktop/FakeStatusNotifierWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace velvane::test {

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(QDBusConnection bus, bool hostRegistered)
    : bus_(std::move(bus)), hostRegistered_(hostRegistered) {
    // The object goes first, so a client that sees the name appear already finds it; if that
    // fails, the name is not requested.
    registered_ = bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                          QDBusConnection::ExportAllProperties) &&
                  bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
}

void FakeStatusNotifierWatcher::registerHost() {
    hostRegistered_ = true;
    // The flag is already set here, so a client reading the property on this signal gets true.
    emit StatusNotifierHostRegistered();
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    if (refusing_) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not taking items"));
        return;
    }
    items_ << service;
    emit StatusNotifierItemRegistered(service);
}

void FakeStatusNotifierWatcher::RegisterStatusNotifierHost(const QString& service) {
    (void)service;
    registerHost();
}

}  // namespace velvane::test
