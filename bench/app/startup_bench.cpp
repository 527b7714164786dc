// Start-up to the first shown window: chainwave-studio against a minimal Qt Widgets program, on a private
// X server, measured in one run. A window counts as shown when the X server has mapped it and the program
// has drawn into it (the first damage after the map). Target: at most 1.3 times.
//
//   bench_startup PROGRAM BASELINE

#include "BenchStats.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

constexpr int kRounds = 15;
using Clock = std::chrono::steady_clock;

// Starts Xvfb on a free display and answers its name.
QByteArray startXvfb(QProcess& server)
{
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    if (!server.waitForStarted(10000))
        return {};
    QByteArray out;
    while (!out.contains('\n') && server.waitForReadyRead(10000))
        out += server.readAllStandardOutput();
    return ':' + out.trimmed();
}

struct Display
{
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    uint8_t damageEvent = 0; // first event code of the Damage extension
};

struct Times
{
    double mapped = -1; // ms to the map of the first top-level window
    double drawn = -1;  // ms to the first drawing after it
};

// Starts `program` and times its first window.
Times timeToWindow(const char* program, const Display& x)
{
    xcb_connection_t* connection = x.connection;
    const xcb_window_t root = x.root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    const auto start = Clock::now();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program), nullptr};
    Times times;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return times;

    // Drawing anywhere on the screen is reported as damage to the root window; it counts once the
    // program's window is mapped.
    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    xcb_damage_create(connection, damage, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(connection);

    auto elapsed = [start] {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    pollfd pfd{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (times.drawn < 0 && elapsed() < 30000) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & ~0x80;
            if (type == XCB_MAP_NOTIFY && times.mapped < 0 &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect) {
                times.mapped = elapsed();
            } else if (type == x.damageEvent + XCB_DAMAGE_NOTIFY && times.mapped >= 0 && times.drawn < 0) {
                times.drawn = elapsed();
            }
            std::free(event);
        }
        if (times.drawn < 0)
            poll(&pfd, 1, 100);
    }
    xcb_damage_destroy(connection, damage);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    const uint32_t none = 0;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &none);
    xcb_flush(connection);
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        std::free(event);
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM BASELINE\n", argv[0]);
        return 2;
    }
    QProcess server;
    const QByteArray display = startXvfb(server);
    if (display.size() < 2) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    QTemporaryDir config;
    setenv("DISPLAY", display.constData(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()).constData(), 1);
    unsetenv("WAYLAND_DISPLAY");

    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot connect to %s\n", display.constData());
        return 1;
    }
    Display x;
    x.connection = connection;
    x.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!extension || !extension->present) {
        std::fprintf(stderr, "the X server has no Damage extension\n");
        return 1;
    }
    x.damageEvent = extension->first_event;
    xcb_damage_query_version_reply_t* version =
        xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1), nullptr);
    std::free(version);

    // One start of each first, so that both run from a warm page cache.
    timeToWindow(argv[1], x);
    timeToWindow(argv[2], x);
    std::vector<double> programMapped, programDrawn, baselineMapped, baselineDrawn;
    for (int i = 0; i < kRounds; ++i) {
        const Times p = timeToWindow(argv[1], x);
        const Times b = timeToWindow(argv[2], x);
        programMapped.push_back(p.mapped);
        programDrawn.push_back(p.drawn);
        baselineMapped.push_back(b.mapped);
        baselineDrawn.push_back(b.drawn);
    }
    xcb_disconnect(connection);
    server.terminate();
    server.waitForFinished();

    const double p = BenchStats::median(programDrawn);
    const double b = BenchStats::median(baselineDrawn);
    std::printf("medians of %d starts          mapped     drawn\n", kRounds);
    std::printf("chainwave-studio            %7.1f ms %7.1f ms\n", BenchStats::median(programMapped), p);
    std::printf("minimal Qt Widgets program  %7.1f ms %7.1f ms\n", BenchStats::median(baselineMapped), b);
    std::printf("ratio to the first shown (drawn) window: %.2f (target: at most 1.30)\n", p / b);
    return 0;
}
