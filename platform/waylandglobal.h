// waylandglobal.h - a global of the compositor bound past Qt's event queue.
#pragma once

#include <cstdint>

struct wl_display;
struct wl_event_queue;
struct wl_interface;

namespace velmora {

/// Whether the application runs on Qt's Wayland platform (any of its variants).
bool onwayland();

/// Binds the compositor's first global of interface at version, through a registry of its
/// own and a round trip on a queue of our own, which dispatches nothing of Qt's. The proxy
/// is on queue, or, when queue is nullptr, on the default queue (which Qt dispatches on the
/// GUI thread). nullptr when the compositor has none.
void *bindglobal(wl_display *display, const wl_interface *interface, std::uint32_t version,
                 wl_event_queue *queue = nullptr);

} // namespace velmora
