// The batch sender, "执行批处理": types a template into the session once for every value of a
// run counter, one byte per timer tick; the setup is kept in ".vbat" files. Modal; the
// session it types into is the view its send-and-wait engine is bound to.
#pragma once

#include "bbs/download/AutoRun.h"
#include "bbs/write/BatchRecord.h"
#include "bbs/download/ViewDownloadSession.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class CVexalView;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

class CBatDlg : public QDialog {
public:
    static constexpr int kDialogId = 181;
    static constexpr int kTimerId = 3006;
    // The letters offered for variables, in the list's order.
    static constexpr const char* kLetters = "BDFGHIJKLMNOQRSTVWXYZ";

    CBatDlg(CVexalView* view, QWidget* parent = nullptr);
    ~CBatDlg() override;

    // true: the controls into the record (end, period, start, template); false: the record
    // into the controls. Reading fails with a message when a number is not one or the period
    // is outside 10..50000.
    bool SyncRecord(bool fromControls);
    void SetVariable();     // "增加(&A)" and "更新(&U)"
    void DeleteVariable();  // "删除(&D)"
    void SelectVariable();  // a click in the variable list
    void RefreshVariables();
    void SaveRecord();  // "存储(&S)..."
    void LoadRecord();  // "读入(&L)..."
    void Start();       // "开始(&O)"
    void OnTimer();
    bool Running() const { return m_run != nullptr; }

    BatchRecord m_record;
    CAutoRun m_autoRun;
    QComboBox* m_letters = nullptr;      // 1079
    QProgressBar* m_progress = nullptr;  // 1087
    QTreeWidget* m_variables = nullptr;  // 1077
    QLineEdit* m_b = nullptr;            // 1010
    QLineEdit* m_end = nullptr;          // 1081
    QLineEdit* m_k = nullptr;            // 1082
    QLineEdit* m_template = nullptr;     // 1108
    QLineEdit* m_start = nullptr;        // 1080
    QLineEdit* m_period = nullptr;       // 1094
    QPushButton* m_startButton = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QTimer* m_timer = nullptr;

    // Cancel, the close box, Escape and the end of the batch.
    void reject() override;

protected:
    void accept() override { Start(); }

private:
    bool ReadNumber(QLineEdit* edit, std::int32_t& out, std::int32_t min, std::int32_t max);

    // The session window may close while the dialog is open: the pointer then reads null and
    // the dialog closes.
    QPointer<CVexalView> m_view;
    std::unique_ptr<CViewDownloadSession> m_session;
    std::unique_ptr<BatchRun> m_run;
};

// Command 32790: the batch sender bound to the view, modal; nothing unless the session is
// connected. True when the dialog was shown.
bool RunBatchDialog(CVexalView* view, QWidget* parent);
