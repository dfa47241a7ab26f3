// An edit that records a key combination as the user presses it instead of taking typed text;
// the boss-key page and the key editors use it.
#pragma once

#include "session/core/HotKey.h"

#include <QLineEdit>

#include <cstdint>

class CKeyboardEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CKeyboardEdit(QWidget* parent = nullptr);

    // Clears key, modifiers and the captured mark, and the text.
    void Reset();
    // False while no key besides the modifiers has been pressed.
    bool GetCaptured(std::uint16_t& vk, bool& ctrl, bool& alt, bool& shift) const;
    // The captured combination; without one the text written into the edit (a stored key
    // survives); an empty edit leaves hotKey as it was.
    void GetHotKey(CHotKey& hotKey) const;

    // One key transition by virtual-key code. held: the modifiers the keyboard reports as
    // down, taken over when a new combination starts. False: the key is not the edit's (the
    // second Tab in a row, which moves the focus on).
    bool HandleKey(int vk, bool down, bool autoRepeat, std::uint8_t held = 0);

    // The virtual-key code of a Qt key (0 when the table has none); keypad keys are told
    // apart by the keypad modifier.
    static int VirtualKeyOf(int qtKey, bool keypad);

protected:
    bool event(QEvent* event) override;

private:
    void RebuildText();

    bool m_captured = false;
    std::uint16_t m_vk = 0;
    bool m_ctrl = false, m_alt = false, m_shift = false;
};
