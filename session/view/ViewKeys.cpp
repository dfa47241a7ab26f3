// Keys and the input method: the key table, typed characters with GBK pairing, Backspace,
// the offline window's keys and input-method results.
#include "session/view/VexalView.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/StatusText.h"
#include "session/core/UserText.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>

namespace {

TermKey TableKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_PageUp: return TermKey::PageUp;
    case Qt::Key_PageDown: return TermKey::PageDown;
    case Qt::Key_End: return TermKey::End;
    case Qt::Key_Home: return TermKey::Home;
    case Qt::Key_Left: return TermKey::Left;
    case Qt::Key_Right: return TermKey::Right;
    case Qt::Key_Up: return TermKey::Up;
    case Qt::Key_Down: return TermKey::Down;
    case Qt::Key_Insert: return TermKey::Insert;
    case Qt::Key_Delete: return TermKey::Delete;
    default: break;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<TermKey>(static_cast<int>(TermKey::F1) + (qtKey - Qt::Key_F1));
    return TermKey::None;
}

// The key flags of a Windows key-down message, which is what scripts written for the key hook
// test: bits 0-7 the keyboard's scan code, bit 8 an extended key (the cursor block, right Ctrl
// and Alt, keypad Enter and /), bit 13 Alt held, bit 14 the key was already down (auto-repeat).
// X keycodes are evdev codes + 8, and evdev codes 1 to 88 are the scan codes themselves.
int KeyDownFlags(const QKeyEvent& event) {
    struct Extended {
        int evdev;
        int scan;
    };
    static constexpr Extended kExtended[] = {
        {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {99, 0x37},  {100, 0x38}, {102, 0x47},
        {103, 0x48}, {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50},
        {109, 0x51}, {110, 0x52}, {111, 0x53}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D},
    };
    const int evdev = static_cast<int>(event.nativeScanCode()) - 8;
    int flags = evdev >= 1 && evdev <= 88 ? evdev : 0;
    for (const Extended& key : kExtended) {
        if (key.evdev == evdev) flags = key.scan | 0x100;
    }
    if (event.modifiers() & Qt::AltModifier) flags |= 0x2000;
    if (event.isAutoRepeat()) flags |= 0x4000;
    return flags;
}

int ProcessMilliseconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<int>(clock.elapsed());
}

}  // namespace

TermKeyContext CVexalView::KeyContext(Qt::KeyboardModifiers mods) const {
    TermKeyContext c;
    c.siteKind = m_site.m_siteType;
    c.pageState = PageState();
    c.dbcsAware = m_site.m_display.m_siteHandlesDbcs == 0;
    c.shift = mods & Qt::ShiftModifier;
    c.ctrl = mods & Qt::ControlModifier;
    c.termType = m_sock.m_termType;
    c.cursorCol = m_emu.CursorCol();
    c.cursorRow = m_emu.CursorRow();
    c.lastLine = m_emu.LastLine();
    c.dbcsPart = [this](int column, int row) { return m_emu.GetDbcsPart(column, row); };
    c.wordBoundary = [this](int column, int row, bool leftward) {
        return m_emu.FindWordBoundary(column, row, leftward, 0);
    };
    return c;
}

void CVexalView::SendBytes(const std::string& bytes) {
    if (m_session->m_replayMode != 0 || bytes.empty()) return;
    m_sock.Send(bytes.data(), static_cast<int>(bytes.size()), 0);
}

// Shift+PageUp and Shift+PageDown are bound to the scroll-back commands, which never act: were
// the frame's accelerators to take them, the host would never see its page keys.
bool CVexalView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && m_session->m_replayMode == 0) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::ShiftModifier &&
            (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CVexalView::keyPressEvent(QKeyEvent* event) {
    // A modifier held down is not yet a key typed: Ctrl+Insert over the IP pop-up copies it.
    const int key = event->key();
    if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
        HideIpLocationTip();
    if (OnKeyDown(event->key(), event->modifiers(), event->text(), std::max(1, event->count()),
                  KeyDownFlags(*event)))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool CVexalView::OnKeyDown(int qtKey, Qt::KeyboardModifiers mods, const QString& text, int repeat,
                           int keyFlags) {
    if (m_session->m_replayMode != 0) {
        // Any key lets a replay that waits at a marker go on.
        if (m_emu.IsWaitingForKey()) {
            ::SetStatusText(kPaneMessage, std::string());
            m_emu.ResumeAfterKey();
        }
        return true;
    }
    if (m_keyDownHook && m_keyDownHook(qtKey, repeat, keyFlags) != 0) return true;
    if (qtKey == Qt::Key_Shift || qtKey == Qt::Key_Control || qtKey == Qt::Key_Alt ||
        qtKey == Qt::Key_Meta || qtKey == Qt::Key_CapsLock)
        return false;
    // Alt combinations belong to the menus and the frame's accelerators, never to the host.
    if (mods & Qt::AltModifier) return false;

    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
    const int state = PageState();
    // A Qt key press carries its character, so no separate control character follows a copy
    // or paste key here: m_ctrlCCopied / m_ctrlVPasted stay clear instead of swallowing a
    // later Ctrl-C or Ctrl-V typed for the host.
    if (ctrl && qtKey == Qt::Key_C && g_options.CtrlCCopy) {
        const bool selection = HasSelection();
        if (selection || (m_hot.GetKind() != CHotArea::kOther && !m_hot.Action().empty())) {
            emit frameCommand(ID_EDIT_COPY);
            return true;
        }
    }
    if (ctrl && qtKey == Qt::Key_V && g_options.CtrlVPaste && m_site.m_siteType != SiteKBS &&
        state >= PageChatRoom && state <= PageTitleInput) {
        emit frameCommand(ID_EDIT_PASTE);
        return true;
    }
    if (ctrl && qtKey == Qt::Key_Backspace && state == PageEditor) {
        const int col = m_emu.CursorCol();
        const int start = m_emu.FindWordBoundary(col - 1, m_emu.CursorRow(), true, 0);
        const int count = col - 1 - start + (shift ? 1 : 0);
        if (m_sock.m_connected && count > 0)
            SendBytes(std::string(static_cast<std::size_t>(count), '\b'));
        return true;
    }
    const TermKey key = TableKey(qtKey);
    if (key != TermKey::None) {
        if (m_sock.m_connected) SendBytes(TermKeyBytes(key, KeyContext(mods)));
        return true;
    }

    // The character side of the key.
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnChar(13, mods); return true;
    case Qt::Key_Backspace: OnChar(8, mods); return true;
    case Qt::Key_Escape: OnChar(27, mods); return true;
    case Qt::Key_Tab: OnChar(9, mods); return true;
    default: break;
    }
    if (ctrl && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        OnChar(static_cast<std::uint8_t>(qtKey - Qt::Key_A + 1), mods);
        return true;
    }
    if (ctrl && (qtKey == Qt::Key_At || qtKey == Qt::Key_Space || qtKey == Qt::Key_2)) {
        OnChar(0, mods);
        return true;
    }
    if (ctrl && qtKey >= Qt::Key_BracketLeft && qtKey <= Qt::Key_Underscore) {
        OnChar(static_cast<std::uint8_t>(qtKey - Qt::Key_BracketLeft + 27), mods);
        return true;
    }
    if (text.isEmpty()) return false;
    for (char byte : QStringToGbk(text)) OnChar(static_cast<std::uint8_t>(byte), mods);
    return true;
}

void CVexalView::OnChar(std::uint8_t ch, Qt::KeyboardModifiers mods) {
    if (m_session->m_replayMode != 0) return;
    const int state = PageState();
    if (!m_sock.m_connected) {
        if (m_status.m_state == PagePrompt) {
            if (ch == 13) {
                if (g_options.SiteReport) Reconnect();
            } else if (ch != 27) {
                emit closeRequested();
            }
        } else if (ch == 27) {
            m_sock.Disconnect();
        }
        return;
    }
    const int col = m_emu.CursorCol();
    const int row = m_emu.CursorRow();
    const bool onScreen = m_emu.CursorRow() >= 0 && m_emu.CursorRow() <= m_emu.LastLine();
    if (ch == 8) {
        std::string out;
        if (state >= PageChatRoom && state <= PageTitleInput && col >= 1 && col <= 78 && onScreen &&
            m_emu.GetDbcsPart(col, row) == 2)
            out += "\x1b[D";
        const bool dbcsAware = m_site.m_display.m_siteHandlesDbcs == 0;
        if (dbcsAware && col - 1 >= 1 && col - 1 <= 78 && m_emu.GetDbcsPart(col - 1, row) == 2 &&
            !(mods & Qt::ShiftModifier)) {
            out += "\b\b";
        } else {
            out += m_session->m_bsIsDel ? '\x7f' : '\b';
        }
        SendBytes(out);
        return;
    }
    StepOffHalfChar();
    if (ch == 13) {
        SendBytes(std::string(1, m_session->m_enterKey[0]));
        return;
    }
    if (ch == 3 && m_ctrlCCopied) {
        m_ctrlCCopied = 0;
        return;
    }
    if (ch == 22 && m_ctrlVPasted) {
        m_ctrlVPasted = 0;
        return;
    }
    if (ch == '`' && g_options.OldBossKey) {
        emit bossKeyPressed();
        return;
    }
    if (m_pendingLeadByte) {
        const char pair[2] = {static_cast<char>(m_pendingLeadByte), static_cast<char>(ch)};
        m_pendingLeadByte = 0;
        SendUserText(std::string(pair, 2));
        return;
    }
    if (ch >= 128) {
        m_pendingLeadByte = ch;
        return;
    }
    if (ch == 27) {
        SendBytes(m_session->m_escText);  // "ESCChar": ESC, ESC ESC or Ctrl-U
        return;
    }
    SendUserText(std::string(1, static_cast<char>(ch)));
}

void CVexalView::StepOffHalfChar() {
    if (PageState() != PageEditor) return;
    const int now = ProcessMilliseconds();
    if (m_lastStepOffTime != 0 && now - m_lastStepOffTime < 100) return;
    m_lastStepOffTime = now == 0 ? 1 : now;
    // The cursor stands on the second half of a character when the cell before it is a lead.
    const int col = m_emu.CursorCol();
    const bool leadOpen = col > 0 && m_emu.GetDbcsPart(col - 1, m_emu.CursorRow()) == 1;
    if (leadOpen && m_sock.m_connected) SendBytes("\x1b[C");
}

// ---- input method ----

void CVexalView::SendUserText(const std::string& gbk) {
    SendBytes(ApplyInputConversion(gbk, m_site.m_display.m_inputConversion));
}

std::string CVexalView::ProgramText(std::string_view gbk) const {
    return ApplyInputConversion(WithEnterKey(gbk, m_session->m_enterKey[0]),
                                m_site.m_display.m_inputConversion);
}

int CVexalView::SendProgramText(std::string_view gbk) {
    if (gbk.empty()) return 0;
    return m_sock.Send(ProgramText(gbk));
}

void CVexalView::SendInputText(const QString& text) {
    if (text.isEmpty() || !m_sock.m_connected || m_session->m_replayMode != 0) return;
    SendUserText(QStringToGbk(text));
}

void CVexalView::inputMethodEvent(QInputMethodEvent* event) {
    SetPreedit(*event);
    if (!event->commitString().isEmpty()) {
        m_imeText.clear();
        SendInputText(event->commitString());
    } else if (g_options.IMEChar) {
        if (!event->preeditString().isEmpty()) {
            m_imeText = event->preeditString().toStdString();
        } else if (!m_imeText.empty()) {
            // The composition ended without a result: the typed letters go out as they are.
            const QString kept = QString::fromStdString(m_imeText);
            m_imeText.clear();
            SendUserText(QStringToGbk(kept));
        }
    }
    event->accept();
}

QVariant CVexalView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
        if (!m_sock.m_connected) return QRect();
        // The candidate list follows the caret inside the composition.
        if (!m_preedit.text.isEmpty()) return PreeditCaretRect();
        const int col = m_emu.CursorCol(), row = m_emu.CursorRow();
        return QRect(m_origin.x + col * m_metrics.cellWidth / 2,
                     m_origin.y + row * m_metrics.lineHeight, std::max(1, m_metrics.cellWidth / 2),
                     m_metrics.lineHeight);
    }
    case Qt::ImFont: {
        QFont f = m_fonts.SlotAsIs(0).font;
        f.setPixelSize(m_metrics.lineHeight);
        return f;
    }
    case Qt::ImHints: return static_cast<int>(Qt::ImhNoPredictiveText);
    default: return QWidget::inputMethodQuery(query);
    }
}
