// The frame's commands on the sessions' text: the clipboard, the selection's shape, the

#include "session/core/TextHelpers.h"
// IP-location marking, and running a script file.
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"

#include <QFileInfo>

#include <cctype>

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void CMainFrame::ForEachView(const std::function<void(CVexalView&)>& act) const {
    for (int i = 0; i < m_sessions.m_count; ++i)
        if (m_sessions.m_windows[i] && m_sessions.m_windows[i]->m_view)
            act(*m_sessions.m_windows[i]->m_view);
}

void CMainFrame::CopySelection(bool colour) {
    if (CVexalView* view = ActiveView()) view->CopyToClipboard(colour);
}

void CMainFrame::PasteClipboard(bool colour) {
    if (CVexalView* view = ActiveView()) view->PasteFromClipboard(colour);
}

void CMainFrame::ToggleSelectRect() {
    if (!ActiveView()) return;
    g_options.SelectRect = !g_options.SelectRect;
    ForEachView([](CVexalView& view) { view.RedrawSelection(); });
}

void CMainFrame::ToggleIpMarking() {
    if (!QFileInfo::exists(QString::fromStdString(AbsolutePath(g_options.IPWryDatFile)))) {
        constexpr int kNoIpDatabase = 61442;  // "指定的IP数据库文件不存在！..."
        ShellMessageBox(this, LoadLangUtf8(kNoIpDatabase).c_str(), "");
        g_options.ShowIPAuto = false;
    } else {
        g_options.ShowIPAuto = !g_options.ShowIPAuto;
    }
    // Every session marks (or no longer marks) what its host draws from now on; the active
    // one also marks or restores the rows it shows at once.
    ForEachView([](CVexalView& view) { view.Session().ApplySiteToEmulator(); });
    if (CVexalView* view = ActiveView()) view->RefreshLayout(g_options.ShowIPAuto ? 1 : 2);
}

bool CMainFrame::CanRunScriptFiles() const { return g_shellHooks.runScriptFile || g_vbsReady; }

void CMainFrame::RunScriptFileCommand() {
    CFileDialogEx dialog(true, "", "",
                         CFileDialogEx::OFN_HIDEREADONLY | CFileDialogEx::OFN_NOCHANGEDIR,
                         FileFilter(kScriptFileFilter).c_str(), this);
    if (dialog.DoModal() != IDOK) return;
    const std::string path = dialog.GetPathName();
    const std::string ext = Lower(dialog.GetFileExt());
    if (ext == "py") {
        const int active = m_sessions.SerialAt(m_sessions.m_active);
        if (g_shellHooks.runScriptFile) g_shellHooks.runScriptFile(path, active > 0 ? active : -1);
        return;
    }
    // Every other kind goes to the VBScript engine (a ".js" file too: it is parsed as VBScript).
    m_vbsHost.RunChosenScript(path);
}
