// Links on the screen: the built-in recogniser and the script's, the link's hot area, the
// actions a click runs, the link commands of the context menu and the IP annotation hook.
#include "session/view/VexalView.h"

#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/core/StatusText.h"
#include "session/core/CommandIds.h"

#include <QClipboard>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace {

// The save dialog's texts, from the string table so that a language pack translates them.
constexpr int kSaveFolderTitle = 61331, kNameIgnoredText = 61332, kAnyFileFilter = 61333;

// How far the pointer's picture reaches above and below its hot spot.
struct PointerReach {
    int above = 0;
    int below = 0;
};

// The desktop's own shapes are drawn by the cursor theme at up to this size.
constexpr int kDesktopPointerSize = 32;

PointerReach PointerReachOf(const QCursor& pointer) {
    const QPixmap picture = pointer.pixmap();
    if (picture.isNull()) return {kDesktopPointerSize / 2, kDesktopPointerSize};
    const int height = qRound(picture.height() / picture.devicePixelRatio());
    const int hotY = std::clamp(pointer.hotSpot().y(), 0, height);
    return {hotY, height - hotY};
}

std::string& SaveFolder() {
    static std::string folder = g_programDir;
    return folder;
}

// Opens a link that names one of the network schemes; anything else (a local program, a
// file) is refused with a word in the status bar.
bool OpenLinkOrRefuse(const std::string& text) {
    if (IsOpenableLink(text) || text.find(':') == std::string::npos) {
        if (OpenLink(text)) return true;
    }
    ::SetStatusText(
        kPaneMessage,
        QStringLiteral("拒绝打开链接（只打开 http、https、ftp、mailto、telnet、bbs）：") +
            GbkToQString(text));
    return false;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool CVexalView::FindUrlAt(int column, int row, UrlHit& hit) {
    if (row < 0 || row >= m_session->m_termHeight) return false;
    return FindUrlInRow(m_emu.GetRowText(row), m_session->m_termWidth, column, hit);
}

void CVexalView::SetLinkHotArea(const UrlHit& hit) {
    // The area is set on its own row at once: set on row 0 first, that row was painted as a
    // link and kept the mark after the mouse had gone.
    const int row = m_hot.LastRow();
    SetHotArea(TermRect{hit.left, row, hit.right, row}, CHotArea::kLink, true);
    RepaintRect(0, row, m_session->m_termWidth, row);
    m_linkText = LinkTextForHotArea(hit);
    m_linkIsPicture = LinkNamesPicture(m_linkText) ? 1 : 0;
    m_hot.SetAction("\xFF\x03" + m_linkText);
}

bool CVexalView::CallParseUrlHook(int column, int row, ParsedUrl& record) {
    if (!m_sock.m_connected || !s_mouseHooks.parseUrl) return false;
    if (!s_mouseHooks.parseUrl(m_session->m_sessionId, column, row, record)) return false;
    return record.start < record.end && !record.text.empty();
}

bool CVexalView::SpanToCellRect(int mouseOffset, TermRect& rect, ParsedUrl& record) const {
    const int w = m_session->m_termWidth;
    const int first = mouseOffset + record.start;
    int last = mouseOffset + record.end;  // exclusive
    if (first < 0 || last > w * m_session->m_termHeight || last <= first) return false;
    const int top = first / w;
    if ((last - 1) / w - top >= 3) {
        last = (top + 3) * w;
        record.text = record.text.substr(0, std::size_t(last - first));
    }
    rect = TermRect{first % w, top, (last - 1) % w + 1, (last - 1) / w};
    return true;
}

void CVexalView::ActivateLink(std::string_view action) {
    if (action.empty()) return;
    const std::string text(action.substr(1));
    switch (action[0]) {
    case 1:
        // A host-sent link: only the network schemes, never a local program or file.
        if (IsOpenableLink(text))
            OpenLink(text);
        else
            OpenLinkOrRefuse(text);
        return;
    case 2: {
        if (m_session->m_replayMode != 0) return;
        const std::string command = Lower(text);
        if (command == "close")
            emit closeRequested();
        else if (command == "dup" && s_mouseHooks.duplicateSession)
            s_mouseHooks.duplicateSession(m_site, m_session->m_loginCount);
        else if (command == "reconnect")
            Reconnect();
        else if (command == "disconnect")
            m_sock.Disconnect();
        return;
    }
    case 3: {
        const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
        if (g_options.UrlWithConfirm == ctrl && s_mouseHooks.addressBox) {
            s_mouseHooks.addressBox(text);
            return;
        }
        if (s_mouseHooks.urlDialog)
            s_mouseHooks.urlDialog(text);
        else
            OpenLinkOrRefuse(text);
        return;
    }
    default: return;
    }
}

std::string CVexalView::LinkCommandText(bool dropSpaces) {
    if (HasSelection()) return GetSelectionAsLink(dropSpaces);
    return m_hot.LinkTarget();
}

bool CVexalView::IsViewCommandEnabled(int id) {
    const bool hotLink = m_hot.HoldsLink();
    const bool linkText = HasSelection() || !m_hot.LinkTarget().empty();
    switch (id) {
    case ID_EDIT_COPY:
    case ID_COPY_COLOUR: return true;
    case ID_EDIT_PASTE:
    case ID_PASTE_COLOUR:
        return m_sock.m_connected && m_session->m_replayMode == 0 &&
               !QGuiApplication::clipboard()->text().isEmpty();
    case ID_OPEN_LINK:
    case ID_OPEN_LINK_NEW_WINDOW:
    case ID_OPEN_SELECTION: return linkText;
    case ID_SAVE_LINK:
        return (HasSelection() || hotLink) && s_mouseHooks.scriptingActive &&
               s_mouseHooks.scriptingActive() && s_mouseHooks.runScriptCall;
    // The article download and the garbled-text repair belong to the main frame, which runs
    // them on the active session by its own rules.
    case kCmdDownloadArticle:
    case kCmdRepairGarbled:
        return s_mouseHooks.frameCommandEnabled ? s_mouseHooks.frameCommandEnabled(id)
                                                : m_sock.m_connected != 0;
    case ID_DOWNLOAD_PICTURE: return linkText && static_cast<bool>(s_mouseHooks.requestPicture);
    // The main frame hands the link to its download-tool script.
    case ID_DOWNLOAD_TOOL:
        return linkText && s_mouseHooks.downloadToolAvailable &&
               s_mouseHooks.downloadToolAvailable();
    case ID_QUICK_LEAVE: return m_sock.m_connected != 0;
    default: return false;
    }
}

bool CVexalView::OnViewCommand(int id) {
    switch (id) {
    case ID_EDIT_COPY: CopyToClipboard(g_options.AnsiCP); return true;
    case ID_COPY_COLOUR: CopyToClipboard(true); return true;
    case ID_EDIT_PASTE: PasteFromClipboard(g_options.AnsiCP); return true;
    case ID_PASTE_COLOUR: PasteFromClipboard(true); return true;
    case ID_OPEN_LINK: {
        const std::string text = LinkCommandText(true);
        if (!text.empty()) OpenLinkOrRefuse(text);
        return true;
    }
    case ID_DOWNLOAD_PICTURE: {
        const std::string text = LinkCommandText(true);
        if (!text.empty() && s_mouseHooks.requestPicture)
            s_mouseHooks.requestPicture(text, m_emu.GetArticleTitle());
        return true;
    }
    case ID_OPEN_LINK_NEW_WINDOW: {
        const std::string text = LinkCommandText(true);
        if (!text.empty()) OpenUrlInIE(text);
        return true;
    }
    case ID_OPEN_SELECTION: {
        const std::string text = LinkCommandText(true);
        if (!text.empty()) ActivateLink(std::string(1, '\x03') + text);
        return true;
    }
    case ID_SAVE_LINK: {
        if (!IsViewCommandEnabled(ID_SAVE_LINK)) return true;
        const std::string link = HasSelection() ? GetSelectionAsLink(true) : m_linkText;
        const QString chosen = QFileDialog::getSaveFileName(
            this, GbkToQString(LoadLangString(kSaveFolderTitle)),
            QString::fromStdString(SaveFolder()) + GbkToQString(LoadLangString(kNameIgnoredText)),
            GbkToQString(LoadLangString(kAnyFileFilter)));
        if (chosen.isEmpty()) return true;
        std::string folder = QFileInfo(chosen).absolutePath().toStdString();
        if (folder.empty() || folder.back() != '/') folder += '/';
        SaveFolder() = folder;
        s_mouseHooks.runScriptCall("GetHttpFile", {link, folder}, m_session->m_sessionId);
        return true;
    }
    default: return false;
    }
}

void CVexalView::ShowIpLocationTip(const std::string& ipText, QPoint point) {
    if (!g_options.ShowIP || ipText.empty() || !s_mouseHooks.ipPopup) return;
    // Named afresh under a resting pointer, it stays where the pointer found it.
    const bool pointerOnTip = PointerOnIpTip();
    const IpTip tip = s_mouseHooks.ipPopup(ipText.substr(0, 15));
    if (!tip.window) return;
    if (!pointerOnTip)
        tip.window->setGeometry(QRect(IpTipPlace(tip.window->size(), point), tip.window->size()));
    tip.window->show();
    if (m_ipTip != tip.window) tip.window->installEventFilter(this);
    m_ipTip = tip.window;
    m_ipTipText = tip.text;
    m_ipTipKept = true;
}

// Above the mouse, its bottom-left corner where the mouse is, pulled left to end 5 pixels
// short of the view's edge; raised clear of the link's rows and of the pointer's picture, so
// that a pointer moving over the address never runs into it (the view would lose the pointer
// and take it down). Below them when the screen has no room above.
QPoint CVexalView::IpTipPlace(QSize size, QPoint clientPoint) const {
    const PointerReach reach = PointerReachOf(cursor());
    const QPoint mouse = mapToGlobal(clientPoint);
    const int rightEnd = mapToGlobal(QPoint(width(), 0)).x() - 5;
    const int x = std::min(mouse.x(), rightEnd - size.width());
    const TermRect link = m_hot.Rect();
    const int linkTop = m_origin.y + std::min(link.top, link.bottom) * m_metrics.lineHeight;
    const int linkBottom =
        m_origin.y + (std::max(link.top, link.bottom) + 1) * m_metrics.lineHeight;
    const int above =
        std::min(mapToGlobal(QPoint(0, linkTop)).y(), mouse.y() - reach.above) - size.height();
    const QScreen* shownOn = screen();
    if (!shownOn || above >= shownOn->geometry().top()) return {x, above};
    return {x, std::max(mapToGlobal(QPoint(0, linkBottom)).y(), mouse.y() + reach.below)};
}

void CVexalView::HideIpLocationTip() {
    if (m_ipTip) {
        m_ipTip->removeEventFilter(this);
        m_ipTip->hide();
    }
    m_ipTip = nullptr;
    m_ipTipText.clear();
}

bool CVexalView::PointerOnIpTip() const {
    return m_ipTip && m_ipTip->isVisible() && m_ipTip->geometry().contains(QCursor::pos());
}

void CVexalView::HidePicture(PictureHide why) const {
    if (s_mouseHooks.hidePicture) s_mouseHooks.hidePicture(why);
}

void CVexalView::StartHoverTimer() {
    // Without a picture window there is nowhere to show a preview, so no tick runs for it.
    if (s_previewHoverPicture) StartPictureHover();
}

void CVexalView::MarkIpLocations(int first, int last, bool restore) {
    if (restore) {
        if (g_options.BakAutoIP) {
            // The saved rows go back now, not when the host next sends.
            m_emu.Overlay()->RestoreIpRows(m_emu);
            int from = 0, to = 0;
            if (!m_emu.Overlay()->RestoredRows(from, to)) return;
            m_emu.MarkLinesDirty(from, to);
            RepaintRect(0, from, m_session->m_termWidth, to);
        } else if (m_sock.m_connected) {
            // Without saved rows the host draws its screen again.
            m_sock.m_awaitingData = 1;
            const char redraw = 0x0C;
            m_sock.Send(&redraw, 1, 0);
        }
        return;
    }
    // Without the location database ("no database") every address stays as it stands.
    if (!s_mouseHooks.ipLocation) return;
    const bool big5 = ScreenHoldsBig5(m_site.m_display.m_displayConversion);
    auto lookup = [big5](const std::string& ip) {
        std::string where = s_mouseHooks.ipLocation(ip);
        if (big5) GbToBig5(where);
        return where;
    };
    for (int row = std::max(first, 0); row <= last && row < m_session->m_termHeight; ++row) {
        const std::string text = m_emu.GetRowText(row, m_session->m_termWidth);
        const std::string marked =
            AnnotateIpRow(text, m_session->m_termWidth, g_options.AutoFromIP, lookup);
        if (marked == text) continue;
        // The overlay keeps the row's own text and puts it back before the next chunk.
        CScreenOverlay& overlay = *m_emu.Overlay();
        if (g_options.BakAutoIP) overlay.KeepIpRow(m_emu, row);
        overlay.SetRowText(m_emu, marked, row);
    }
    RepaintRect(0, first, m_session->m_termWidth, last);
}
