/*
 * Puts an editable combo box on the main tool bar and turns its text into an action. Return, a
 * drop on the bar and text handed over by a session view all meet in RunAddressBoxInput, which
 * gives the focus back to the session, updates the history, packs the options and a set of
 * callbacks, and leaves the choice of action to RunAddressInput. CreateAddressBox has to run
 * first; until then the box pointer is null, which the other methods test for.
 */
#include "shell/frame/AddressBox.h"

#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "shell/keys/AddressInput.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/FrameApplication.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QToolBar>

namespace {
// What an empty "HomePage" stands for.
constexpr char kDefaultHomePage[] = "https://www.example.com/";
}  // namespace

// The order of the tests matters: both hooks are checked before scriptingActive is called. The
// gotoBoard callback below calls runScriptCall without a test of its own, so it relies on this
// having returned true.
bool PythonReady() {
    return g_options.EnablePython && g_shellHooks.runScriptCall && g_shellHooks.scriptingActive &&
           g_shellHooks.scriptingActive();
}

bool CAddressBox::CreateAddressBox() {
    QToolBar* toolBar = m_frame.MainToolBar();
    if (!toolBar || m_addressBox) return false;
    m_addressBox = new QComboBox(toolBar);
    m_addressBox->setObjectName(QStringLiteral("ctl%1").arg(ID_ADDRESS_BOX));
    m_addressBox->setEditable(true);
    // Return must not make the combo box store the text by itself; AddAddressToHistory decides
    // what becomes an entry.
    m_addressBox->setInsertPolicy(QComboBox::NoInsert);
    // The box's width: wide or narrow, nothing when it is switched off.
    const int width = (110 * (g_options.WebLong ? 1 : 0) + 120) * (g_options.SearchBox ? 1 : 0);
    // With SearchBox on this gives 110 + 120 = 230 pixels for WebLong and 120 without it; with
    // SearchBox off the product is 0.
    m_addressBox->setFixedWidth(width);
    m_addressBox->addItem(GbkToQString(g_options.HomePage));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    m_addressBox->setFont(font);
    // The box stands in the bar where its command's button would be, as that command's action.
    QAction* box = toolBar->addWidget(m_addressBox);
    box->setData(ID_ADDRESS_BOX);
    box->setIconText(GbkToQString(LoadLangString(ID_ADDRESS_BOX)));
    m_frame.AddCommandAction(ID_ADDRESS_BOX, box);
    // A widget on a tool bar is shown and hidden through its action; hiding the combo box directly
    // would not hold.
    box->setVisible(g_options.SearchBox);
    QAction* go = m_frame.CommandAction(ID_ADDRESS_GO, GbkToQString(LoadLangString(ID_ADDRESS_GO)));
    go->setIconText(go->text());
    if (g_options.SearchBox) toolBar->addAction(go);
    // The line edit exists only because the box was made editable above.
    QObject::connect(m_addressBox->lineEdit(), &QLineEdit::returnPressed, &m_frame,
                     [this] { RunAddressBoxInput({}); });
    auto* escape = new QAction(m_addressBox);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    // Limits Escape to the box and its children, so that elsewhere the key still goes to the
    // terminal.
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QAction::triggered, &m_frame,
                     [this] { m_frame.FocusActiveSession(); });
    m_addressBox->addAction(escape);
    toolBar->setAcceptDrops(true);
    // Text dropped on a session view, and link buttons that fill the box, run it as typed.
    CVexalView::s_mouseHooks.addressBox = [this](const std::string& text) {
        m_addressBox->setEditText(GbkToQString(text));
        RunAddressBoxInput({});
    };
    // The hook is static and its lambda holds this object, so it is emptied when the frame goes; a
    // later drop would otherwise call into a dead box.
    QObject::connect(&m_frame, &QObject::destroyed,
                     [] { CVexalView::s_mouseHooks.addressBox = nullptr; });
    return true;
}

void CAddressBox::ToggleAddressBoxFocus() {
    if (!m_addressBox) return;
    if (m_addressBox->hasFocus() || m_addressBox->lineEdit()->hasFocus()) {
        m_frame.FocusActiveSession();
        return;
    }
    m_addressBox->setFocus();
    m_addressBox->lineEdit()->selectAll();
}

// An entry that begins with the typed text, in either case, is selected instead of adding a new
// one, and selecting it also replaces the text in the box. With "abcdef" stored, typing "ABC"
// leaves "abcdef" in the box. The first match from the top wins; a text without a match becomes
// the top entry.
void CAddressBox::AddAddressToHistory() {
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

void CAddressBox::RunAddressBoxInput(const std::string& argument) {
    m_frame.FocusActiveSession();
    AddAddressToHistory();
    std::string text = argument;
    // Read after AddAddressToHistory on purpose: that call may have completed a typed beginning to
    // the stored entry, and the completed text is what runs.
    if (text.empty() && m_addressBox) text = QStringToGbk(m_addressBox->currentText());
    // The default is written into the options themselves, so it stays in force after this call.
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
    actions.sendToSession = [this](const std::string& bytes) {
        m_frame.SendToActiveSession(bytes);
    };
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

bool CAddressBox::HandleToolBarDrop(QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // A drag-enter event derives from the drag-move event, so one cast serves both. Accepting
        // here is what lets the drop follow.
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
    // The text has to be in the box before the call below, whose empty argument means "take the
    // box's own text".
    m_addressBox->setEditText(drop->mimeData()->text());
    drop->acceptProposedAction();
    RunAddressBoxInput({});
    return true;
}

bool CAddressBox::IsAddressBoxEdit(const QWidget* widget) const {
    return widget && m_addressBox && (widget == m_addressBox || widget == m_addressBox->lineEdit());
}
