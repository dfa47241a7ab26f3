// The main frame's BBS commands that open dialogs on the active session: the article, list and
// digest downloads and the batch sender, each with its away text for exactly as long as its
// modal dialog is open, and the site properties of the session's site. Their enable rules are
// rows of the command table.
#include "bbs/write/BatDlg.h"
#include "bbs/write/BoardCommands.h"
#include "bbs/download/DownloadDialogs.h"
#include "bbs/message/MessageLog.h"
#include "session/page/ViewStatus.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/AddressBook.h"
#include "settings/AddressBookDlg.h"
#include "settings/SitePages.h"
#include "settings/UserProfile.h"
#include "shell/frame/BbsCommands.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/FrameApplication.h"

#include <QPointer>

namespace {

// The site-properties command's complaint when the session's site is not in the address book.
constexpr int kSiteNotFoundText = 61325, kSiteNotFoundCaption = 61326;

constexpr const char* kDownloadAway = "我在下载文章，请稍候再找我 :-)";
constexpr const char* kBatchAway = "我在执行批处理，请稍候再找我 :-)";

// The away text is in force from here to the end of the scope, the modal dialog's life.
class AwayWhileOpen {
public:
    AwayWhileOpen(CMainFrame& frame, const char* utf8) : m_frame(frame) {
        m_frame.SetAutoReply(Utf8ToGbk(utf8));
    }
    ~AwayWhileOpen() { m_frame.SetAutoReply(std::nullopt); }
    AwayWhileOpen(const AwayWhileOpen&) = delete;
    AwayWhileOpen& operator=(const AwayWhileOpen&) = delete;

private:
    CMainFrame& m_frame;
};

}  // namespace

int SitePropertiesPage(int id) {
    switch (id) {
    case kCmdSiteProperties: return -1;
    case kCmdSiteDecode: return 1;
    case kCmdSiteAutoLogin: return 2;
    case kCmdSiteFont: return 4;
    case kCmdSiteColours: return 5;
    default: return -2;
    }
}

void CMainFrame::SetAutoReply(const std::optional<std::string>& text) { ::SetAutoReply(text); }

void CMainFrame::OnDownloadArticle() {
    CVexalView* view = ActiveView();
    if (!view) return;
    AwayWhileOpen away(*this, kDownloadAway);
    RunArticleDownload(view, this);
}

void CMainFrame::OnBatchDownload() {
    CVexalView* view = ActiveView();
    if (!view || view->Session().m_paused) return;
    AwayWhileOpen away(*this, kDownloadAway);
    RunBatchDownload(view, this);
}

void CMainFrame::OnRunBatch() {
    CVexalView* view = ActiveView();
    if (!view || !view->IsOnline()) return;
    AwayWhileOpen away(*this, kBatchAway);
    RunBatchDialog(view, this);
}

void CMainFrame::RefreshAllLayouts() {
    ForEachView([](CVexalView& view) { view.RefreshLayout(); });
}

void CMainFrame::OpenSiteProperties(int startPage) {
    QPointer<CVexalView> view = ActiveView();
    if (!view) return;
    const std::string name(view->Session().m_site.Name());
    auto updateCurrentSite = [&name](const SiteRecord& edited) {
        if (SameSiteName(g_currentSite.Name(), name)) g_currentSite.CopyFrom(edited);
    };
    if (view->Session().m_quickConnect) {
        if (EditSiteProperties(&view->Session().m_site, startPage, this) != 1 || !view) return;
        view->LoadViewSiteOptions(false);
        RefreshAllLayouts();
        updateCurrentSite(view->Session().m_site);
        return;
    }
    CAddrBook book;
    const SiteRecord* found =
        book.FindSite(g_userProfile.m_userName, g_userProfile.m_bookPath, name);
    if (!found) {
        ShellErrorBox(this, GbkToUtf8(LoadLangString(kSiteNotFoundText)).c_str(),
                      GbkToUtf8(LoadLangString(kSiteNotFoundCaption)).c_str());
        return;
    }
    SiteRecord edited;
    edited.CopyFrom(*found);
    if (EditSiteProperties(&edited, startPage, this) != 1) return;
    // The book keeps the edit even when the session went while the sheet was open; a book that
    // may not be written (too big to be read whole) says so.
    CMessageBoxPrompter boxes(this);
    book.SetPrompter(&boxes);
    book.UpdateSite(edited);
    if (view && ActiveView() == view && SameSiteName(view->Session().m_site.Name(), name)) {
        // A new host name must be looked up again on the next connect.
        if (view->Session().m_site.Host() != edited.Host()) view->Session().m_resolved = 0;
        view->Session().m_site.CopyFrom(edited);
        view->LoadViewSiteOptions(false);
    }
    RefreshAllLayouts();
    updateCurrentSite(edited);
}
