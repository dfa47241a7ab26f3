// The filter editor: edits one auto-login table in place.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QTreeWidget;
struct LoginPromptTable;

class CSimpleFilterDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1192;

    // mode: the default set that "默认(&D)" loads (1, a BBS kind, unless the opener says).
    explicit CSimpleFilterDlg(LoginPromptTable* table, int mode = 1, QWidget* parent = nullptr);

    // Shows the dialog modally; without a table it closes at once.
    int exec() override;

    // Test seams: the question before loading the defaults.
    std::function<bool()> m_confirmDefaults;

    QTreeWidget* List() const { return m_list; }
    QLineEdit* PromptEdit() const { return m_prompt; }
    QLineEdit* ReplyEdit() const { return m_reply; }
    QCheckBox* StopCheck() const { return m_stop; }

    void OnAddOrChange();
    void OnDelete();
    void OnMove(int step);
    void OnDefaults();

private:
    void FillList(int select = -1);
    void OnRowClicked();
    int SelectedRow() const;

    LoginPromptTable* m_table;
    int m_mode;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_prompt = nullptr;
    QLineEdit* m_reply = nullptr;
    QCheckBox* m_stop = nullptr;
};
