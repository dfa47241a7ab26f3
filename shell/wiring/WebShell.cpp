/*
 * Connects the update check, the IP query and the address dialog to the shell through hooks. A
 * check started by the menu command or the shell's start-up hook gathers its input from the
 * settings, runs in the shared checker object, and its result is queued back to the interface
 * thread to be shown. Installing loads the web settings and adds the repair command first, then
 * wraps the command hooks already set.
 */
#include "shell/wiring/WebShell.h"

#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"
#include "web/IpLocationDb.h"
#include "shell/wiring/RepairShell.h"
#include "web/UpdateCheck.h"
#include "web/WebDialogs.h"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>

namespace {

CUpdateCheck g_updateCheck;

std::string UpdateHost() {
    std::string host = g_webSettings.updateHost;
    if (!host.empty() && host.back() != '/') host.push_back('/');
    return host;
}

bool IsWebCommand(int id) {
    return id == ID_QUERY_IP || (id == ID_CHECK_UPDATE && !g_webSettings.updateHost.empty());
}

// Runs on the user-interface thread with what the worker found.
void ShowUpdateResult(const UpdateCheckResult& result, bool silent) {
    QWidget* parent = theApp.m_mainWnd;
    UpdateUi ui;
    ui.host = UpdateHost();
    ui.skipLogPath = g_programDir + "temp/update.log";
    ui.msgNo = &g_options.MsgNo;
    ui.askDownload = [parent](const std::string& whatsNew, std::function<void(bool)> answered) {
        AskUpdateDownload(parent, whatsNew, std::move(answered));
    };
    ui.message = [parent](const std::string& text) {
        ShowUpdateMessage(parent, QString::fromStdString(text));
    };
    ui.open = [](const std::string& url) { OpenFileOrUrl(url); };
    ApplyUpdateResult(result, silent, ui);
}

// The main window's IP pop-up: made once, modeless, and shown again for every address.
IpTip FilledIpPopup(const std::string& ip) {
    // QPointer turns null when the dialog is destroyed, so the next call builds a new one instead
    // of using a dangling pointer.
    static QPointer<CShowIPDlg> popup;
    if (!popup) popup = new CShowIPDlg(theApp.m_mainWnd);
    std::string text = popup->ShowIpLocation(ip);
    return IpTip{popup, std::move(text)};
}

void ShowUrlDialog(const std::string& url) {
    CURLDlg dialog(url, theApp.m_mainWnd);
    dialog.m_sendCommand = [](int command) {
        if (g_mainFrame) SendMessage(g_mainFrame, WM_COMMAND, static_cast<WPARAM>(command));
    };
    dialog.DoModal();
}

}  // namespace

void StartUpdateCheck(bool silent) {
    const std::string host = UpdateHost();
    if (host.empty()) return;  // no update host configured: the check is off
    UpdateCheckInput input;
    input.host = host;
    for (int i = 0; i < 4; ++i) input.programVersion[size_t(i)] = int(g_programVersion[i]);
    input.silent = silent;
    input.skipLogPath = g_programDir + "temp/update.log";
    g_updateCheck.Start(std::move(input), [](const UpdateCheckResult& result, bool quiet) {
        // The lambda copies the result because the reference may be gone by the time the queued
        // call runs in the application's event loop.
        QMetaObject::invokeMethod(
            qApp, [result, quiet] { ShowUpdateResult(result, quiet); }, Qt::QueuedConnection);
    });
}

void InstallWebHooks() {
    LoadWebSettings(OptionsFilePath());
    InstallRepairCommand();
    // The earlier handler is kept by value and gets the ids not handled here. It includes the
    // repair command just installed, so assigning without this chain would disable that command.
    auto previous = g_appCommandHook;
    g_appCommandHook = [previous](int id) {
        if (id == ID_QUERY_IP) {
            CQueryIPDlg(theApp.m_mainWnd).DoModal();
            return true;
        }
        if (id == ID_CHECK_UPDATE) {
            StartUpdateCheck(false);
            return true;
        }
        return previous && previous(id);
    };
    auto known = g_shellHooks.appCommandKnown;
    // With no update host the update command is not reported as known here, though the handler
    // above would still accept its id and start nothing.
    g_shellHooks.appCommandKnown = [known](int id) {
        return IsWebCommand(id) || (known && known(id));
    };
    g_shellHooks.startUpdateCheck = [](bool silent) { StartUpdateCheck(silent); };
    g_shellHooks.stopUpdateCheck = [](int timeoutMs) { return g_updateCheck.Stop(timeoutMs); };
    CVexalView::s_mouseHooks.ipPopup = FilledIpPopup;
    CVexalView::s_mouseHooks.urlDialog = ShowUrlDialog;
}
