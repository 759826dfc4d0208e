/*
 * Exports one tray item on D-Bus and keeps it registered with the desktop's watcher. Registration
 * runs as a chain of asynchronous calls: registerWithWatcher offers the service name,
 * hostRegistered then asks whether a host exists, and setShown turns the answer into a signal. The
 * counter registration_ ties each answer to the registration it belongs to. Content goes a
 * separate way: setContent stores it and signals the changes, the property getters hand it out,
 * and presses come back through Activate to the callback.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QtEndian>

namespace velvane::platform {

// The order of the fields is the wire format, (iiay); the reading operator below must keep the
// same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

namespace {

const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<StatusNotifierPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    (void)registered;
}

}  // namespace

// The pixel buffer holds 4 bytes for each pixel, so a 22 by 22 image takes 1936. A null image
// gives 0 by 0 and no bytes.
StatusNotifierPixmap StatusNotifierPixmap::fromImage(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap{argb.width(), argb.height(), QByteArray(argb.width() * argb.height() * 4, '\0')};
    auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
    for (int y = 0; y < argb.height(); ++y) {
        // Rows are read through constScanLine and written without gaps. The swap puts alpha first
        // whatever the machine's byte order: 0x80FF0000 goes out as 80 FF 00 00.
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QString title,
                                       std::function<void(QPoint)> activated)
    : bus_(std::move(bus)), id_(std::move(id)), title_(std::move(title)), activated_(std::move(activated)) {
    registerTypes();
    // Numbers the items of this process, so that a second one gets a name of its own: in process
    // 4242 they end in -4242-1 and -4242-2.
    static int made = 0;
    serviceName_ =
        QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++made);
    labelGuide_ = QStringLiteral("100% 10.0G");
    // The object and the name come before registerWithWatcher, so a host that reacts to the
    // registration finds the properties already there.
    bus_.registerObject(
        itemPath, this,
        QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    bus_.registerService(serviceName_);

    // A watcher that starts later (a panel at login) or again (a panel restart) is registered with.
    watcherWatch_ = new QDBusServiceWatcher(QString::fromLatin1(watcherService), bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcherWatch_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // The watcher is gone: raising the number makes answers still under way count as
                // stale. In the other branch registerWithWatcher raises it.
                if (newOwner.isEmpty()) {
                    ++registration_;
                    setShown(false);
                } else {
                    registerWithWatcher();
                }
            });
    // A host may turn up after the watcher took the item; this signal then repeats the query.
    bus_.connect(QString::fromLatin1(watcherService), watcherPath, watcherInterface,
                 QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem() {
    bus_.unregisterObject(itemPath);
    bus_.unregisterService(serviceName_);
}

void StatusNotifierItem::registerWithWatcher() {
    // The callback keeps its own copy of the number. If the watcher leaves while call 1 is
    // pending, registration_ goes to 2 and the late answer to 1 is dropped, without answered().
    const unsigned registration = ++registration_;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), watcherPath,
                                                       watcherInterface, QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, registration](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (registration != registration_) return;
        if (done->isError()) {
            setShown(false);
            emit answered();
            return;
        }
        hostRegistered();
    });
}

// Runs after an accepted registration and on the watcher's own signal. It reads the number without
// raising it, since it continues the current registration.
void StatusNotifierItem::hostRegistered() {
    // Taken by the watcher; shown once the watcher knows of a host. A watcher that cannot tell
    // is trusted.
    const unsigned registration = registration_;
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), watcherPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, registration](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (registration != registration_) return;
        const QDBusPendingReply<QDBusVariant> reply = *done;
        setShown(reply.isError() || reply.value().variant().toBool());
        emit answered();
    });
}

void StatusNotifierItem::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit shownChanged(shown);
}

void StatusNotifierItem::setContent(StatusNotifierContent content) {
    StatusNotifierPixmaps pixmaps;
    for (const QImage& picture : content.pictures) pixmaps << StatusNotifierPixmap::fromImage(picture);
    // Pictures are compared after conversion, so a new QImage with equal pixels causes no signal.
    const bool newIcon = pixmaps != pixmaps_;
    const bool newLabel = content.label != content_.label;
    const bool newToolTip =
        content.toolTipTitle != content_.toolTipTitle || content.toolTipDescription != content_.toolTipDescription;
    // Stored before the signals go out: NewIcon and NewToolTip carry no data, so a host reads the
    // properties back and must find the new values.
    pixmaps_ = std::move(pixmaps);
    content_ = std::move(content);
    if (newIcon) emit NewIcon();
    if (newLabel) emit XAyatanaNewLabel(content_.label, labelGuide_);
    if (newToolTip) emit NewToolTip();
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const {
    return {QString(), {}, content_.toolTipTitle, content_.toolTipDescription};
}

void StatusNotifierItem::Activate(int x, int y) {
    // Calling an empty std::function would throw.
    if (activated_) activated_(QPoint(x, y));
}

void StatusNotifierItem::SecondaryActivate(int x, int y) {
    // A middle click: the same as a press.
    Activate(x, y);
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    // The item has no menu; its press opens everything it offers.
    Activate(x, y);
}

void StatusNotifierItem::Scroll(int delta, const QString& orientation) {
    (void)delta;
    (void)orientation;
}

}  // namespace velvane::platform
