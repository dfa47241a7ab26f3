// The address box of the main tool bar: the one entry line for addresses, site names, repeated
// keys, searches and board jumps.
#pragma once

#include <string>

class CMainFrame;
class QComboBox;
class QEvent;
class QWidget;

class CAddressBox {
public:
    explicit CAddressBox(CMainFrame& frame) : m_frame(frame) {}

    // Puts the box (and its go button) on the frame's main tool bar; false without the bar or
    // when the box is there already.
    bool CreateAddressBox();
    // Acts on a text (empty: the box's own): connect, repeat to the session, search, open.
    void RunAddressBoxInput(const std::string& text);
    void AddAddressToHistory();
    // Alt+D: into the address box, or back out of it.
    void ToggleAddressBoxFocus();
    // Text dropped on the main tool bar: put into the box and acted on.
    bool HandleToolBarDrop(QEvent* event);
    // The box itself or its line edit.
    bool IsAddressBoxEdit(const QWidget* widget) const;
    QComboBox* Box() const { return m_addressBox; }

private:
    CMainFrame& m_frame;
    QComboBox* m_addressBox = nullptr;
};
