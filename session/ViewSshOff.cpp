// A build without SSH sessions: the view reports the site as unreachable instead of starting
// plink. Used only while the SSH part is left out of the build (VEXAL_VIEW_SSH off).
#include "session/VexalView.h"

bool CVexalView::StartSsh() {
    OnConnectError(0, "SSH is not available in this build");
    return false;
}

void CVexalView::StopSsh() { m_plinkRunning = false; }

void CVexalView::OnPlinkData(WPARAM) {}

int CVexalView::AskUserPass(std::string&, std::string&, int&) { return 0; }
