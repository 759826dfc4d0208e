#pragma once

#include <QIcon>
#include <QImage>

namespace velvane::platform {

// A tray icon whose picture changes in place: one icon, and one engine behind it, for the life of
// the tray item, drawing whichever picture it holds now.
//
// Why not a new QIcon for each picture: Qt's pixmap icons put every picture they draw into the
// process-wide pixmap cache under a key made from that picture, so an icon given a new picture
// every second keeps each old picture alive until the cache is full (10 MB by default), and the
// heap grows all that time. This engine keeps no picture but the current one.
class PictureIcon {
public:
    PictureIcon();
    PictureIcon(const PictureIcon&) = delete;
    PictureIcon& operator=(const PictureIcon&) = delete;

    // What to give the tray. Every copy of it shows the current picture.
    const QIcon& icon() const { return icon_; }
    const QImage& picture() const;

    // Shows `picture` from now on; returns false, keeping the picture held, when it looks the
    // same as that one.
    bool setPicture(QImage picture);

private:
    class Engine;
    Engine* engine_;  // owned by icon_
    QIcon icon_;
};

}  // namespace velvane::platform
