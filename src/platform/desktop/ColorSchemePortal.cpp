#include "platform/desktop/ColorSchemePortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace velvane::platform {
namespace {

// The portal wraps the value in one variant, and older portals in two.
QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        QDBusVariant inner;
        value.value<QDBusArgument>() >> inner;
        return unwrap(inner.variant());
    }
    return value;
}

}  // namespace

ColorSchemePortal& ColorSchemePortal::shared() {
    static ColorSchemePortal* portal = new ColorSchemePortal(QDBusConnection::sessionBus());
    return *portal;
}

ColorSchemePortal::ColorSchemePortal(QDBusConnection bus) {
    if (!bus.isConnected()) return;
    // The slot takes a variant: Qt's D-Bus types must be known before the first signal hook of
    // the process, or the hook is refused.
    QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
    bus.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString,QString,QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       QString::fromLatin1(interface), QStringLiteral("Read"));
    read << QString::fromLatin1(settingsNamespace) << QString::fromLatin1(key);
    // A desktop without a running portal keeps the palette; none is started for us.
    read.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError()) adopt(reply.value().variant());
        call->deleteLater();
    });
}

void ColorSchemePortal::settingChanged(const QString& changedNamespace, const QString& changedKey,
                                       const QDBusVariant& value) {
    if (changedNamespace == QLatin1String(settingsNamespace) && changedKey == QLatin1String(key))
        adopt(value.variant());
}

void ColorSchemePortal::adopt(const QVariant& value) {
    bool isNumber = false;
    const uint scheme = unwrap(value).toUInt(&isNumber);
    std::optional<Appearance> published;
    if (isNumber && scheme == 1) published = Appearance::dark;
    if (isNumber && scheme == 2) published = Appearance::light;
    if (published == appearance_) return;
    appearance_ = published;
    emit changed();
}

}  // namespace velvane::platform
