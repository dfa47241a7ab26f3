#include "script/PythonHost.h"
#include "settings/UserProfile.h"
#include "shell/app/FirstFrame.h"
#include "shell/app/VexalApp.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/OwnIcons.h"
#include "shell/program/ProgramPieces.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QStyle>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminateSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    // A script hook that never returns would keep the event loop from the byte.
    InterruptScriptsForExit();
    errno = savedErrno;
}

// SIGTERM and SIGINT (a logout, a service manager, Ctrl+C in the terminal) close the program in
// its orderly way, so the options and the profile are saved as on a normal exit.
void InstallTerminateHandler(QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        // Dialogs that wait for the user (a tip, a question) give way first.
        while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(QDialog::Rejected);
        if (g_mainFrame) g_mainFrame->CloseWithoutQuestions();
        else QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    StartMark("main");
    QApplication app(argc, argv);
    StartMark("application");
    // The style the toolkit chose (or -style named), with stock icons that need no image plugin.
    QApplication::setStyle(new CStockIconStyle(QApplication::style()->name()));
    QApplication::setApplicationName(QStringLiteral("Vexal"));
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(true);
    InstallTerminateHandler(&app);
    InstallProgramPieces();
    if (!theApp.InitInstance(QApplication::arguments())) {
        theApp.LeaveInstance();
        return 1;
    }
    // A termination request during start-up may have closed the frame already.
    const bool running = g_mainFrame && !g_mainFrame->m_closed;
    const int loop = running ? QApplication::exec() : 0;
    const int code = theApp.ExitInstance();
    ReleaseProgramPieces();
    // The per-user file is written once here, while everything it refers to still lives,
    // rather than from a static destructor whose order against other globals is unknown.
    g_userProfile.SaveOnce();
    return loop != 0 ? loop : code;
}
