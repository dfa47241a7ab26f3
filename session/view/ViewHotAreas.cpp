// The hot-area tracker: on every mouse move (and after every recognition pass) it works out
// what a click would do where the mouse is, shows it with the pointer and a highlighted
// area, and keeps the bytes or link the click will use.
#include "session/view/VexalView.h"

#include "session/core/Options.h"
#include "session/view/ViewBbsDuties.h"
#include "session/core/TextHelpers.h"
#include "session/core/StatusText.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace {

// Our own pointer pictures, by the shape ids the recognisers name; the desktop's shape when
// a picture is missing.
QCursor OwnCursor(int shape, Qt::CursorShape fallback) {
    const QString path = QStringLiteral(":/cursors/%1.png").arg(shape);
    QPixmap picture(path);
    if (picture.isNull()) return QCursor(fallback);
    // The hand points with its finger tip; the arrows act from their middle.
    if (shape == kCursorHand) return QCursor(picture, 14, 2);
    return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

}  // namespace

void CVexalView::SetViewCursor(int shape) {
    if (shape == m_lastCursorShape) return;
    m_lastCursorShape = shape;
    switch (shape) {
    case kCursorIBeam: setCursor(Qt::IBeamCursor); return;
    case kCursorNo: setCursor(Qt::ForbiddenCursor); return;
    case kCursorHand: setCursor(OwnCursor(shape, Qt::PointingHandCursor)); return;
    case kCursorBack: setCursor(OwnCursor(shape, Qt::SizeHorCursor)); return;
    case kCursorUp:
    case kCursorDown: setCursor(OwnCursor(shape, Qt::SizeVerCursor)); return;
    case kCursorPrevPage:
    case kCursorNextPage:
    case kCursorFirst:
    case kCursorLast: setCursor(OwnCursor(shape, Qt::SplitVCursor)); return;
    case kCursorEnter: setCursor(OwnCursor(shape, Qt::UpArrowCursor)); return;
    default: setCursor(Qt::ArrowCursor); return;
    }
}

void CVexalView::SetHotArea(TermRect rect, CHotArea::Kind kind, bool block) {
    if (!MarkHotArea(rect, kind, block)) return;
    // What the pop-ups showed belongs to the area the mouse has left.
    HideIpLocationTip();
    HidePicture(PictureHide::HotAreaChanged);
}

bool CVexalView::MarkHotArea(TermRect rect, CHotArea::Kind kind, bool block) {
    const TermRect old = m_hot.Rect();
    if (!m_hot.Mark(rect, kind, block)) return false;
    if (m_emu.IsPainting()) return true;  // the chunk's own repaint shows it
    auto repaint = [this](const TermRect& r) {
        if (r.IsEmpty()) return;
        RepaintRect(0, std::min(r.top, r.bottom), m_session->m_termWidth,
                    std::max(r.top, r.bottom));
    };
    repaint(old);
    repaint(rect);
    return true;
}

// The pointer went on to another control of the frame (a tool bar, the tabs) or out of the
// program: nothing of the view is under it, so no item or link keeps its mark or its click, and
// no picture link is fetched. The program's own pop-ups keep what the pointer came from: the
// picture window, shown where the pointer is, has rules of its own, and a menu opened over the
// view (its context menu) acts on the link.
void CVexalView::OnPointerLeft() {
    HideIpLocationTip();
    if (QApplication::activePopupWidget()) return;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    if (under && (under->window() != window() || under == this || isAncestorOf(under))) return;
    m_hot.ResetHoverTime();
    m_timers.KillTimer(ID_TIMER_HOVER);
    m_hot.ForgetCell();  // back on the same cell the item is found again
    MarkHotArea(TermRect{}, CHotArea::kOther, true);
    m_hot.ClearAction();
}

bool CVexalView::OnSetCursor(QPoint clientPoint, bool mouseMessage) {
    if (!isVisible()) return false;
    // A picture window that took the focus leaves the hover running: it is what hides it.
    const bool pictureShown = s_mouseHooks.pictureShown && s_mouseHooks.pictureShown();
    if (g_options.NoFocusNoCursor && !hasFocus() && !pictureShown) return false;
    if ((!g_options.UseMouse && !g_options.URLNoMouse) || m_selection.Dragging() ||
        m_session->m_replayMode != 0)
        return true;
    QPoint p = clientPoint - QPoint(m_origin.x, m_origin.y);
    const int half = std::max(1, m_metrics.cellWidth / 2);
    const int column = p.x() < 0 ? -1 : p.x() / half;
    const int row = p.y() < 0 ? -1 : p.y() / std::max(1, m_metrics.lineHeight);
    const bool moved = m_hot.MoveTo(column, row);
    if (mouseMessage && !moved) return true;

    const int state = PageState();
    bool areaSet = false;
    auto finish = [&](bool answer) {
        m_hot.ResetHoverTime();
        m_timers.KillTimer(ID_TIMER_HOVER);
        if (!areaSet) SetHotArea(TermRect{}, m_hot.GetKind(), m_hot.Block());
        if (g_options.PicHide && mouseMessage) HidePicture(PictureHide::MouseAway);
        return answer;
    };
    const bool belowOk =
        row == m_session->m_termHeight && state >= PageList && state <= PageArticleEnd;
    if (row < 0 || column < 0 || column >= m_session->m_termWidth ||
        (row >= m_session->m_termHeight && !belowOk)) {
        SetViewCursor(kCursorNo);
        m_hot.ClearAction();
        return finish(true);
    }
    // Staying inside the current link or menu item keeps everything.
    if ((m_hot.GetKind() == CHotArea::kLink || state == PageMenu) && !m_hot.Rect().IsEmpty() &&
        !m_emu.IsPainting() && m_hot.Covers(column, row, m_session->m_termWidth))
        return true;
    // Every other hover (a new cell, or the same one after the host drew) ends on an address
    // again or takes the pop-up away, so it never names a place for text no longer there.
    m_ipTipKept = false;
    struct TipGuard {
        CVexalView* view;
        ~TipGuard() {
            if (!view->m_ipTipKept) view->HideIpLocationTip();
        }
    } tipGuard{this};
    const int absRow = row;
    // In-band links and buttons the host drew.
    if (row < m_session->m_termHeight) {
        const std::uint8_t index = m_emu.RowCells(absRow)[column].Link();
        if (index != 0 && m_emu.Link(index - 1).m_inUse) {
            const LinkSlot& slot = m_emu.Link(index - 1);
            if (slot.m_kind == LinkSlot::kNone) return finish(true);
            std::string action;
            if (slot.m_kind == LinkSlot::kHref)
                action = std::string("\xFF\x01") + slot.m_value;
            else if (slot.m_kind == LinkSlot::kReply)
                action = slot.m_value;
            else
                action = std::string("\xFF\x02") + slot.m_value;
            m_hot.SetAction(action);
            const ScreenRowView cells = m_emu.RowCells(absRow);
            int left = column, right = column + 1;
            while (left > 0 && cells[left - 1].Link() == index) --left;
            while (right < m_session->m_termWidth && cells[right].Link() == index) ++right;
            SetViewCursor(kCursorHand);
            SetHotArea(TermRect{left, row, right, row}, CHotArea::kLink, true);
            areaSet = true;
            ::SetStatusText(kPaneMessage, UnescapeUserText(slot.m_value));
            return true;
        }
        // Links in the text: the script's recogniser first, then the built-in one.
        ParsedUrl record;
        UrlHit hit;
        if (CallParseUrlHook(column, row, record)) {
            TermRect rect;
            const int mouseOffset = column + row * m_session->m_termWidth;
            if (SpanToCellRect(mouseOffset, rect, record)) {
                SetViewCursor(kCursorHand);
                SetHotArea(rect, CHotArea::kLink, rect.top == rect.bottom);
                m_hot.SetAction("\xFF\x03" + record.text);
                m_linkText = record.text;
                m_linkIsPicture = record.isPicture ? 1 : 0;
                if (record.isIp) ShowIpLocationTip(record.ipText, clientPoint);
                if (g_options.ShowPic && record.isPicture) StartHoverTimer();
                return true;
            }
        } else if (FindUrlAt(column, row, hit)) {
            SetViewCursor(kCursorHand);
            SetLinkHotArea(hit);
            if (hit.isIp) ShowIpLocationTip(hit.ipText, clientPoint);
            if (g_options.ShowPic && m_linkIsPicture) StartHoverTimer();
            return true;
        }
    }
    if (!g_options.UseMouse) {
        SetViewCursor(kCursorArrow);
        m_hot.ClearAction();
        finish(false);
        return false;
    }
    if (row < m_session->m_termHeight && m_moreLine.Show(m_emu, row))
        RepaintRect(0, 0, m_session->m_termWidth, m_session->m_termHeight - 1);

    HotAreaPage page;
    page.emu = &m_emu;
    page.status = &m_status;
    page.state = state;
    page.subState = m_status.m_subState;
    page.siteKind = m_site.m_siteType;
    page.enter = m_session->m_enterKey[0];
    page.clickUser = g_options.ClickUser;
    page.kbsPreview = m_status.m_kbsPreview != 0;
    HotAreaResult found;
    areaSet = g_viewBbsDuties && g_viewBbsDuties->FindPageHotArea(page, column, row, found);
    if (found.actionSet) m_hot.SetAction(found.action);
    SetViewCursor(found.cursor);
    if (areaSet) SetHotArea(found.rect, CHotArea::kOther, found.block);
    ::SetStatusText(kPaneMessage, std::string());
    return finish(true);
}

// After every recognition pass. Whether the mouse is over the view is asked of the pointer's
// place: the toolkit sends the view no enter event when it is laid out under a resting
// pointer, and then the new page's item under it would have no area until the mouse moved.
// The window's own enter and leave come from the window system and hold.
void CVexalView::UpdateCursorShape() {
    if (m_selection.Dragging() || !isVisible()) return;
    if (PointerOnIpTip()) {
        // The pointer on the IP pop-up still reads the address it came from: look there again.
        const int half = std::max(1, m_metrics.cellWidth / 2);
        OnSetCursor(
            QPoint(m_origin.x + m_hot.LastColumn() * half + half / 2,
                   m_origin.y + m_hot.LastRow() * m_metrics.lineHeight + m_metrics.lineHeight / 2),
            false);
        return;
    }
    QWidget* top = window();
    if (!top->underMouse()) return;
    // Where the pointer is over the window comes from the window's own enter and move
    // events: asking the display server would cost a round trip after every received chunk.
    if (!m_pointerSeen) m_pointerSeen = QCursor::pos();
    const QPoint global = *m_pointerSeen;
    const QPoint local = mapFromGlobal(global);
    if (!rect().contains(local)) return;
    if (top != this && top->childAt(top->mapFromGlobal(global)) != this) return;
    OnSetCursor(local, false);
}

void CVexalView::MoveEditorCursorTo(int column, int row) {
    if (PageState() != PageEditor || m_session->m_replayMode != 0 || !g_viewBbsDuties) return;
    const bool wrap = m_site.m_siteType == SiteKBS && m_site.m_display.m_siteHandlesDbcs;
    const std::string keys =
        g_viewBbsDuties->EditorCursorKeys(column, row, m_emu.CursorCol(), m_emu.CursorRow(),
                                          m_session->m_termWidth, m_session->m_termHeight, wrap);
    if (keys.empty()) return;
    if (wrap) m_sock.m_awaitingData = 1;
    SendBytes(keys);
}
