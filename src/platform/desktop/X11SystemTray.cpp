#include "platform/desktop/X11SystemTray.h"

#include "platform/desktop/PanelAppearance.h"

#include <QTimer>
#include <QGuiApplication>
#include <QImage>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velvane::platform {
namespace {

template <class Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_connection_t* xcb(void* connection) { return static_cast<xcb_connection_t*>(connection); }

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Adds `events` to what this connection hears of `window`, keeping what it heard already.
void listenTo(xcb_connection_t* connection, xcb_window_t window, std::uint32_t events) {
    const XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    if (!attributes) return;
    const std::uint32_t mask = attributes->your_event_mask | events;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

constexpr std::uint8_t eventCode(std::uint8_t responseType) { return responseType & 0x7F; }

}  // namespace

X11SystemTray* X11SystemTray::instance() {
    static X11SystemTray* tray = []() -> X11SystemTray* {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection()) return nullptr;
        // A connection of its own: Qt's does not pass on every event of other clients' windows.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return nullptr;
        }
        // Lives as long as the application, which owns it.
        return new X11SystemTray(connection);
    }();
    return tray;
}

X11SystemTray::~X11SystemTray() { xcb_disconnect(xcb(connection_)); }

X11SystemTray::X11SystemTray(void* connection)
    : QObject(qGuiApp),
      connection_(connection),
      events_(xcb_get_file_descriptor(xcb(connection)), QSocketNotifier::Read) {
    xcb_connection_t* c = xcb(connection_);
    char* host = nullptr;
    int display = 0;
    int screenNumber = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0) screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    selectionAtom_ = internAtom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    managerAtom_ = internAtom(c, "MANAGER");
    colorsAtom_ = internAtom(c, "_NET_SYSTEM_TRAY_COLORS");
    // A new tray sends MANAGER to the root window's structure listeners.
    listenTo(c, root_, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    followManager();
    connect(&events_, &QSocketNotifier::activated, this, [this] { handleEvents(); });
    // Events that came with the replies above wait in the connection's queue already.
    QTimer::singleShot(0, this, [this] { handleEvents(); });
}

void X11SystemTray::handleEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb(connection_))) {
        handleEvent(event);
        std::free(event);
    }
    // Many events of one change (a resize exposes, moves and configures) are told once.
    if (surroundingsChanged_) {
        surroundingsChanged_ = false;
        emit iconSurroundingsChanged();
    }
}

bool X11SystemTray::holdsIcon(std::uint32_t window) const {
    return icon_ && (window == icon_ || std::find(holders_.begin(), holders_.end(), window) != holders_.end());
}

void X11SystemTray::iconMayHaveMoved() {
    placeKnown_ = false;
    surroundingsChanged_ = true;
}

void X11SystemTray::followManager() {
    xcb_connection_t* c = xcb(connection_);
    const XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selectionAtom_), nullptr), &std::free);
    manager_ = owner ? owner->owner : 0;
    // The manager's destruction ends the tray; its property changes carry new colours.
    if (manager_) listenTo(c, manager_, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(c);
    readColors();
}

std::uint32_t X11SystemTray::lookForManager() {
    const std::uint32_t before = manager_;
    const std::optional<QColor> colorsBefore = foreground_;
    followManager();
    if (manager_ != before) emitChanges(colorsBefore);
    return manager_;
}

void X11SystemTray::followNewManager() {
    const std::optional<QColor> colorsBefore = foreground_;
    followManager();
    emitChanges(colorsBefore);
}

void X11SystemTray::emitChanges(const std::optional<QColor>& colorsBefore) {
    emit managerChanged();
    // A new tray publishes colours of its own (a panel restarted in another style).
    if (foreground_ != colorsBefore) emit colorsChanged();
}

void X11SystemTray::readColors() {
    foreground_.reset();
    if (!manager_) return;
    xcb_connection_t* c = xcb(connection_);
    const XReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, manager_, colorsAtom_, XCB_ATOM_CARDINAL, 0, 12), nullptr),
        &std::free);
    if (!property || property->format != 32) return;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(property.get())) / 4;
    foreground_ = trayForegroundColor(std::span(values, count));
}

void X11SystemTray::handleEvent(const void* message) {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (eventCode(event->response_type)) {
        case XCB_CLIENT_MESSAGE: {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->window == root_ && client->type == managerAtom_ && client->format == 32 &&
                client->data.data32[1] == selectionAtom_) {
                followNewManager();
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (manager_ && destroyed->window == manager_) followNewManager();
            if (holdsIcon(destroyed->window)) iconMayHaveMoved();
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configured->window == icon_ && icon_) iconSize_ = QSize(configured->width, configured->height);
            if (holdsIcon(configured->window)) iconMayHaveMoved();
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparented = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (holdsIcon(reparented->window)) iconMayHaveMoved();
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (holdsIcon(mapped->window)) iconMayHaveMoved();
            break;
        }
        case XCB_EXPOSE: {
            // The last of a series of exposes; the panel's pixels are judged afresh, its place
            // stays known.
            const auto* exposed = reinterpret_cast<const xcb_expose_event_t*>(event);
            if (around_ && exposed->window == around_ && exposed->count == 0) surroundingsChanged_ = true;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (manager_ && property->window == manager_ && property->atom == colorsAtom_) {
                const std::optional<QColor> before = foreground_;
                readColors();
                if (foreground_ != before) emit colorsChanged();
            }
            break;
        }
        default: break;
    }
}

void X11SystemTray::requestSize(std::uint32_t window, QSize size) {
    xcb_connection_t* c = xcb(connection_);
    // WM_NORMAL_HINTS: flags, x, y, width, height, minimum, maximum, increments, aspects, base,
    // gravity. Minimum and base size, and the static gravity embedded windows keep.
    constexpr std::uint32_t minimumSize = 16;
    constexpr std::uint32_t baseSize = 256;
    constexpr std::uint32_t gravity = 512;
    const auto width = static_cast<std::uint32_t>(size.width());
    const auto height = static_cast<std::uint32_t>(size.height());
    const std::uint32_t hints[18] = {minimumSize | baseSize | gravity,
                                     0,
                                     0,
                                     0,
                                     0,
                                     width,
                                     height,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0,
                                     width,
                                     height,
                                     XCB_GRAVITY_STATIC};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    const std::uint32_t dimensions[] = {width, height};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, dimensions);
    xcb_flush(c);
}

std::optional<QSize> X11SystemTray::iconSize(std::uint32_t icon) {
    followIcon(icon);
    return iconSize_;
}

void X11SystemTray::followIcon(std::uint32_t icon) {
    if (icon == icon_) return;
    icon_ = icon;
    iconSize_.reset();
    holders_.clear();
    around_ = 0;
    placeKnown_ = false;
    xcb_connection_t* c = xcb(connection_);
    // Heard before the size is read, so that no later change is missed.
    listenTo(c, icon, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    const XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, icon), nullptr),
                                                    &std::free);
    if (geometry) iconSize_ = QSize(geometry->width, geometry->height);
    handleQueuedEventsLater();
}

bool X11SystemTray::learnIconPlace() {
    placeKnown_ = false;
    if (!icon_ || !iconSize_) return false;
    xcb_connection_t* c = xcb(connection_);
    auto geometryOf = [c](xcb_window_t window) {
        return XReply<xcb_get_geometry_reply_t>(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr),
                                                &std::free);
    };
    // The icon's place inside the first window around it that is larger than the icon: the tray
    // or the panel, which draws what lies beside the icon. Each window on the way is heard, so
    // that a move or resize of any of them is known.
    QRect place(QPoint(), *iconSize_);
    xcb_window_t window = icon_;
    std::vector<std::uint32_t> holders;
    for (;;) {
        const XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                                  &std::free);
        if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == tree->root) return false;
        const auto geometry = geometryOf(window);
        if (!geometry) return false;
        place.translate(geometry->x + geometry->border_width, geometry->y + geometry->border_width);
        window = tree->parent;
        holders.push_back(window);
        const auto parent = geometryOf(window);
        if (!parent) return false;
        if (parent->width > place.width() + 1 || parent->height > place.height() + 1) {
            // Where the panel draws beside the icon: an expose there may show other pixels.
            for (const std::uint32_t holder : holders) {
                listenTo(c, holder,
                         XCB_EVENT_MASK_STRUCTURE_NOTIFY | (holder == window ? XCB_EVENT_MASK_EXPOSURE : 0));
            }
            xcb_flush(c);
            holders_ = std::move(holders);
            around_ = window;
            aroundSize_ = QSize(parent->width, parent->height);
            place_ = place;
            placeKnown_ = true;
            handleQueuedEventsLater();
            return true;
        }
    }
}

std::optional<double> X11SystemTray::lightnessAround(std::uint32_t icon) {
    followIcon(icon);
    if (!placeKnown_ && !learnIconPlace()) return std::nullopt;
    xcb_connection_t* c = xcb(connection_);
    // A band a few pixels wide on either side of the icon, and the rows above and below it.
    constexpr int margin = 6;
    const QRect band = place_.adjusted(-margin, -margin, margin, margin).intersected(QRect(QPoint(), aroundSize_));
    const XReply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, around_, static_cast<std::int16_t>(band.x()),
                                          static_cast<std::int16_t>(band.y()), static_cast<std::uint16_t>(band.width()),
                                          static_cast<std::uint16_t>(band.height()), ~0U),
                            nullptr),
        &std::free);
    handleQueuedEventsLater();
    if (!reply) placeKnown_ = false;
    // Only the common 24- and 32-bit windows, whose pixels come as 32-bit words.
    if (!reply || (reply->depth != 24 && reply->depth != 32) ||
        xcb_get_image_data_length(reply.get()) < band.width() * band.height() * 4) {
        return std::nullopt;
    }
    const QImage pixels(xcb_get_image_data(reply.get()), band.width(), band.height(), band.width() * 4,
                        QImage::Format_RGB32);
    const QRect iconInBand = place_.translated(-band.topLeft());
    std::vector<QRgb> beside;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (!iconInBand.contains(x, y)) beside.push_back(pixels.pixel(x, y));
        }
    }
    if (beside.empty()) return std::nullopt;
    const QImage row(reinterpret_cast<const uchar*>(beside.data()), static_cast<int>(beside.size()), 1,
                     QImage::Format_RGB32);
    return panelPixelsLightness(row);
}

void X11SystemTray::handleQueuedEventsLater() {
    // Events that came in with a reply wait in the connection's queue, where the socket's
    // notifier does not see them.
    QMetaObject::invokeMethod(this, [this] { handleEvents(); }, Qt::QueuedConnection);
}

}  // namespace velvane::platform
