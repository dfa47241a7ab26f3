// A stand-in for a start of the program in the control-port tests: joins the shared block and
// the control channel as the program does and reports on stdout what happens ("PORT n",
// "MESSAGE text" for a box the program would show, "REFUSED", then "CODE c payload" for every
// datagram taken). Ends when stdin closes.
// Usage: control_probe <base port> <allow multi 0|1> [address]
#include "shell/desktop/ControlSock.h"
#include "shell/desktop/SharedInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    g_sharedInstance.Open("control_probe");
    const int count = g_sharedInstance.InstanceCount();
    if (count <= 0) g_sharedInstance.SetAllowMulti(std::atoi(argv[2]) != 0);
    CControlSock sock;
    sock.SetBasePort(std::atoi(argv[1]));
    sock.showMessage = [](const std::string& text) {
        std::printf("MESSAGE %s\n", text.c_str());
        std::fflush(stdout);
    };
    if (!sock.CheckSingleInstance(g_sharedInstance.AllowMulti(), count, argc > 3 ? argv[3] : "")) {
        std::printf(sock.WokeRunningCopy() ? "REFUSED, HANDED OVER\n" : "REFUSED\n");
        return 0;
    }
    InstanceRegistration registration(g_sharedInstance);
    registration.Count();
    std::printf("PORT %d COUNT %d\n", sock.Port(), g_sharedInstance.InstanceCount());
    std::fflush(stdout);
    sock.onCode = [](std::uint32_t code, const std::string& payload) {
        std::printf("CODE %u %s\n", code, payload.c_str());
        std::fflush(stdout);
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    return app.exec();
}
