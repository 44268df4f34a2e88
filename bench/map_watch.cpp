// map_watch TITLE: the moment a window is mapped, for the start-up figures of
// scripts/run-bench.sh under Xvfb (no window manager, so every top-level window is a child of
// the root). Watches the root's children being mapped, prints "ready" once it does, then, for
// the first window titled TITLE (WM_NAME, exactly), "mapped_ns=N window=ID": N the wall-clock
// time of the map in ns since the epoch (as `date +%s%N` tells it), ID the window as a decimal
// number for xdotool. Status 0 then; 1 after 30 s without such a window; 2 without a display.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string_view>

namespace {

constexpr int TimeoutMs = 30000;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

bool Titled(xcb_connection_t* Connection, xcb_window_t Window, std::string_view Title)
{
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(Connection, 0, Window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(Connection, cookie, nullptr));
    if (!reply)
        return false;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    return std::string_view(static_cast<const char*>(xcb_get_property_value(reply.get())), length) == Title;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: map_watch TITLE\n", stderr);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fputs("map_watch: cannot open the display\n", stderr);
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Checked, so that "ready" is printed only once the server watches for us.
    if (std::unique_ptr<xcb_generic_error_t, FreeDeleter> error{
            xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask))}) {
        std::fputs("map_watch: cannot watch the root window\n", stderr);
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
        while (std::unique_ptr<xcb_generic_event_t, FreeDeleter> event{xcb_poll_for_event(connection)}) {
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
                continue;
            const auto when = std::chrono::system_clock::now();
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
            if (!Titled(connection, window, argv[1]))
                continue;
            std::printf("mapped_ns=%lld window=%u\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count()),
                        static_cast<unsigned>(window));
            return 0;
        }
        if (xcb_connection_has_error(connection))
            return 2;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return 1;
        pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}
