// kwinkeys.cpp - keys into kwin through its fake input (KWIN_WAYLAND_NO_PERMISSION_CHECKS=1).
//
//     velmora_kwinkeys [-d MS] [-s HOLD_MS] KEY...
//
// Each KEY (space, Return, F5, KP_Add, KP_Subtract, Escape, a letter or a digit) is pressed
// and released, MS apart (default 100); HOLD_MS waits after the last one.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace {

// Sends key presses to the compositor over a Wayland connection. The registry listener fills this
// pointer during the first round trip; main stops if it is still null, then turns each argument
// into a key code and sends a press and a release. The connection has to stay open until the last
// key has been handled.
org_kde_kwin_fake_input *input = nullptr;

void global(void *, wl_registry *registry, std::uint32_t name, const char *interface,
            std::uint32_t version)
{
    // Binds version 4 even if more is offered, as keyboard_key needs that version; with an older
    // one the pointer stays null.
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        input = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

// Does nothing but must exist, since libwayland aborts on an event whose listener entry is null.
void removed(void *, wl_registry *, std::uint32_t) {}

int keycode(const std::string &key)
{
    static const std::map<std::string, int> codes = {
        {"space", KEY_SPACE},
        {"Return", KEY_ENTER},
        {"Escape", KEY_ESC},
        {"Tab", KEY_TAB},
        {"KP_Add", KEY_KPPLUS},
        {"KP_Subtract", KEY_KPMINUS},
        {"Up", KEY_UP},
        {"Down", KEY_DOWN},
        {"Page_Up", KEY_PAGEUP},
        {"Page_Down", KEY_PAGEDOWN},
        {"Home", KEY_HOME},
        {"End", KEY_END},
        {"Shift_L", KEY_LEFTSHIFT},
        {"F5", KEY_F5},
        {"F8", KEY_F8},
    };
    if (const auto it = codes.find(key); it != codes.end())
        return it->second;
    static const char *letters = "qwertyuiop";
    // The codes from KEY_Q to KEY_P follow each other in the order of this string: e is at index 2
    // and gives KEY_Q + 2, which is KEY_E.
    if (key.size() == 1 && std::strchr(letters, key[0]))
        return KEY_Q + static_cast<int>(std::strchr(letters, key[0]) - letters);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    int delay = 100, hold = 0, k = 1;
    // Options come in pairs before the keys, and k + 1 < argc makes sure the value exists. With
    // "-d 50 space" k ends at 3, the first key.
    for (; k + 1 < argc && (std::strcmp(argv[k], "-d") == 0 || std::strcmp(argv[k], "-s") == 0);
         k += 2)
        (argv[k][1] == 'd' ? delay : hold) = std::atoi(argv[k + 1]);
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "velmora_kwinkeys: no Wayland display\n");
        return 1;
    }
    static const wl_registry_listener listener = {global, removed};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    // Returns once the globals have been announced, so the test of input below is final.
    wl_display_roundtrip(display);
    if (!input) {
        std::fprintf(stderr, "velmora_kwinkeys: the compositor has no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input, "velmora tests", "keys of a scenario");
    for (; k < argc; ++k) {
        const int code = keycode(argv[k]);
        // Keys are looked up one by one, so those before an unknown one have already been sent.
        if (code < 0) {
            std::fprintf(stderr, "velmora_kwinkeys: unknown key %s\n", argv[k]);
            return 1;
        }
        org_kde_kwin_fake_input_keyboard_key(input, static_cast<std::uint32_t>(code), 1);
        org_kde_kwin_fake_input_keyboard_key(input, static_cast<std::uint32_t>(code), 0);
        // Flushes the requests and waits until the compositor has handled them; the sleep alone
        // would leave them in the client's buffer.
        wl_display_roundtrip(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
