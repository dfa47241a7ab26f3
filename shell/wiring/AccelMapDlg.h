// The key-binding editor: every bindable command by name, the bindings of the selected one
// (the built-in, locked ones in grey), a capture edit for a new combination that is refused
// while another command holds it, removal of the user's bindings and a return to the defaults.
// It edits the manager it is handed; the caller decides what to keep.
#pragma once

#include "shell/keys/AccelManager.h"

#include <QDialog>
#include <QListWidget>

class CKeyboardEdit;
class QLabel;
class QPushButton;

// The editing steps over the dialog's four controls, apart from the dialog itself.
class CAccelDlgHelper {
public:
    virtual ~CAccelDlgHelper() = default;

    void SetManager(CAcceleratorManager* manager) { m_manager = manager; }
    void SetControls(CKeyboardEdit* keyEdit, class CAccelListBox* accelList,
                     QListWidget* commandList, QLabel* inUseText);

    // The command names with their ids; the first is selected and its bindings shown.
    void FillCommands();
    // The bindings of the selected command, in the command's order.
    void ShowBindings();
    // The captured combination becomes a binding of the selected command unless some command
    // holds it already (the in-use text then names that command).
    void AddBinding();
    // Removes the selected binding; a locked one is refused with a message.
    void RemoveBinding();
    void RestoreAll();

private:
    // The id of the selected command, 0 when none is selected.
    std::uint16_t SelectedCommand() const;

    CAcceleratorManager* m_manager = nullptr;
    CKeyboardEdit* m_keyEdit = nullptr;
    CAccelListBox* m_accelList = nullptr;
    QListWidget* m_commandList = nullptr;
    QLabel* m_inUseText = nullptr;
};

// The binding list: a locked binding is drawn grey on the window background, selected or not.
class CAccelListBox : public QListWidget {
public:
    explicit CAccelListBox(QWidget* parent = nullptr);

    // The binding a line stands for, in the key-binding file's word form.
    static constexpr int kBindingRole = Qt::UserRole;
    void AddBinding(const CAccelsOb& accel);
    static CAccelsOb BindingOf(const QListWidgetItem* item);

    QColor m_highlight, m_highlightText, m_greyText, m_windowBackground;
};

class CAccelMapDlg : public QDialog {
    Q_OBJECT
public:
    CAccelMapDlg(CAcceleratorManager* manager, QWidget* parent = nullptr);

    // IDOK or IDCANCEL; without a manager the dialog ends with Cancel at once.
    int DoModal();
    bool OnInitDialog();

    CAcceleratorManager* m_manager;
    QListWidget* m_commandList = nullptr;
    CAccelListBox* m_accelList = nullptr;
    CKeyboardEdit* m_keyEdit = nullptr;
    QLabel* m_inUseText = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    CAccelDlgHelper m_helper;
};

// Command 32883: the editor runs on a working copy of the manager; OK puts the copy in force
// and writes the user's binding file. True when the user chose OK.
bool OnCustomizeKeys(QWidget* parent, CAcceleratorManager& manager);
// Wires command 32883 to the editor over the application's bindings. Call after the other
// application command hooks are set (it keeps them).
void InstallAccelEditor();
