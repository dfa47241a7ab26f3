#include "shell/program/Termination.h"

#include "platform/IniFile.h"
#include "platform/TerminationRequest.h"
#include "script/PythonHost.h"
#include "settings/UserProfile.h"
#include "shell/frame/MainFrame.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>

#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

int g_signalPipe[2] = {-1, -1};
sem_t g_deadlineStart;

// The orderly way waits a bounded time at every step (script threads, picture downloads) and
// takes seconds; past this, far beyond what a loaded machine needs for it, the process is ended
// even so, the files on disk whole as each is written.
constexpr int kExitDeadlineSeconds = 30;
constexpr int kDeadlineExitCode = 3;

void OnTerminateSignal(int) {
    const int savedErrno = errno;
    g_terminationRequested = true;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    // A script hook that never returns would keep the event loop from the byte.
    InterruptScriptsForExit();
    ::sem_post(&g_deadlineStart);
    errno = savedErrno;
}

// Waits for the first request, then gives the orderly way its time.
void StartExitDeadline() {
    if (::sem_init(&g_deadlineStart, 0, 0) != 0) return;
    std::thread([] {
        while (::sem_wait(&g_deadlineStart) != 0 && errno == EINTR) {}
        ::sleep(kExitDeadlineSeconds);
        static const char text[] = "Vexal: the orderly exit did not finish in time; ending now\n";
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
        ::_exit(kDeadlineExitCode);
    }).detach();
}

void AnswerTerminateRequest() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
    // Dialogs that wait for the user (a tip, a question) give way first.
    while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->done(QDialog::Rejected);
    if (g_mainFrame && !g_mainFrame->m_closed) g_mainFrame->CloseWithoutQuestions();
    // Closing a hidden frame (the boss key) is no last window closing, and a dialog's own loop
    // may go on where the first one gave way: every loop ends, and one started from now on
    // returns at once.
    QCoreApplication::exit(0);
}

// Runs at exit(): after main has returned the frame has closed in its orderly way and the
// application object is gone; from inside the event loop (the toolkit's end on a broken X
// connection) the frame still stands, and only the user-interface thread may touch it.
void SaveWhatCanBeSaved() {
    if (!qApp || QThread::currentThread() != qApp->thread()) return;
    if (g_mainFrame) g_mainFrame->SaveAtSuddenEnd();
    WriteHeldProfileWrites();
    g_userProfile.SaveOnce();
}

}  // namespace

// SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C in the terminal, the terminal
// or the ssh session it was started from closing) close the program in its orderly way, so the
// options and the profile are saved as on a normal exit. A start under nohup keeps ignoring
// SIGHUP: it is meant to outlive its terminal.
void CatchTerminateSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    StartExitDeadline();
    struct sigaction action {};
    action.sa_handler = OnTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signum : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        if (signum == SIGHUP && ::sigaction(SIGHUP, nullptr, &before) == 0 &&
            before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signum, &action, nullptr);
    }
}

void AnswerTerminateRequests(QObject* owner) {
    if (g_signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, AnswerTerminateRequest);
}

// Registered this late, the save runs before the destructors of everything made before the
// event loop, which it uses.
void SaveOnSuddenExit() { std::atexit(SaveWhatCanBeSaved); }
