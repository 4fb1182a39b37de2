// xsaverstate.cpp - prints the state of the X screen saver of $DISPLAY: off, on, cycle or
// disabled (the MIT-SCREEN-SAVER extension's QueryInfo). Exit status 1 without a display
// or the extension.
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("xsaverstate: cannot open the display\n", stderr);
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_screensaver_query_info_reply_t *info =
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, screen->root), nullptr);
    if (!info) {
        std::fputs("xsaverstate: no screen saver extension\n", stderr);
        xcb_disconnect(c);
        return 1;
    }
    static const char *const names[] = {"off", "on", "cycle", "disabled"};
    std::puts(info->state < 4 ? names[info->state] : "unknown");
    std::free(info);
    xcb_disconnect(c);
    return 0;
}
