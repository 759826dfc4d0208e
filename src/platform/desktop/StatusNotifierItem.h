#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

class QDBusServiceWatcher;

namespace velvane::platform {

// One picture as the StatusNotifierItem protocol carries it: width, height and ARGB32 pixels in
// network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    static StatusNotifierPixmap fromImage(const QImage& image);
    bool operator==(const StatusNotifierPixmap&) const = default;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// A tool tip as the protocol carries it.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps pixmaps;
    QString title;
    QString description;
};

// How the two travel over the bus.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

// What the item shows. Hosts draw the pixmap at their icon size; some (GNOME's AppIndicator
// extension and others) show the label as text beside or instead of it.
struct StatusNotifierContent {
    std::vector<QImage> pictures;  // one per size offered, square
    QString label;
    QString toolTipTitle;
    QString toolTipDescription;
};

// This process's item in the desktop's StatusNotifierItem host (the freedesktop/KDE
// protocol), spoken over the session bus: the object at /StatusNotifierItem under a name of its
// own, registered with org.kde.StatusNotifierWatcher. It follows the watcher: registers again
// when a watcher (re)appears, also after this item was made, and says when it is shown or not.
// Change signals go out only for what changed.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(velvane::platform::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(velvane::platform::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(velvane::platform::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(velvane::platform::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";

    // `activated` runs for a press on the item with the place the host gives, on the screen.
    StatusNotifierItem(QDBusConnection bus, QString id, QString title, std::function<void(QPoint)> activated);
    ~StatusNotifierItem() override;

    // Whether a watcher took the item and tells of a host that shows it.
    bool isShown() const { return shown_; }
    // Shows `content`; hosts hear only of the parts that changed.
    void setContent(StatusNotifierContent content);
    // The service name hosts reach the item under.
    const QString& serviceName() const { return serviceName_; }

    QString category() const { return QStringLiteral("Hardware"); }
    QString id() const { return id_; }
    QString title() const { return title_; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const { return pixmaps_; }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }
    QString label() const { return content_.label; }
    QString labelGuide() const { return labelGuide_; }
    uint orderingIndex() const { return 0; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);
    // Not on the bus: the item became shown or hidden.
    void shownChanged(bool shown);
    // Not on the bus: a watcher answered a registration (taken or refused).
    void answered();

private slots:
    void hostRegistered();

private:
    void registerWithWatcher();
    void setShown(bool shown);

    QDBusConnection bus_;
    QString id_;
    QString title_;
    std::function<void(QPoint)> activated_;
    QString serviceName_;
    QDBusServiceWatcher* watcherWatch_;
    StatusNotifierContent content_;
    StatusNotifierPixmaps pixmaps_;
    QString labelGuide_;
    bool shown_ = false;
    // Answers of an earlier watcher are not taken for the current one's.
    unsigned registration_ = 0;
};

}  // namespace velvane::platform

Q_DECLARE_METATYPE(velvane::platform::StatusNotifierPixmap)
Q_DECLARE_METATYPE(velvane::platform::StatusNotifierToolTip)
