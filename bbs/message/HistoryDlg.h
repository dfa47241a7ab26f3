// The message history ("历史消息纪录:"): one message log, filtered by direction, searched and
// exported as text.
#pragma once

#include "bbs/message/MessageLog.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTreeWidget;

class CHistoryDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1040;
    enum Filter { FilterAll, FilterReceived, FilterReplies };

    // chosenPath: a log the user picked; empty: the log of siteName and sender in userDir.
    CHistoryDlg(std::string chosenPath, std::string siteName, std::string sender,
                std::string userDir, QWidget* parent = nullptr);

    // Loads the log (reporting a missing or foreign one); false when the dialog cannot open.
    bool Load();
    // Load, then the modal run; QDialog::Rejected when the log was refused.
    int DoModal();

    void SetFilter(Filter filter);
    // Searches towards newer (up) or older messages from the selected row; true on a hit.
    bool Search(const QString& text, bool towardsNewer);
    bool ExportTo(const std::string& path) const;

    QTreeWidget* List() const { return m_list; }
    QPlainTextEdit* TextView() const { return m_textView; }
    const MessageLogContent& Content() const { return m_log; }

private:
    void Fill();
    void ShowRow(int row);
    void OnExport();

    std::string m_chosenPath, m_siteName, m_sender, m_userDir;
    MessageLogContent m_log;
    Filter m_filter = FilterAll;
    std::vector<int> m_rows;  // record index per list row, newest first
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_textView = nullptr;
    QLineEdit* m_search = nullptr;
};
