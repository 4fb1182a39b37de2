// waylandglobal.cpp - a global of the compositor bound past Qt's event queue.
#include "waylandglobal.h"

#include <QGuiApplication>

#include <wayland-client.h>

#include <cstring>

namespace velmora {

// Tells a Wayland platform by its name's prefix, so "wayland-egl" counts too, and looks up a
// compositor global in one blocking round trip, during which the registry listener binds the match
// into a local record.
bool onwayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void *bindglobal(wl_display *display, const wl_interface *interface, std::uint32_t version,
                 wl_event_queue *queue)
{
    struct Wanted {
        const wl_interface *interface;
        std::uint32_t version;
        void *bound = nullptr;
    } wanted{interface, version};
    static const wl_registry_listener listener = {
        [](void *data, wl_registry *registry, std::uint32_t name, const char *offered,
           std::uint32_t) {
            auto *w = static_cast<Wanted *>(data);
            if (!w->bound && std::strcmp(offered, w->interface->name) == 0)
                w->bound = wl_registry_bind(registry, name, w->interface, w->version);
        },
        [](void *, wl_registry *, std::uint32_t) {}};
    wl_event_queue *own = queue ? queue : wl_display_create_queue(display);
    // The registry inherits the wrapper's queue at creation; set afterwards, its first events
    // could already be dispatched from the default queue.
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), own);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &listener, &wanted);
    // The server announces its globals before it answers the round trip, so the listener has run
    // by the time this returns.
    const bool answered = wl_display_roundtrip_queue(display, own) >= 0;
    wl_registry_destroy(registry);
    // The bind may have happened before the round trip failed; the proxy is dropped so that
    // failure yields nullptr.
    if (!answered && wanted.bound) {
        wl_proxy_destroy(static_cast<wl_proxy *>(wanted.bound));
        wanted.bound = nullptr;
    }
    // The bound proxy inherited own from the registry and must leave it before the queue is
    // destroyed below.
    if (wanted.bound && !queue)
        wl_proxy_set_queue(static_cast<wl_proxy *>(wanted.bound), nullptr);
    if (!queue)
        wl_event_queue_destroy(own);
    return wanted.bound;
}

} // namespace velmora
