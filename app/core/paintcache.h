// paintcache.h - what the paint tick keeps between frames (timer thread only).
#pragma once

#include <QImage>

namespace velmora {

struct PaintCache {
    /// The back buffer the picture is composed in.
    QImage backbuffer;
};

} // namespace velmora
