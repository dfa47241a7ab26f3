// The address box of the main tool bar: the one entry line for addresses, site names, repeated
// keys, searches and board jumps.
#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/keys/AddressInput.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/FrameApplication.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMimeData>
#include <QToolBar>

#include <algorithm>

namespace {
// What an empty "HomePage" stands for.
constexpr char kDefaultHomePage[] = "https://www.example.com/";
}  // namespace

// The order of the tests matters: each hook is checked for being set before scriptingActive is
// called. A true answer also means runScriptCall is set, which the gotoBoard action in
// RunAddressBoxInput calls without a check of its own.
bool PythonReady() {
    return g_options.EnablePython && g_shellHooks.runScriptCall && g_shellHooks.scriptingActive &&
           g_shellHooks.scriptingActive();
}

bool CMainFrame::CreateAddressBox() {
    // Needs the tool bar first; a second call returns false and leaves the existing box and its
    // connections as they are.
    if (!m_toolBar || m_addressBox) return false;
    m_addressBox = new QComboBox(m_toolBar);
    m_addressBox->setObjectName(QStringLiteral("ctl%1").arg(ID_ADDRESS_BOX));
    m_addressBox->setEditable(true);
    // Return must not make the combo box add the text itself: AddAddressToHistory does that, at
    // the top and without repeating an entry.
    m_addressBox->setInsertPolicy(QComboBox::NoInsert);
    // The box's width: wide or narrow, nothing when it is switched off.
    const int width = (110 * (g_options.WebLong ? 1 : 0) + 120) * (g_options.SearchBox ? 1 : 0);
    // With SearchBox on this gives 110 + 120 = 230 pixels for WebLong and 120 without it; with
    // SearchBox off it is 0 either way.
    m_addressBox->setFixedWidth(width);
    m_addressBox->addItem(GbkToQString(g_options.HomePage));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    m_addressBox->setFont(font);
    // The box stands in the bar where its command's button would be, as that command's action.
    QAction* box = m_toolBar->addWidget(m_addressBox);
    box->setData(ID_ADDRESS_BOX);
    box->setIconText(GbkToQString(LoadLangString(ID_ADDRESS_BOX)));
    m_actions[ID_ADDRESS_BOX] = box;
    // A widget in a tool bar is shown and hidden through its action; hiding the combo box itself
    // would not do it.
    box->setVisible(g_options.SearchBox);
    QAction* go = CommandAction(ID_ADDRESS_GO, GbkToQString(LoadLangString(ID_ADDRESS_GO)));
    go->setIconText(go->text());
    if (g_options.SearchBox) m_toolBar->addAction(go);
    // The empty argument makes RunAddressBoxInput take its text from the box.
    connect(m_addressBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { RunAddressBoxInput({}); });
    auto* escape = new QAction(m_addressBox);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    // The typing happens in the line edit, a child of the box, so the shortcut has to cover
    // children; elsewhere in the window Escape keeps its other uses.
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QAction::triggered, this, [this] { FocusActiveSession(); });
    m_addressBox->addAction(escape);
    m_toolBar->setAcceptDrops(true);
    // Text dropped on a session view, and link buttons that fill the box, run it as typed.
    CVexalView::s_mouseHooks.addressBox = [this](const std::string& text) {
        m_addressBox->setEditText(GbkToQString(text));
        RunAddressBoxInput({});
    };
    // The hook is static and holds this frame's pointer, so it is emptied when the frame goes; a
    // later call would reach a destroyed object.
    connect(this, &QObject::destroyed, [] { CVexalView::s_mouseHooks.addressBox = nullptr; });
    return true;
}

// Leaves the focus on the active session's view, or on the MDI area when no session is open.
// Escape in the box, the focus toggle and each run of the box end up here.
void CMainFrame::FocusActiveSession() {
    activateWindow();
    if (CChildFrame* child = ActiveChild()) {
        m_mdiClient->setActiveSubWindow(child);
        if (child->m_view) child->m_view->setFocus();
    } else {
        m_mdiClient->setFocus();
    }
}

void CMainFrame::ToggleAddressBoxFocus() {
    if (!m_addressBox) return;
    if (m_addressBox->hasFocus() || m_addressBox->lineEdit()->hasFocus()) {
        FocusActiveSession();
        return;
    }
    m_addressBox->setFocus();
    m_addressBox->lineEdit()->selectAll();
}

// An entry that merely starts with the typed text counts as a match, whatever its case. Selecting
// it also replaces the edit text: with "bbs.example.org" listed, typing "bbs" leaves the full
// address in the box.
void CMainFrame::AddAddressToHistory() {
    if (!m_addressBox) return;
    const QString text = m_addressBox->currentText();
    if (text.isEmpty()) return;
    for (int i = 0; i < m_addressBox->count(); ++i)
        if (m_addressBox->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            m_addressBox->setCurrentIndex(i);
            return;
        }
    m_addressBox->insertItem(0, text);
    m_addressBox->setCurrentIndex(0);
}

void CMainFrame::RunAddressBoxInput(const std::string& argument) {
    FocusActiveSession();
    // This comes before the box is read below, so a match in the history is what gets run, not the
    // shorter text typed.
    AddAddressToHistory();
    std::string text = argument;
    if (text.empty() && m_addressBox) text = QStringToGbk(m_addressBox->currentText());
    // The default goes into the option itself, not just into this call's settings, so later
    // readers of HomePage see it too.
    if (g_options.HomePage.empty()) g_options.HomePage = kDefaultHomePage;

    AddressInputSettings settings;
    settings.homePage = g_options.HomePage;
    settings.useGoogle = g_options.UseGoogle;
    settings.autoUrlHeader = g_options.AutoURLHeader;
    settings.shiftHeld = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    AddressInputActions actions;
    actions.connectAddress = [](const std::string& address) {
        FrameApplication().ConnectAddress(address, 23, SiteFireBird);
    };
    actions.connectByName = [](const std::string& name) {
        return FrameApplication().ConnectByName(name);
    };
    actions.sendToSession = [this](const std::string& bytes) { SendToActiveSession(bytes); };
    actions.pythonReady = [] { return PythonReady(); };
    actions.gotoBoard = [](const std::string& board) {
        g_shellHooks.runScriptCall("GotoBoard", {board}, -1);
    };
    actions.open = [](const std::string& address, bool newWindow) {
        if (newWindow)
            OpenUrlInIE(address);
        else
            OpenFileOrUrl(address);
    };
    RunAddressInput(text, settings, actions);
}

// True means the event is dealt with here; false leaves it to the caller, as for a drop without
// text.
bool CMainFrame::HandleToolBarDrop(QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // The cast holds for both event types, since QDragEnterEvent derives from QDragMoveEvent.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData()->hasText())
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    if (event->type() != QEvent::Drop) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    if (!drop->mimeData()->hasText() || !m_addressBox) return false;
    m_addressBox->setEditText(drop->mimeData()->text());
    drop->acceptProposedAction();
    RunAddressBoxInput({});
    return true;
}

// Can be run again whenever the favourites change: it first takes out what an earlier run put in,
// then inserts the current list. The item actions are reused between runs, only the separator is
// made anew.
void CMainFrame::BuildFavoriteMenu() {
    QMenuBar* bar = menuBar();
    QAction* exit = FindAction(ID_APP_EXIT);
    QMenu* file = nullptr;
    // The File pop-up is recognised by holding the exit command, not by its title, which depends
    // on the language.
    for (QAction* popup : bar->actions())
        if (popup->menu() && exit && popup->menu()->actions().contains(exit)) file = popup->menu();
    // All ten ids are cleared, not just the current count, so a list that shrank from five to
    // three leaves no old items behind.
    for (int id = ID_FAVORITE_FIRST; id < ID_FAVORITE_FIRST + 10; ++id)
        if (QAction* item = FindAction(id)) {
            bar->removeAction(item);
            if (file) file->removeAction(item);
        }
    if (file && m_favoriteSeparator) {
        file->removeAction(m_favoriteSeparator);
        delete m_favoriteSeparator;
        m_favoriteSeparator = nullptr;
    }
    if (!file) return;
    const int count = std::min(g_userProfile.m_favoriteCount, 10);
    for (int i = 0; i < count; ++i) {
        std::string name = g_userProfile.Favorite(i);
        // Only the part up to the first dash is dropped: "1-Home" shows as "Home", "a-b-c" as
        // "b-c", and a name without a dash stays whole.
        if (const std::size_t dash = name.find('-'); dash != std::string::npos)
            name = name.substr(dash + 1);
        QAction* item = CommandAction(ID_FAVORITE_FIRST + i, QString());
        item->setText(QStringLiteral("%1(&%2)").arg(GbkToQString(name)).arg(i + 1));
        if (g_options.MenuFavTop) bar->addAction(item);
        // Inserting each item just before exit keeps them in list order, and the separator added
        // last falls between them and exit.
        file->insertAction(exit, item);
    }
    if (count > 0) m_favoriteSeparator = file->insertSeparator(exit);
}
