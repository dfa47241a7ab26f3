#include "shell/wiring/RepairShell.h"

#include "session/core/GarbleRepair.h"
#include "session/core/InstalledFiles.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "shell/frame/BbsCommands.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"

#include <QCoreApplication>

namespace {

void LoadTable() {
    // The user's own table in the data folder wins over the one the build puts beside the
    // program, which wins over an installed program's.
    if (LoadGarbleTable(g_programDir + "codech.frc")) return;
    if (LoadGarbleTable(QCoreApplication::applicationDirPath().toStdString() + "/codech.frc"))
        return;
    LoadGarbleTable(ShippedResourceFolder() + "/codech.frc");
}

}  // namespace

void RepairViewScreen(CVexalView* view) {
    // The bottom line is the BBS's status line, drawn by the host: it is left as it is.
    for (int row = 0; row < view->Session().m_termHeight - 1; ++row) {
        const std::string text = view->Session().m_emu.GetRowText(row);
        const std::string repaired = RepairGarbledText(text);
        if (repaired != text)
            view->Session().m_overlay.SetRowText(view->Session().m_emu, repaired, row);
    }
    view->RefreshLayout();
}

void InstallRepairCommand() {
    LoadTable();
    auto previous = g_appCommandHook;
    g_appCommandHook = [previous](int id) {
        if (id == kCmdRepairGarbled) {
            if (CMainFrame* frame = theApp.m_mainWnd; frame && frame->ActiveView())
                RepairViewScreen(frame->ActiveView());
            return true;
        }
        return previous && previous(id);
    };
    auto known = g_shellHooks.appCommandKnown;
    g_shellHooks.appCommandKnown = [known](int id) {
        if (id == kCmdRepairGarbled) return HasGarbleTable();
        return known && known(id);
    };
}
