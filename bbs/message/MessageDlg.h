// The reply dialog of an instant message ("回答消息"): the sender, the text and its time, a
// reply edit, send, decline and the sender's history. It answers through its session view and
// notices when that view is gone.
#pragma once

#include "session/page/Message.h"

#include <QDialog>
#include <QPointer>

class CVexalView;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CMessageDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1037;
    static constexpr int kSingleLineLimit = 53;

    CMessageDlg(CVexalView* view, const CMessage& message, bool multiLine, const QString& timeText,
                QWidget* parent = nullptr);

    // Button 1: the reply goes out (an empty one asks first whether to decline).
    void OnSend();
    // Button 2 or Escape: decline.
    void OnDecline();
    // Button 1025: the sender's message history.
    void OnHistory();

    QPlainTextEdit* ReplyEdit() const { return m_reply; }
    int ReplyLimit() const { return m_limit; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void reject() override { OnDecline(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void Finish(bool send, const std::string& reply);
    void EnforceLimit();

    QPointer<CVexalView> m_view;
    CMessage m_message;
    bool m_multiLine = false;
    int m_limit = kSingleLineLimit;
    bool m_finished = false;
    QPlainTextEdit* m_reply = nullptr;
};

// Opens the reply dialog for a view: parented to it, so it goes with its session, and modal
// without a nested event loop, so the session keeps receiving while the user answers.
QWidget* OpenMessageDlg(CVexalView* view, const CMessage& message, bool multiLine,
                        const QString& timeText);
