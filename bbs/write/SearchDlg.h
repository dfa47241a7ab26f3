// Searching a board's article list by author or title with the BBS's own search keys ("查找"):
// a small modeless window that stays beside the terminal; previous and next send the keys and
// the host moves its list cursor to the article found.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>

class CVexalView;
class QLineEdit;

// The search keys: "a"/"A" and the author when one is given, else "/"/"?" and the title, with
// a line end; at most kMaxBoardSearchBytes in all (the text is shortened, never mid-character).
// Empty when both texts are empty.
constexpr std::size_t kMaxBoardSearchBytes = 99;
std::string BoardSearchKeys(const std::string& author, const std::string& title, bool forward);

class CSearchDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 1074;

    explicit CSearchDlg(CVexalView* view, QWidget* parent = nullptr);

    // The search; nothing without a live view, while a reply is pending or a search walks
    // the list, off a list page or with both texts empty. A Maple site's list is walked
    // (CBoardSearchWalk); the other kinds get the site's own search keys.
    void SendBoardSearch(bool forward);
    QLineEdit* AuthorEdit() const { return m_author; }
    QLineEdit* TitleEdit() const { return m_title; }

    void reject() override;

private:
    // The session window may close first: the pointer then reads null.
    QPointer<CVexalView> m_view;
    QLineEdit* m_author = nullptr;
    QLineEdit* m_title = nullptr;
};

// The search command: a further window bound to the view, shown modeless.
void OpenBoardSearch(CVexalView& view, QWidget* parent);
