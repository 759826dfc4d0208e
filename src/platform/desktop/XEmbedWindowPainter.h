#pragma once

#include <QImage>

#include <cstdint>

namespace velvane::platform {

// Shows a picture in a docked tray icon's window with a few one-way requests to the X server:
// the picture's pixels sent once, then laid over the panel's background the way Qt's tray icons
// are drawn (composited over what the tray draws behind its icons where the window has no alpha
// channel, as they are where it has one).
//
// Why not through Qt: a repaint of the icon's widget goes through Qt's backing store, which waits
// for the X server (a round trip) before each paint and draws the picture twice on its way. The
// figures change every second on a busy machine.
//
// The requests go on Qt's own X connection, in order with Qt's: its repaints of the same window
// (a resize, an expose) come before or after, never between. Qt keeps drawing the window where
// it must; the caller makes sure Qt draws the same picture then.
class XEmbedWindowPainter {
public:
    // Works on X11 with the RENDER extension; elsewhere every paint() answers false.
    XEmbedWindowPainter();
    ~XEmbedWindowPainter();
    XEmbedWindowPainter(const XEmbedWindowPainter&) = delete;
    XEmbedWindowPainter& operator=(const XEmbedWindowPainter&) = delete;

    // Shows `picture` (premultiplied ARGB, as many pixels as the window has) in `window` from its
    // top left corner. False, having sent nothing, where this cannot draw as Qt would (a window of
    // an unusual depth or visual, a server of the other byte order); the caller has Qt draw then.
    bool paint(std::uint32_t window, const QImage& picture);

private:
    // What is known of the window drawn into last; learnt once per window.
    struct Target {
        std::uint32_t window = 0;
        std::uint32_t root = 0;
        bool usable = false;
        // A window with an alpha channel takes the picture as it is; any other is cleared to the
        // panel's background, and the picture composited over it from a pixmap of ours.
        bool hasAlpha = false;
        std::uint32_t windowPicture = 0;
        std::uint32_t gc = 0;
    };
    bool learn(std::uint32_t window);
    // A pixmap of `size` for the window's screen.
    void fitPixmap(QSize size);
    void freePixmap();

    void* connection_ = nullptr;
    bool renderPresent_ = false;
    std::uint32_t argbFormat_ = 0;
    Target target_;
    // The pixmap the picture is sent to before it is composited, with its picture and GC.
    std::uint32_t pixmap_ = 0;
    std::uint32_t pixmapPicture_ = 0;
    std::uint32_t pixmapGC_ = 0;
    QSize pixmapSize_;
    std::uint32_t pixmapRoot_ = 0;
};

}  // namespace velvane::platform
