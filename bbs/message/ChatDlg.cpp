/*
 * A chat helper window that lists the users of a room and the actions to play on them. Refresh
 * sends a request through the view's session, and the text that comes back reaches OnReceivedText,
 * where the collector picks out the user ids. A double click on an action builds its line for the
 * selected user and sends it by the same way. Rows of both lists match m_userIds and m_actions by
 * index, so a list and its vector must change together.
 */
#include "bbs/message/ChatDlg.h"

#include "platform/RegularFile.h"
#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QListWidget>
#include <QPushButton>

CChatDlg* g_chatDlg = nullptr;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The labels of the shipped action file are the program's own words, shown in the active
// language; a label of the user's own stands as it is. What an action sends never changes.
constexpr int kShippedLabelTexts[] = {61550, 61551, 61552, 61553, 61554, 61555, 61556};

QString ShownLabel(const std::string& label) {
    // A label counts as shipped when it equals one of the built-in strings; only then is the
    // language's own text looked up.
    for (int id : kShippedLabelTexts)
        if (BuiltinString(id) == label) return GbkToQString(LoadLangString(id));
    return GbkToQString(label);
}

}  // namespace

CChatDlg::CChatDlg(QWidget* parent) : QDialog(parent) {
    m_users = new QListWidget(this);
    m_actionList = new QListWidget(this);
    m_refresh = new QPushButton(this);
    m_change = new QPushButton(this);
    SetControlId(m_users, 1038);
    SetControlId(m_refresh, 1041);
    SetControlId(m_actionList, 1043);
    SetControlId(m_change, 1046);
    connect(m_refresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
    connect(m_change, &QPushButton::clicked, this, &CChatDlg::OnChangeActions);
    connect(m_actionList, &QListWidget::itemDoubleClicked, this, [this] { SendSelectedAction(); });
    // Held as a function so that the question can be replaced. No value means the box was
    // cancelled, which differs from an empty text that was confirmed.
    m_askText = [this]() -> std::optional<std::string> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, windowTitle(), QString(),
                                                   QLineEdit::Normal, QString(), &ok);
        if (!ok) return std::nullopt;
        return QStringToGbk(text);
    };
    resize(300, 360);
    LoadActions(g_programDir + "vexal.vsf");
    Retranslate();
}

void CChatDlg::Retranslate() {
    // The pack only replaces texts, and the built-in language has none to give: the built-in
    // texts come first, so that a switch back from a pack restores them.
    setWindowTitle(U("聊天工具"));
    m_refresh->setText(U("刷新"));
    m_change->setText(U("换动作..."));
    TranslateDialog(this, kDialogId);
    // Action labels are list items made from the file, so they are set again here one by one.
    for (int i = 0; i < m_actionList->count() && i < int(m_actions.size()); ++i)
        m_actionList->item(i)->setText(ShownLabel(m_actions[std::size_t(i)].label));
}

void CChatDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // At 300 by 360 the lists are 149 and 151 wide and 338 high, with the buttons below them from
    // row 339 to the bottom edge.
    const int w = width(), h = height();
    m_users->setGeometry(0, 0, w / 2 - 1, h - 22);
    m_actionList->setGeometry(w / 2 - 1, 0, w - (w / 2 - 1), h - 22);
    m_refresh->setGeometry(0, h - 21, w / 2, 21);
    m_change->setGeometry(w / 2 + 1, h - 21, w - (w / 2 + 1), 21);
}

CChatDlg::~CChatDlg() {
    // Another dialog may have taken the global since; only this one's own entry is cleared.
    if (g_chatDlg == this) g_chatDlg = nullptr;
}

void CChatDlg::SetView(CVexalView* view) { m_view = view; }

CVexalView* CChatDlg::View() const { return m_view.data(); }

bool CChatDlg::LoadActions(const std::string& path) {
    // Emptied before the read, so a file that cannot be read leaves no actions rather than the old
    // ones.
    m_actionList->clear();
    m_actions.clear();
    std::string text;
    if (!ReadRegularFile(path, text, 1u << 20))  // a FIFO or an endless device is never read
        return false;
    m_actions = LoadChatActions(text);
    for (const ChatAction& action : m_actions) m_actionList->addItem(ShownLabel(action.label));
    return true;
}

void CChatDlg::OnChangeActions() {
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), QString::fromStdString(g_programDir), U("Vexal 聊天动作定义文件(*.vsf)"));
    // A cancelled file dialog gives an empty path, and the present actions stay.
    if (!path.isEmpty()) LoadActions(path.toLocal8Bit().toStdString());
}

bool CChatDlg::SendToRoom(const std::string& bytes) {
    // The session window may have closed since the helper was opened for it.
    CVexalView* view = m_view.data();
    if (!view || !view->Session().m_connected || bytes.empty()) return false;
    view->Session().Send(bytes.data(), int(bytes.size()));
    return true;
}

bool CChatDlg::OnRefresh() {
    if (!m_view) return false;
    // With no view the old list stays; with a view that is not connected the list is emptied and
    // the call still fails.
    m_users->clear();
    m_userIds.clear();
    if (!SendToRoom(std::string(kChatRefreshBytes))) return false;
    // Reached only when the request went out, so a failed send starts no collecting.
    m_collector.Start();
    return true;
}

void CChatDlg::OnReceivedText(std::string_view text, int) {
    if (!m_collector.Collecting()) return;
    // The collector appends to m_userIds, and only the new ids get a row: with 3 before and 5
    // after, those at 3 and 4 are added.
    const std::size_t before = m_userIds.size();
    m_collector.OnReceivedText(text, m_userIds);
    for (std::size_t i = before; i < m_userIds.size(); ++i)
        m_users->addItem(GbkToQString(m_userIds[i]));
}

bool CChatDlg::SendSelectedAction() {
    const int row = m_actionList->currentRow();
    if (row < 0 || row >= int(m_actions.size()) || !m_view) return false;
    const ChatAction& action = m_actions[std::size_t(row)];
    const int userRow = m_users->currentRow();
    // With no user selected the id is empty, and the action line is built all the same.
    const std::string userId =
        userRow >= 0 && userRow < int(m_userIds.size()) ? m_userIds[std::size_t(userRow)] : "";
    std::string text;
    // Only these two kinds carry a typed text; cancelling the question sends nothing.
    if (action.kind == ChatActionMsg || action.kind == ChatActionIdMsg) {
        const std::optional<std::string> asked = m_askText ? m_askText() : std::nullopt;
        if (!asked) return false;
        text = *asked;
    }
    // SendToRoom checks the view again, which matters because it may have closed while the
    // question was open. It also refuses an empty line.
    return SendToRoom(BuildChatActionLine(action, userId, text));
}
