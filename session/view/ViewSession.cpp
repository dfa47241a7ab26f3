// The view's side of its session: the session's signals, the per-site font keys, reconnecting
// with the keyboard's modifiers and the boxes the session asks for.
#include "session/view/VexalView.h"
#include "session/view/UserPassDlg.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/StatusText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

void CVexalView::FollowSession() {
    CVexalSession* s = m_session.get();
    // The script timer starts before the frame hears of the open session.
    connect(s, &CVexalSession::sessionOpened, this, [this] {
        StartScriptTimer();
        emit sessionOpened();
    });
    connect(s, &CVexalSession::sessionClosed, this, &CVexalView::sessionClosed);
    connect(s, &CVexalSession::titleChanged, this, &CVexalView::titleChanged);
    connect(s, &CVexalSession::closeRequested, this, &CVexalView::closeRequested);
    connect(s, &CVexalSession::pageChanged, this, &CVexalView::pageChanged);
    connect(s, &CVexalSession::rowsChanged, this, &CVexalView::RepaintRows);
    connect(s, &CVexalSession::bell, this, [] { QApplication::beep(); });
    connect(s, &CVexalSession::layoutWanted, this, [this] { RefreshLayout(0); });
    connect(s, &CVexalSession::siteOptionsLoaded, this, [this] { LoadFontOptions(); });
    connect(s, &CVexalSession::statusTextChanged, this,
            [this](int pane, const std::string& text) { SetStatusText(pane, text); });
    connect(s, &CVexalSession::chunkFed, this, &CVexalView::OnChunkFed);
    connect(s, &CVexalSession::userTold, this, &CVexalView::TellUser);
    connect(s, &CVexalSession::startFailed, this,
            [this](const QString& text) { QMessageBox::warning(this, QString(), text); });
    connect(s, &CVexalSession::accountWanted, this, &CVexalView::AskForAccount);
    connect(s, &CVexalSession::accountWithdrawn, this, &CVexalView::DismissAccountDialog);
    connect(s, &CVexalSession::editorShown, this, &CVexalView::ShowEditDlg);
    connect(s, &CVexalSession::uploadPageShown, this, &CVexalView::OpenUploadDlg);
}

void CVexalView::LoadViewSiteOptions(bool full) { m_session->LoadSiteOptions(full); }

// The session read its site's keys: the view's own come with them.
void CVexalView::LoadFontOptions() {
    const SiteIniSettings ini = ReadSiteIniSettings(m_site);
    m_fonts.SetChoice({ini.font.empty() ? "SimSun" : ini.font.substr(0, 199),
                       ini.eFont.substr(0, 199), ini.fixFontSize, ini.fixFont, ini.monospace});
    m_charHWRatio = ini.charHWRatio;
}

void CVexalView::ApplyProgramOptions() {
    m_session->ApplyProgramOptions();
    m_timers.SetTimer(ID_TIMER_BLINK, std::max(1, g_options.BlinkTimeOut));
    if (g_options.Timer > 0)
        m_timers.SetTimer(ID_TIMER_SCRIPT, g_options.Timer * 1000);
    else
        m_timers.KillTimer(ID_TIMER_SCRIPT);
}

void CVexalView::Reconnect() { Reconnect(QGuiApplication::queryKeyboardModifiers()); }

void CVexalView::Reconnect(Qt::KeyboardModifiers mods) {
    m_session->Reconnect(mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
}

// A box that waits for nobody: the session goes on behind it. An open account dialog is
// answered first: the box comes once the dialog has gone, never over it.
void CVexalView::TellUser(const QString& text) {
    if (m_accountDlg) {
        connect(m_accountDlg.data(), &QObject::destroyed, this, [this, text] { TellUser(text); });
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, GbkToQString(m_site.Name()), text,
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}
