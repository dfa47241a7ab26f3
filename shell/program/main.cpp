#include "platform/IniFile.h"
#include "script/PythonHost.h"
#include "settings/UserProfile.h"
#include "shell/frame/FirstFrame.h"
#include "shell/app/VexalApp.h"
#include "shell/desktop/WindowsOnScreen.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/OwnIcons.h"
#include "shell/program/ProgramPieces.h"
#include "shell/program/Termination.h"

#include <QApplication>
#include <QStyle>

int main(int argc, char** argv) {
    CatchTerminateSignals();
    StartMark("main");
    QApplication app(argc, argv);
    StartMark("application");
    // The style the toolkit chose (or -style named), with stock icons that need no image plugin.
    QApplication::setStyle(new CStockIconStyle(QApplication::style()->name()));
    QApplication::setApplicationName(QStringLiteral("Vexal"));
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setQuitOnLastWindowClosed(true);
    AnswerTerminateRequests(&app);
    KeepDialogsOnScreen(app);
    InstallProgramPieces();
    if (!theApp.InitInstance(QApplication::arguments())) {
        theApp.LeaveInstance();
        return theApp.RefusedStartCode();
    }
    // A termination request during start-up may have closed the frame already.
    const bool running = g_mainFrame && !g_mainFrame->m_closed;
    SaveOnSuddenExit();
    const int loop = running ? QApplication::exec() : 0;
    const int code = theApp.ExitInstance();
    ReleaseProgramPieces();
    // The per-user file is written once here, while everything it refers to still lives,
    // rather than from a static destructor whose order against other globals is unknown.
    WriteHeldProfileWrites();
    g_userProfile.SaveOnce();
    return loop != 0 ? loop : code;
}
