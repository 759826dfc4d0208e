#include "platform/desktop/XEmbedWindowPainter.h"

#include <QGuiApplication>
#include <QSysInfo>

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace velvane::platform {
namespace {

template <class Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

// A reply, or none; an error is taken here, so that it never reaches Qt's event queue (where it
// would be reported on the console).
template <class Reply, class Cookie>
XReply<Reply> replyOf(Reply* (*wait)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* connection,
                      Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    XReply<Reply> reply(wait(connection, cookie, &error), &std::free);
    if (error) {
        std::free(error);
        reply.reset();
    }
    return reply;
}

xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_connection_t* xcb(void* connection) { return static_cast<xcb_connection_t*>(connection); }

// Premultiplied ARGB in 32-bit words, as QImage holds it: alpha, red, green, blue from the top byte.
bool isARGB32(const xcb_render_pictforminfo_t& format) {
    const xcb_render_directformat_t& direct = format.direct;
    return format.type == XCB_RENDER_PICT_TYPE_DIRECT && format.depth == 32 && direct.alpha_shift == 24 &&
           direct.alpha_mask == 0xFF && direct.red_shift == 16 && direct.red_mask == 0xFF &&
           direct.green_shift == 8 && direct.green_mask == 0xFF && direct.blue_shift == 0 && direct.blue_mask == 0xFF;
}

// The picture format the server gives windows of `visual`; 0 when it names none.
xcb_render_pictformat_t formatOfVisual(const xcb_render_query_pict_formats_reply_t* formats, xcb_visualid_t visual) {
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats); screens.rem;
         xcb_render_pictscreen_next(&screens)) {
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths)) {
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals)) {
                if (visuals.data->visual == visual) return visuals.data->format;
            }
        }
    }
    return 0;
}

const xcb_render_pictforminfo_t* formatInfo(const xcb_render_query_pict_formats_reply_t* formats,
                                            xcb_render_pictformat_t id) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats); it.rem; xcb_render_pictforminfo_next(&it)) {
        if (it.data->id == id) return it.data;
    }
    return nullptr;
}

// Whether the server takes 32-bit pixels as QImage holds them: its byte order is this machine's
// and a 32-bit deep image has 32 bits a pixel.
bool takesQImagePixels(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian) return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == 32) return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
    return false;
}

}  // namespace

XEmbedWindowPainter::XEmbedWindowPainter() {
    xcb_connection_t* c = qtConnection();
    if (!c || !takesQImagePixels(c)) return;
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (!render || !render->present) return;
    const auto formats = replyOf(xcb_render_query_pict_formats_reply, c, xcb_render_query_pict_formats(c));
    if (!formats) return;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        if (isARGB32(*it.data)) argbFormat_ = it.data->id;
    }
    if (!argbFormat_) return;
    connection_ = c;
}

XEmbedWindowPainter::~XEmbedWindowPainter() {
    // Qt's connection goes with the application.
    if (!connection_ || qtConnection() != connection_) return;
    freePixmap();
    // The window's picture goes with the window, which may be gone already.
    if (target_.gc) xcb_free_gc(xcb(connection_), target_.gc);
    xcb_flush(xcb(connection_));
}

bool XEmbedWindowPainter::learn(std::uint32_t window) {
    xcb_connection_t* c = xcb(connection_);
    if (target_.gc) xcb_free_gc(c, target_.gc);
    target_ = Target{.window = window};
    const auto geometryCookie = xcb_get_geometry(c, window);
    const auto attributesCookie = xcb_get_window_attributes(c, window);
    const auto formatsCookie = xcb_render_query_pict_formats(c);
    const auto geometry = replyOf(xcb_get_geometry_reply, c, geometryCookie);
    const auto attributes = replyOf(xcb_get_window_attributes_reply, c, attributesCookie);
    const auto formats = replyOf(xcb_render_query_pict_formats_reply, c, formatsCookie);
    if (!geometry || !attributes || !formats) return false;
    target_.root = geometry->root;
    const xcb_render_pictforminfo_t* format = formatInfo(formats.get(), formatOfVisual(formats.get(), attributes->visual));
    if (!format) return false;
    if (geometry->depth == 32 && isARGB32(*format)) {
        // A window with an alpha channel (a tray that gives its icons one): the picture goes
        // straight in.
        target_.hasAlpha = true;
        target_.gc = xcb_generate_id(c);
        xcb_create_gc(c, target_.gc, window, 0, nullptr);
    } else if (geometry->depth == 24 && format->depth == 24) {
        // Qt gives such a window the background of the window it sits in: clearing it shows the
        // panel, and the picture is composited over that.
        target_.windowPicture = xcb_generate_id(c);
        xcb_render_create_picture(c, target_.windowPicture, window, format->id, 0, nullptr);
    } else {
        return false;
    }
    target_.usable = true;
    return true;
}

void XEmbedWindowPainter::fitPixmap(QSize size) {
    if (pixmap_ && pixmapSize_ == size && pixmapRoot_ == target_.root) return;
    freePixmap();
    xcb_connection_t* c = xcb(connection_);
    pixmap_ = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, pixmap_, target_.root, static_cast<std::uint16_t>(size.width()),
                      static_cast<std::uint16_t>(size.height()));
    pixmapPicture_ = xcb_generate_id(c);
    xcb_render_create_picture(c, pixmapPicture_, pixmap_, argbFormat_, 0, nullptr);
    pixmapGC_ = xcb_generate_id(c);
    xcb_create_gc(c, pixmapGC_, pixmap_, 0, nullptr);
    pixmapSize_ = size;
    pixmapRoot_ = target_.root;
}

void XEmbedWindowPainter::freePixmap() {
    if (!pixmap_) return;
    xcb_connection_t* c = xcb(connection_);
    xcb_free_gc(c, pixmapGC_);
    xcb_render_free_picture(c, pixmapPicture_);
    xcb_free_pixmap(c, pixmap_);
    pixmap_ = pixmapPicture_ = pixmapGC_ = 0;
    pixmapSize_ = QSize();
}

bool XEmbedWindowPainter::paint(std::uint32_t window, const QImage& picture) {
    if (!connection_ || !window || picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied ||
        picture.bytesPerLine() != picture.width() * 4 || picture.width() > 0xFFFF || picture.height() > 0xFFFF) {
        return false;
    }
    xcb_connection_t* c = xcb(connection_);
    // One request carries the pixels: they must fit in it (4-byte units, the request's own 6 too).
    const auto length = static_cast<std::uint64_t>(picture.sizeInBytes());
    if (length / 4 + 6 > xcb_get_maximum_request_length(c)) return false;
    if (target_.window != window && !learn(window)) return false;
    if (!target_.usable) return false;

    const auto width = static_cast<std::uint16_t>(picture.width());
    const auto height = static_cast<std::uint16_t>(picture.height());
    if (target_.hasAlpha) {
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, target_.gc, width, height, 0, 0, 0, 32,
                      static_cast<std::uint32_t>(length), picture.constBits());
    } else {
        fitPixmap(picture.size());
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, pixmapGC_, width, height, 0, 0, 0, 32,
                      static_cast<std::uint32_t>(length), picture.constBits());
        xcb_clear_area(c, 0, window, 0, 0, width, height);
        xcb_render_composite(c, XCB_RENDER_PICT_OP_OVER, pixmapPicture_, 0, target_.windowPicture, 0, 0, 0, 0, 0, 0,
                             width, height);
    }
    xcb_flush(c);
    return true;
}

}  // namespace velvane::platform
