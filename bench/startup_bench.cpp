// Start-up timing for bench/startup, in two modes:
//
//   startup_bench reference
//       The reference program: a Qt Widgets application that shows one empty window.
//   startup_bench time PROGRAM [ARGUMENTS...]
//       Starts PROGRAM and watches the X server from outside: prints the milliseconds from just
//       before the process is started to the first MapNotify of a top-level window that belongs
//       to it (_NET_WM_PID), then asks that window to close (WM_DELETE_WINDOW) and waits for the
//       process to end. The display is the one in DISPLAY; no window manager is expected, so
//       top-level windows are the root's children.

#include <QApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kMapTimeoutMs = 20000;
constexpr int kExitTimeoutMs = 5000;

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int reference(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.show();
    return app.exec();
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

// The process id a window carries, or -1 when it carries none.
long windowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    long pid = -1;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

// Waits up to timeoutMs for the child to end; true when it has.
bool reaped(pid_t child, int timeoutMs) {
    const double deadline = nowMs() + timeoutMs;
    while (nowMs() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return true;
        usleep(2000);
    }
    return false;
}

int timeProgram(char** command) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "startup_bench: cannot open the display\n");
        return 2;
    }
    const int fd = xcb_get_file_descriptor(connection);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    const xcb_atom_t protocolsAtom = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteAtom = atom(connection, "WM_DELETE_WINDOW");

    // Every window mapped on the root from now on is reported to us. The round trip makes sure
    // the server has taken the mask before the program starts.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("startup_bench: fork");
        return 2;
    }
    if (child == 0) {
        execvp(command[0], command);
        std::perror("startup_bench: exec");
        _exit(127);
    }

    double mappedAt = -1;
    xcb_window_t mapped = XCB_WINDOW_NONE;
    while (mapped == XCB_WINDOW_NONE) {
        const double left = start + kMapTimeoutMs - nowMs();
        int status = 0;
        if (left <= 0 || waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "startup_bench: %s showed no window\n", command[0]);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return 1;
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left < 50 ? left : 50));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const double at = nowMs();
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped == XCB_WINDOW_NONE) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                const long owner = windowPid(connection, map->window, pidAtom);
                if (owner == child || owner == -1) {
                    mapped = map->window;
                    mappedAt = at;
                }
            }
            std::free(event);
        }
    }
    std::printf("%.1f\n", mappedAt - start);
    std::fflush(stdout);

    // Closed the way a user closes it; a program that stays is ended.
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = mapped;
    close.type = protocolsAtom;
    close.data.data32[0] = deleteAtom;
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, mapped, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&close));
    xcb_flush(connection);
    if (!reaped(child, kExitTimeoutMs)) {
        std::fprintf(stderr, "startup_bench: %s did not close; killed\n", command[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    xcb_disconnect(connection);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "reference") == 0)
        return reference(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "time") == 0)
        return timeProgram(argv + 2);
    std::fprintf(stderr, "usage: startup_bench reference | time PROGRAM [ARGUMENTS...]\n");
    return 2;
}
