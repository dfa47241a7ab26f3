/*
 * Records one key plus Ctrl, Alt and Shift from raw key events and shows the combination as text.
 * event() turns the Qt key into a virtual-key code and hands it to HandleKey, which updates the
 * stored state and has RebuildText write it into the edit; GetCaptured and GetHotKey read that
 * state back. The Tab counter is shared by the instances, so a Tab pressed in one edit still
 * counts in the next.
 */
#include "settings/KeyboardEdit.h"

#include "session/core/Charset.h"

#include <QKeyEvent>

namespace {

// Consecutive Tab presses over every capture edit: a single Tab is a key like any other, the
// second one in a row lets the focus leave.
int g_tabPressCount = 0;

constexpr int kVkTab = 9, kVkShift = 16, kVkControl = 17, kVkMenu = 18;

struct QtKeyRow {
    int qtKey;
    int vk;
};
constexpr QtKeyRow kQtKeys[] = {
    {Qt::Key_Backspace, 8},    {Qt::Key_Tab, 9},       {Qt::Key_Backtab, 9},
    {Qt::Key_Clear, 12},       {Qt::Key_Return, 13},   {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},       {Qt::Key_Control, 17},  {Qt::Key_Alt, 18},
    {Qt::Key_Pause, 19},       {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},
    {Qt::Key_Space, 32},       {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},         {Qt::Key_Home, 36},     {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},          {Qt::Key_Right, 39},    {Qt::Key_Down, 40},
    {Qt::Key_Select, 41},      {Qt::Key_Printer, 42},  {Qt::Key_Execute, 43},
    {Qt::Key_Print, 44},       {Qt::Key_Insert, 45},   {Qt::Key_Delete, 46},
    {Qt::Key_Help, 47},        {Qt::Key_Meta, 91},     {Qt::Key_Super_L, 91},
    {Qt::Key_Super_R, 92},     {Qt::Key_Menu, 93},     {Qt::Key_NumLock, 144},
    {Qt::Key_ScrollLock, 145}, {Qt::Key_Play, 250},    {Qt::Key_Zoom, 251},
};
// Tried before kQtKeys when the keypad modifier is set; a keypad key without a row here, such as
// Key_Left with NumLock off, falls through to the general table.
constexpr QtKeyRow kKeypadKeys[] = {
    {Qt::Key_Asterisk, 106}, {Qt::Key_Plus, 107},  {Qt::Key_Comma, 108}, {Qt::Key_Minus, 109},
    {Qt::Key_Period, 110},   {Qt::Key_Slash, 111}, {Qt::Key_Enter, 13},
};

std::uint8_t HeldModifiers(Qt::KeyboardModifiers mods) {
    return static_cast<std::uint8_t>((mods & Qt::ControlModifier ? kHotKeyCtrl : 0) |
                                     (mods & Qt::AltModifier ? kHotKeyAlt : 0) |
                                     (mods & Qt::ShiftModifier ? kHotKeyShift : 0));
}

}  // namespace

CKeyboardEdit::CKeyboardEdit(QWidget* parent) : QLineEdit(parent) { Reset(); }

void CKeyboardEdit::Reset() {
    m_captured = false;
    m_vk = 0;
    m_ctrl = m_alt = m_shift = false;
    clear();
}

bool CKeyboardEdit::GetCaptured(std::uint16_t& vk, bool& ctrl, bool& alt, bool& shift) const {
    if (!m_captured) return false;
    vk = m_vk;
    ctrl = m_ctrl;
    alt = m_alt;
    shift = m_shift;
    return true;
}

void CKeyboardEdit::GetHotKey(CHotKey& hotKey) const {
    // Tests the key, not m_captured: a release that arrives without its press sets m_vk but leaves
    // the combination open.
    if (m_vk != 0) {
        hotKey.m_vk = m_vk;
        hotKey.m_modifiers = static_cast<std::uint8_t>(
            (m_alt ? kHotKeyAlt : 0) | (m_ctrl ? kHotKeyCtrl : 0) | (m_shift ? kHotKeyShift : 0));
    } else if (!text().isEmpty()) {
        hotKey.SetString(QStringToGbk(text()));
    }
}

bool CKeyboardEdit::HandleKey(int vk, bool down, bool autoRepeat, std::uint8_t held) {
    if (down && vk == kVkTab) {
        // The first Tab makes the count 1 and is recorded; the second makes it 2, clears it and
        // returns before the state changes, so Tab stays the captured key. Auto-repeated presses
        // count too, releases do not.
        if (++g_tabPressCount >= 2) {
            g_tabPressCount = 0;
            return false;
        }
    } else if (down) {
        g_tabPressCount = 0;
    }
    // A fresh press after a finished combination starts the next one. Modifiers still held send no
    // new press, so they come from held: after Ctrl+A, pressing B with Ctrl still down gives
    // Ctrl+B.
    if (down && m_captured && !autoRepeat) {
        Reset();
        m_ctrl = held & kHotKeyCtrl;
        m_alt = held & kHotKeyAlt;
        m_shift = held & kHotKeyShift;
    }
    // Once captured, releases change nothing, so the combination stays when the keys are let go.
    // Before that, releasing a modifier takes its flag back.
    if (!m_captured) {
        if (vk == kVkShift)
            m_shift = down;
        else if (vk == kVkControl)
            m_ctrl = down;
        else if (vk == kVkMenu)
            m_alt = down;
        else {
            m_vk = static_cast<std::uint16_t>(vk);
            if (down) m_captured = true;
        }
    }
    RebuildText();
    return true;
}

void CKeyboardEdit::RebuildText() {
    QStringList parts;
    if (m_ctrl) parts << QStringLiteral("Ctrl");
    if (m_alt) parts << QStringLiteral("Alt");
    if (m_shift) parts << QStringLiteral("Shift");
    if (const char* name = VkToKeyName(m_vk); m_vk != 0 && name) parts << QString::fromLatin1(name);
    setText(parts.join(QLatin1Char('+')));
}

int CKeyboardEdit::VirtualKeyOf(int qtKey, bool keypad) {
    if (keypad) {
        // Keypad 7 gives 96 + 7 = 103.
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 96 + (qtKey - Qt::Key_0);
        for (const QtKeyRow& row : kKeypadKeys)
            if (row.qtKey == qtKey) return row.vk;
    }
    // Qt's values for these keys are their ASCII codes, which the virtual-key codes equal.
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z))
        return qtKey;
    // F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    for (const QtKeyRow& row : kQtKeys)
        if (row.qtKey == qtKey) return row.vk;
    return 0;
}

bool CKeyboardEdit::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QLineEdit::event(event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Every key is the edit's, also the ones a menu or dialog shortcut would take.
    if (type == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which is what
        // gets recorded; handling it here as well would count one Tab twice.
        event->accept();
        return true;
    }
    const int vk = VirtualKeyOf(key->key(), key->modifiers() & Qt::KeypadModifier);
    const bool down = type == QEvent::KeyPress;
    if (!HandleKey(vk, down, key->isAutoRepeat(), HeldModifiers(key->modifiers()))) {
        focusNextChild();
        return true;
    }
    event->accept();
    return true;
}
