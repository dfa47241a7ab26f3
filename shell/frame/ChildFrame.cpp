/*
 * Holds one terminal view in an MDI window, passes the view's signals on to the main frame, and
 * controls how the window closes and resizes. A close runs through closeEvent, which may ask with
 * CCloseDlg, then ends the session, takes the window off the main frame's list and posts a notice;
 * the destructor does the removal if that path was never taken. A resize is corrected afterwards
 * to the size SnapToCells works out. The main frame is reached through a global that may be null,
 * so it is tested before use.
 */
#include "shell/frame/ChildFrame.h"

#include "session/core/HotKey.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "session/core/StatusText.h"
#include "shell/frame/FrameApplication.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdlib>

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

// ---------------------------------------------------------------- close dialog

CCloseDlg::CCloseDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("IDD151"));
    setWindowTitle(U("关闭窗口"));
    auto* text = new QLabel(
        U("  如果你想获取经验值,请选快速离站,否则可以直接关闭。\n  如果不想关闭，可以选择取消。"),
        this);
    ShellControlId(text, 1313);
    auto* quick =
        new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), U("快速离站(&Q)"), this);
    ShellControlId(quick, 1);
    quick->setDefault(true);
    auto* close = new QPushButton(U("直接关闭(&X)"), this);
    ShellControlId(close, 1011);
    auto* cancel = new QPushButton(U("取消(&C)"), this);
    ShellControlId(cancel, 2);
    m_box = new QCheckBox(U("下次不再询问(&N)"), this);
    ShellControlId(m_box, 1201);
    m_box->setChecked(m_dontAskAgain != 0);
    connect(m_box, &QCheckBox::toggled, this, [this](bool on) { m_dontAskAgain = on ? 1 : 0; });
    // Quick leaving and plain closing both end the dialog as accepted; m_quickLeave is what tells
    // them apart for the caller.
    connect(quick, &QPushButton::clicked, this, [this] {
        m_quickLeave = 1;
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CCloseDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_box);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(quick);
    row->addWidget(close);
    row->addWidget(cancel);
    layout->addLayout(row);
    ShellTranslateDialog(this, 151);
}

int CCloseDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Escape and the dialog's own close button arrive here as well as the cancel button. The tick is
// stored because the caller takes it over even after a cancel.
void CCloseDlg::reject() {
    m_dontAskAgain = m_box->isChecked() ? 1 : 0;
    QDialog::reject();
}

// ---------------------------------------------------------------- cell snapping

void SnapToCells(const CellSnapInput& in, int* outW, int* outH) {
    *outW = in.newW;
    *outH = in.newH;
    if (in.cols <= 0 || in.rows <= 0) return;
    if (!(in.charHWRatio > 0 || in.fixedFont)) return;
    if (in.dx <= 0 || in.dy <= 0) return;
    // Here the proposed size is ignored and the window is held at the font's own size. A glyph
    // spans two columns, hence the division: 80 columns of a 16-pixel glyph give 80 * 16 / 2 = 640
    // pixels, and 24 rows of 16 give 384, plus the decorations.
    if (in.autoSize && in.fixedFont) {
        *outW = in.cols * in.fixedCellWidth / 2 + in.dx;
        *outH = in.rows * in.fixedCellHeight + in.dy;
        return;
    }
    // How many times higher than wide a column's cell is; below, a cell is "unit" pixels wide and
    // unit * ratio high.
    const int ratio = in.fixedFont ? 2 : in.charHWRatio;
    const int dW = in.newW - in.curW;
    const int dH = in.newH - in.curH;
    // The side that changed more decides whether this counts as growing or shrinking; on a tie the
    // width decides.
    const int d = std::abs(dW) >= std::abs(dH) ? dW : dH;
    const int clientW = in.newW - in.dx;
    const int clientH = in.newH - in.dy;
    // Shrinking stops at cells two pixels wide. For 80 by 24 at ratio 2 that is a client area of
    // 160 by 96.
    if ((clientW < 2 * in.cols || clientH < 2 * in.rows) && d < 0) {
        *outW = 2 * in.cols + in.dx;
        *outH = 2 * in.rows * ratio + in.dy;
        return;
    }
    // The largest whole cell that fits both ways. A client area of 700 by 500 with 80 by 24 cells
    // at ratio 2 gives 700 / 80 = 8 and 500 / 48 = 10, so the unit is 8.
    const int byWidth = clientW / in.cols;
    const int byHeight = clientH / (in.rows * ratio);
    int unit = byWidth < byHeight ? byWidth : byHeight;
    // The floor above applies to shrinking only, so a client side smaller than nothing can still
    // get this far.
    if (unit < 0) unit = 0;
    const int spareW = clientW - in.cols * unit;
    const int spareH = clientH - in.rows * unit * ratio;
    int extra = 0;
    // When growing, the side with more room to spare sets the cell, so that pulling one edge
    // enlarges the other side too. In the 700 by 500 case the width has 60 spare, 0 per column;
    // the height has 500 - 384 = 116, which is 4 per row and 2 after halving. The unit becomes 10
    // and the client area 800 by 480. When shrinking, the extra stays 0 and the result is 640 by
    // 384.
    if (d > 0) {
        const int a = spareW / in.cols;
        const int b = (spareH / in.rows) / 2;
        extra = a > b ? a : b;
    }
    *outW = in.cols * (unit + extra) + in.dx;
    *outH = in.rows * (unit + extra) * ratio + in.dy;
}

// ---------------------------------------------------------------- the frame

CChildFrame::CChildFrame(const SiteRecord& site, QWidget* parent) : QMdiSubWindow(parent) {
    // An accepted close also deletes the window, and with it the view, which is its child.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
    // The toolkit gives the window menu keys of its own (Ctrl+W closes): every key typed here
    // is the host's or a binding the user can see and change, so the menu keeps its items only.
    if (QMenu* menu = systemMenu())
        for (QAction* action : menu->actions()) action->setShortcuts({});
    m_view = new CVexalView(site, this);
    setWidget(m_view);
    connect(m_view, &CVexalView::closeRequested, this, [this] { close(); });
    connect(m_view, &CVexalView::sessionOpened, this, [this] { OnSessionOpened(); });
    connect(m_view, &CVexalView::sessionClosed, this, [this] {
        if (g_mainFrame) g_mainFrame->ScheduleCommandUpdate();
        if (g_mainFrame)
            g_mainFrame->OnSessionClosed(static_cast<WPARAM>(m_view->Session().m_sessionId));
    });
    connect(m_view, &CVexalView::pageChanged, this, [] {
        if (g_mainFrame) g_mainFrame->ScheduleCommandUpdate();
    });
    connect(m_view, &CVexalView::frameCommand, this, [](int id) {
        if (g_mainFrame) g_mainFrame->OnCommand(id);
    });
    // The view's own boss key (the old "`" key, both mouse buttons) hides every copy, as the
    // global one does.
    connect(m_view, &CVexalView::bossKeyPressed, this, [] {
        if (g_mainFrame) g_mainFrame->Desktop().OnHotKey(CHotKey());
    });
}

CChildFrame::~CChildFrame() {
    // A window destroyed without its close handling (the frame going away) leaves the list too.
    if (g_mainFrame && !m_closing) g_mainFrame->RemoveSessionWindow(this);
}

void CChildFrame::ApplyTitle() { setWindowTitle(m_title); }

// Only the part after the first dash is kept unless TabFullName is set: "abc-def" becomes "def",
// and a title without a dash stays whole. With TabUserName and automatic login the user follows,
// as in "def:user".
QString CChildFrame::GetTabTitle() const {
    QString text = m_title;
    if (!g_options.TabFullName) {
        const int dash = text.indexOf(QLatin1Char('-'));
        if (dash >= 0) text = text.mid(dash + 1);
    }
    if (g_options.TabUserName && m_view && m_view->Session().m_site.m_autoLoginOn)
        text += QLatin1Char(':') + GbkToQString(m_view->Session().m_site.User());
    return text;
}

bool CChildFrame::IsOnline() const { return m_view && m_view->Session().m_connected; }

LRESULT CChildFrame::OnMessage(UINT msg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (msg) {
    case WM_SESSION_OPENED: return OnSessionOpened();
    // The result is 1 even when closeEvent refuses the close, so it does not tell the sender that
    // the window is gone.
    case WM_CLOSE_WINDOW: close(); return 1;
    default: return 0;
    }
}

// Runs on the view's signal as well as on the posted message. The site data comes from the globals
// g_currentSite and g_quickConnect, not from the view's own session.
LRESULT CChildFrame::OnSessionOpened() {
    std::string name(g_currentSite.Name());
    if (name.size() > 100) name.resize(100);
    g_userProfile.m_lastSiteName = name;
    g_userProfile.m_lastSitePort = static_cast<int>(g_currentSite.m_port);
    g_userProfile.m_lastSiteSsh = g_currentSite.m_ssh ? 1 : 0;
    g_userProfile.m_quickConnect = g_quickConnect != 0;
    if (m_view) m_view->Session().m_connectionStatus.clear();
    SetStatusText(kPaneConnection, "");
    if (g_mainFrame) g_mainFrame->ScheduleCommandUpdate();
    return 1;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // The teardown below has already begun, so a repeated request passes without a second question
    // or a second removal.
    if (m_closing) {
        event->accept();
        return;
    }
    if (IsOnline() && !g_options.NoAskWhenClose) {
        if (m_closeDlg) {  // a close request while the dialog is open waits for its answer
            event->ignore();
            return;
        }
        CCloseDlg dialog(this);
        // Points to a local object, so it is valid only while DoModal runs and is cleared straight
        // after.
        m_closeDlg = &dialog;
        const int result = dialog.DoModal();
        m_closeDlg = nullptr;
        // Taken over whatever the answer was, so a cancel with the box ticked also stops later
        // questions.
        g_options.NoAskWhenClose = dialog.m_dontAskAgain != 0;
        if (result == IDOK && dialog.m_quickLeave) {
            // The connection may have dropped while the dialog was open, so it is tested again.
            // The close itself is refused in this branch: the window stays while the session is
            // told to leave.
            if (IsOnline() && m_view) m_view->QuickAway();
            event->ignore();
            return;
        }
        if (result != IDOK) {
            event->ignore();
            return;
        }
    }
    // Set before the session is closed, so that a close request raised by that step takes the
    // short way out above and the destructor does not remove the window again.
    m_closing = true;
    // The frame's focus widget: the one it has, or gets back when it is activated again.
    const bool hadFocus = isAncestorOf(window()->focusWidget());
    if (m_view) m_view->CloseSession();
    if (g_mainFrame) g_mainFrame->RemoveSessionWindow(this);
    event->accept();
    QMdiSubWindow::closeEvent(event);
    // Posted rather than called, so the frame handles it after this event is over; the 1 says that
    // the closed window held the focus.
    if (g_mainFrame) PostMessage(g_mainFrame, WM_CHILD_CLOSED, hadFocus ? 1 : 0, 0);
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    // The base class lays out the view first; the decorations below are the difference between the
    // window's size and the view's new size.
    QMdiSubWindow::resizeEvent(event);
    if (m_snapping || !m_view || isMaximized() || isMinimized()) return;
    const FontChoice& fonts = m_view->Fonts().Choice();
    const bool fixedFont = fonts.fixFont || fonts.face == "Fixedsys";
    if (!(m_view->CharHWRatio() > 0 || fixedFont)) return;
    CellSnapInput in;
    in.cols = m_view->Session().m_termWidth;
    in.rows = m_view->Session().m_termHeight;
    in.charHWRatio = m_view->CharHWRatio();
    in.fixedFont = fixedFont;
    in.autoSize = g_options.AutoSize;
    // Only the automatic size uses the glyph's measures; in the other cases the defaults in the
    // structure are never read.
    if (in.autoSize && fixedFont)
        m_view->CalcCellMetrics(0, 0, &in.fixedCellWidth, &in.fixedCellHeight);
    // The resize has already happened at this point: the event's old size serves as the current
    // one and the window's present size as the proposal.
    in.curW = event->oldSize().width();
    in.curH = event->oldSize().height();
    in.dx = width() - m_view->width();
    in.dy = height() - m_view->height();
    in.newW = width();
    in.newH = height();
    if (in.curW <= 0 || in.curH <= 0) return;  // the first layout is not a user's resize
    int w = 0, h = 0;
    SnapToCells(in, &w, &h);
    if (w != width() || h != height()) {
        // resize() brings this handler up again; the flag makes the inner call stop after the base
        // class, so a correction is not itself corrected.
        m_snapping = true;
        resize(w, h);
        m_snapping = false;
    }
}

void CChildFrame::focusInEvent(QFocusEvent* event) {
    QMdiSubWindow::focusInEvent(event);
    // The window has no use for keys itself; passing the focus on lets typing reach the terminal.
    if (m_view) m_view->setFocus();
    if (g_mainFrame) g_mainFrame->OnChildActivated(this);
}
