// The view's side of painting: what the painter reads of the selection and the hot area, the
// paint event, the blink tick and the cursor pane.
#include "session/view/VexalView.h"

#include "platform/SharedMemory.h"
#include "session/core/Charset.h"
#include "session/core/DbcsPairs.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "session/view/ViewGlyphs.h"
#include "session/core/StatusText.h"

#include <QBackingStore>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

bool g_mouseShown = true;
int g_mouseIdleTicks = 0;

void ShowMouseCursor(bool show) {
    if (show == g_mouseShown) return;
    if (show) {
        QGuiApplication::restoreOverrideCursor();
        g_mouseIdleTicks = 0;
    } else {
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    }
    g_mouseShown = show;
}

bool CVexalView::CellSelected(int column, int absRow) const {
    return m_selection.Contains(column, absRow, g_options.SelectRect);
}

bool CVexalView::CellHot(int column, int absRow) const { return m_hot.Contains(column, absRow); }

void CVexalView::RepaintRows(int from, int to) {
    if (m_session->FeedingReceived())
        m_painter.PaceRepaint(from, to);
    else
        m_painter.InvalidateRows(from, to);
}

void CVexalView::paintEvent(QPaintEvent* event) {
    m_painter.CatchUp(event->region());
    QPainter p(this);
    m_painter.PaintWindow(p, *event);
    DrawMoreLine(p);
    // A composition under way covers the cursor and shows a caret of its own.
    if (m_preedit.text.isEmpty()) m_painter.DrawCaret(p);
    DrawPreedit(p);
}

namespace {
constexpr int kCursorPaneString = 120;  // " 行:%2d, 列:%2d, 共%2d行"

// Fills the three numbers of the cursor pane's text (string 120, which a language pack may
// replace) without handing the text to printf: only "%d" and "%2d" are filled, and a text with
// any other "%" or without exactly three numbers is refused.
bool FillThreeNumbers(std::string_view format, const int (&numbers)[3], std::string* out) {
    std::string text;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            text += format[i];
            continue;
        }
        const bool wide = format.substr(i, 3) == "%2d";
        if (!wide && format.substr(i, 2) != "%d") return false;
        if (used == 3) return false;
        std::string number = std::to_string(numbers[used++]);
        if (wide && number.size() < 2) number.insert(0, 2 - number.size(), ' ');
        text += number;
        i += wide ? 2 : 1;
    }
    if (used != 3) return false;
    *out = std::move(text);
    return true;
}
}  // namespace

void CVexalView::UpdateCursorPane() {
    const int numbers[3] = {m_emu.CursorRow() + 1, m_emu.CursorCol() + 1, m_emu.LastLine() + 1};
    std::string text;
    if (!FillThreeNumbers(LoadLangString(kCursorPaneString), numbers, &text))
        FillThreeNumbers(BuiltinString(kCursorPaneString), numbers, &text);
    // The pane is the same for every view: written again only when what it says changes or
    // another view wrote it last, so that a quiet session's ticks cost nothing. (A view made
    // where a closed one lived starts with no text of its own, so it always writes.)
    static const CVexalView* lastWriter = nullptr;
    if (lastWriter == this && text == m_cursorPaneText) return;
    lastWriter = this;
    m_cursorPaneText = text;
    ::SetStatusText(kPaneCursor, text);
}

void CVexalView::OnBlinkTimer() {
    // A view behind the active one has nothing to blink: its timer rests until the view is
    // made active again (StartBlinkTimer).
    if (s_isActiveView && !s_isActiveView(this)) {
        m_timers.KillTimer(ID_TIMER_BLINK);
        return;
    }
    if (!m_emu.IsScreenReady()) return;
    m_painter.BlinkTick(m_preedit.text.isEmpty());
    UpdateCursorPane();

    if (g_options.HideMouse && !g_options.UseMouse && !g_options.URLNoMouse) {
        if (++g_mouseIdleTicks >= 10 && g_mouseShown) {
            // Where the pointer is comes from the enter and leave events: asking the display
            // server would cost a round trip on every tenth tick.
            if (m_hasFocus && underMouse()) ShowMouseCursor(false);
            g_mouseIdleTicks = 0;
        }
    }
}
