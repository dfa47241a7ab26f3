// The main frame's side of the new-mail mark: the recogniser of each session tells it when the
// mark appears or goes.
#include "session/page/ViewStatus.h"
#include "session/core/Options.h"
#include "shell/frame/MainFrame.h"
#include "shell/desktop/Sound.h"

void CMainFrame::InstallMailHandling() { g_pageStateHooks.mainFrame = this; }

void CMainFrame::RemoveMailHandling() {
    if (g_pageStateHooks.mainFrame == this) g_pageStateHooks.mainFrame = nullptr;
}

LRESULT CMainFrame::OnNewMail(WPARAM view, LPARAM arrived) {
    (void)view;
    // The mark going away is no news.
    if (arrived == 1 && g_options.MailWaveFile != "0") PlayWaveFile(g_options.MailWaveFile);
    return 1;
}
