/*
 * Searches a board's article list by author or title from a small window that stays open beside
 * the session. Each button press goes through SendBoardSearch, which first makes sure the list is
 * showing and nothing else is under way. A Maple site is then searched by CBoardSearchWalk, and
 * other sites get one line of keys from BoardSearchKeys.
 */
#include "bbs/write/SearchDlg.h"

#include "session/page/ViewStatus.h"
#include "bbs/write/BoardSearchWalk.h"
#include "session/core/SiteRecord.h"
#include "session/core/Charset.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::size_t GbkPrefixLength(const std::string& text, std::size_t limit) {
    // Steps over whole characters. With a limit of 4, one ASCII letter and two double-byte
    // characters go 0, 1, 3; the next step would reach 5, so 3 is returned. A lead byte with
    // nothing after it counts as one byte.
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t step =
            static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
        if (i + step > limit) break;
        i += step;
    }
    return i;
}

}  // namespace

std::string BoardSearchKeys(const std::string& author, const std::string& title, bool forward) {
    // The author wins when both fields are filled, since a line of keys carries one text; with
    // neither, nothing is sent.
    const bool byAuthor = !author.empty();
    const std::string& text = byAuthor ? author : title;
    if (text.empty()) return {};
    // The key holds both field and direction: a and A search by author forward and back, / and ?
    // by title.
    std::string keys(1, byAuthor ? (forward ? 'a' : 'A') : (forward ? '/' : '?'));
    // The line end survives the cut, so the host never waits on an unfinished search line.
    keys += text.substr(0, GbkPrefixLength(text, kMaxBoardSearchBytes - 2));
    keys += '\n';
    return keys;
}

CSearchDlg::CSearchDlg(CVexalView* view, QWidget* parent) : QDialog(parent), m_view(view) {
    setWindowTitle(U("查找"));
    setModal(false);
    // Closing frees the window, so it needs no owner to delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* form = new QFormLayout(this);
    m_author = new QLineEdit(this);
    SetControlId(m_author, 1066);
    m_title = new QLineEdit(this);
    SetControlId(m_title, 1065);
    // The labels carry ids of their own, so that a language pack reaches them.
    auto* authorLabel = new QLabel(U("作者："), this);
    SetControlId(authorLabel, 61001);
    auto* titleLabel = new QLabel(U("标题包含："), this);
    SetControlId(titleLabel, 61002);
    form->addRow(authorLabel, m_author);
    form->addRow(titleLabel, m_title);
    auto* previous = new QPushButton(U("上一篇(&Q)"), this);
    SetControlId(previous, 1092);
    auto* next = new QPushButton(U("下一篇(&A)"), this);
    SetControlId(next, 1142);
    // Enter in either field searches forward.
    next->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(previous);
    row->addWidget(next);
    form->addRow(row);
    connect(previous, &QPushButton::clicked, this, [this] { SendBoardSearch(false); });
    connect(next, &QPushButton::clicked, this, [this] { SendBoardSearch(true); });
    // Comes last, when the labels and buttons already have their ids.
    TranslateDialog(this, kDialogId);
}

void CSearchDlg::SendBoardSearch(bool forward) {
    const std::string author = QStringToGbk(m_author->text()),
                      title = QStringToGbk(m_title->text());
    // Checked at each press, because the session may have left the list or be waiting for a reply
    // while this window stayed open.
    if (!m_view || m_view->Session().m_replyPending || m_view->PageState() != PageList) return;
    // A second walk on the same view is refused while one is still running.
    if (CBoardSearchWalk::Running(*m_view)) return;
    if (m_view->Session().m_site.m_siteType == SiteMaple) {
        // Both fields go into the query here, unlike the single text of the key line.
        if (!author.empty() || !title.empty())
            CBoardSearchWalk::Start(*m_view, BoardSearchQuery{author, title, forward});
        return;
    }
    const std::string keys = BoardSearchKeys(author, title, forward);
    if (keys.empty()) return;
    // Marks the reply as pending before sending, so another press is ignored while the flag
    // stands.
    m_view->Session().m_replyPending = 1;
    m_view->SendProgramText(keys);
}

// Escape only hides the window; its close box deletes it (WA_DeleteOnClose).
void CSearchDlg::reject() { hide(); }

void OpenBoardSearch(CVexalView& view, QWidget* parent) {
    // Only the sub-state is tested for opening; the other conditions wait for the button press.
    if (view.Session().m_status.SubState() != SubBoardArticles) return;
    auto* dialog = new CSearchDlg(&view, parent);
    dialog->show();
}
