// The chat helper ("聊天工具"): the user ids of the chat room and a table of chat actions from
// a ".vsf" file; a double-clicked action goes to the room through the helper's session, which
// the helper watches: once that window is gone it refuses to send.
#pragma once

#include "bbs/message/ChatHelper.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class CVexalView;
class QListWidget;
class QPushButton;

class CChatDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 166;

    explicit CChatDlg(QWidget* parent = nullptr);
    ~CChatDlg() override;

    // The session the helper acts on (the main frame's command sets the active one).
    void SetView(CVexalView* view);
    CVexalView* View() const;
    bool LoadActions(const std::string& path);
    // Takes the texts of the active language; the frame calls it before it shows the helper.
    void Retranslate();
    // Button 1041: empties the user list and asks the room for its users.
    bool OnRefresh();
    // WM_CHAT_TEXT: a received chunk (the second argument is not used).
    void OnReceivedText(std::string_view text, int chunkFiftieths);
    // Double-click on the action list: true when a line was sent.
    bool SendSelectedAction();

    QListWidget* Users() const { return m_users; }
    QListWidget* Actions() const { return m_actionList; }
    const std::vector<std::string>& UserIds() const { return m_userIds; }
    bool Collecting() const { return m_collector.Collecting(); }
    // Asks the text for kinds 2 and 3 (the one-line input); nullopt when cancelled. Tests set it.
    std::function<std::optional<std::string>()> m_askText;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnChangeActions();
    bool SendToRoom(const std::string& bytes);

    QPointer<CVexalView> m_view;
    ChatUserCollector m_collector;
    std::vector<ChatAction> m_actions;
    std::vector<std::string> m_userIds;
    QListWidget* m_users = nullptr;
    QListWidget* m_actionList = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_change = nullptr;
};

// The one helper of the program; created hidden by the main frame.
extern CChatDlg* g_chatDlg;
