/*
 * Keeps the user's custom commands as one table and gives each entry a frame action, which the
 * pop-up, the button bar and the key bindings share by id. A load parses the commands file line by
 * line and hangs each action where its definition asks, so the bar and the pop-up have to be built
 * before the load that fills them. A use comes back as an id, is looked up in the table and ends
 * in a script hook or in text sent to the active session. One toggle makes the edit command
 * alternate between opening the file and reloading it, and its label follows that toggle.
 */
#include "shell/frame/FrameCustomCommands.h"

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/InstalledFiles.h"
#include "session/core/ProgramPaths.h"
#include "session/core/StatusText.h"
#include "session/core/TextHelpers.h"
#include "settings/AddressBook.h"
#include "settings/LangPack.h"
#include "session/view/VexalView.h"
#include "shell/frame/AccelBindings.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/FrameApplication.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Becomes part of the bar's object name ("bar59652"), by which Qt finds the bar again in a saved
// layout; another number would lose the saved place.
constexpr int kBarCustom = 0xE904;
constexpr int kStringCustomize = 136;  // "定制"
constexpr int kStringUpdate = 147;     // "更新"
constexpr int kStringCustomMenu = 61203;

QString LangText(int id) { return GbkToQString(LoadLangString(id)); }

// Joins without adding a slash, so g_programDir has to end in one. An absolute path and an empty
// one come back unchanged.
std::string FromProgramFolder(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return g_programDir + path;
}

// The top-level pop-up whose title has the mnemonic c.
QAction* FindPopupByMnemonic(QMenuBar* bar, char c) {
    if (!bar) return nullptr;
    for (QAction* action : bar->actions()) {
        if (!action->menu()) continue;
        std::string text = QStringToGbk(action->text());
        if (StripMnemonic(text) == c) return action;
    }
    return nullptr;
}

}  // namespace

// The pop-up's item and the bar's button are the same action, so one change relabels both: toggle
// 1 shows "定制", 0 shows "更新".
void CFrameCustomCommands::ShowEditCommandLabel() {
    QAction* edit = m_frame.CommandAction(ID_CUSTOM_EDIT_BUTTON, QString());
    const QString label = LangText(m_customEditToggle ? kStringCustomize : kStringUpdate);
    edit->setText(label);
    edit->setIconText(label);
}

// Returns 0, which Create takes as success. Only the edit button is put on the bar here; the
// user's buttons come back with the next LoadCustomCommands.
int CFrameCustomCommands::CreateCustomBar() {
    // AddCustomButton counts up from here and the load stops adding buttons at kCustomButtonMax,
    // so the count has to restart with the emptied bar.
    m_customButtonCount = 0;
    if (!m_customBar) {
        // Created once and emptied on a rebuild, so its place and visibility survive.
        m_customBar = new QToolBar(LangText(kStringCustomMenu).remove(QLatin1Char('&')), &m_frame);
        m_customBar->setObjectName(QStringLiteral("bar%1").arg(kBarCustom));
        m_customBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_customBar->setAllowedAreas(Qt::AllToolBarAreas);
        m_frame.addToolBar(Qt::RightToolBarArea, m_customBar);
    }
    m_customBar->clear();
    // A width or height of zero or less in the options falls back to 45 by 24.
    const int width = g_options.KeybarWidth > 0 ? g_options.KeybarWidth : 45;
    const int height = g_options.KeybarHeight > 0 ? g_options.KeybarHeight : 24;
    m_customBar->setIconSize(QSize(width, height));
    QAction* edit = m_frame.CommandAction(ID_CUSTOM_EDIT_BUTTON, LangText(kStringCustomize));
    m_customBar->addAction(edit);
    return 0;
}

// The position counts every action on the bar, the edit button included: 0 lands in front of it,
// while -1 or a position past the end appends.
void CFrameCustomCommands::AddCustomButton(int id, const QString& text, int position) {
    if (!m_customBar) return;
    QAction* action = m_frame.CommandAction(id, text);
    action->setIconText(text);
    const QList<QAction*> actions = m_customBar->actions();
    if (position < 0 || position >= actions.size())
        m_customBar->addAction(action);
    else
        m_customBar->insertAction(actions[position], action);
    ++m_customButtonCount;
}

// The pop-up is made whatever "ShowUserMenu" says and only shown by it, so that the items the
// file adds are there when the option is switched on while the program runs.
void CFrameCustomCommands::BuildCustomMenu() {
    QMenuBar* bar = m_frame.menuBar();
    if (m_customMenu) {
        if (QAction* old = FindPopupByMnemonic(bar, 'U')) bar->removeAction(old);
        // The command actions survive this, since the frame is their parent and the menu only
        // shows them.
        delete m_customMenu;
    }
    m_customMenu = new QMenu(LangText(kStringCustomMenu), &m_frame);
    m_customMenu->addAction(
        m_frame.CommandAction(ID_CUSTOM_EDIT_BUTTON, LangText(kStringCustomize)));
    QObject::connect(m_customMenu, &QMenu::aboutToShow, &m_frame,
                     [this] { m_frame.UpdateCommandStates(); });
    // The user's pop-up stands just before the one with mnemonic T, or last when the menu bar has
    // none.
    if (QAction* tools = FindPopupByMnemonic(bar, 'T'))
        bar->insertMenu(tools, m_customMenu);
    else
        bar->addMenu(m_customMenu);
    ApplyShowUserMenu();
}

void CFrameCustomCommands::ApplyShowUserMenu() {
    if (m_customMenu) m_customMenu->menuAction()->setVisible(g_options.ShowUserMenu);
}

void CFrameCustomCommands::RelabelCustomMenu() {
    if (!m_customMenu) return;
    ShowEditCommandLabel();
    m_customMenu->setTitle(LangText(kStringCustomMenu));
    // The pop-up's title keeps its '&' for the mnemonic; the bar's title drops it.
    if (m_customBar)
        m_customBar->setWindowTitle(LangText(kStringCustomMenu).remove(QLatin1Char('&')));
}

// The old commands are taken down only after the file was read and gave at least one line, so a
// failed read leaves table, keys and items as they are.
void CFrameCustomCommands::LoadCustomCommands(const std::string& path) {
    std::vector<std::string> lines;
    const std::string file = FromProgramFolder(path);
    if (!ReadCustomCommandLines(file, lines)) {
        // A missing file is the usual case of a user without commands; anything else is said.
        const int why = errno;
        if (why != ENOENT && why != ENOTDIR)
            SetStatusText(kPaneMessage, QStringLiteral("自定义命令文件 %1 未读入：%2")
                                            .arg(QFile::decodeName(QByteArray::fromStdString(file)),
                                                 QString::fromStdString(RegularFileError(why))));
        return;
    }
    if (lines.empty()) return;
    CAcceleratorManager& keys = AppAccelManager();
    // Slots with id 0 are empty. The actions are only detached from menu and bar; they stay in the
    // frame's map, and a later definition with the same id reuses them.
    for (const CustomCommand& entry : m_customCommands.entries)
        if (entry.m_id) {
            keys.RemoveCommand(entry.m_id);
            if (QAction* action = m_frame.FindAction(entry.m_id)) {
                if (m_customMenu) m_customMenu->removeAction(action);
                if (m_customBar) m_customBar->removeAction(action);
            }
        }
    m_customCommands.Clear();
    for (const std::string& line : lines) {
        // Only lines that parse count towards the limit; a line that does not is passed over
        // without using up a place.
        if (m_customCommands.count >= kCustomCommandMax) break;
        CustomCommandDef def;
        if (!ParseCustomCommandLine(line, def)) continue;
        ++m_customCommands.count;
        const QString name = GbkToQString(def.name);
        QAction* action = m_frame.CommandAction(def.id, name);
        // CommandAction leaves the text of an action that already has one, so a reused action
        // would keep its old name without this.
        action->setText(name);
        action->setIconText(name);
        const QString description = GbkToQString(def.description);
        action->setStatusTip(description);
        action->setToolTip(description.left(80));
        // A command without a name gets no menu item but can still have a key and a button.
        if (m_customMenu && !def.name.empty()) m_customMenu->addAction(action);
        if (def.key)
            keys.AddAccel(def.fVirt | kAccelVirtKey, def.id, def.key,
                          QStringToGbk(QStringLiteral("自定义/")) + def.name, false);
        // Past kCustomButtonMax the command only goes without a button; its menu item and key
        // stay. -1 appends, which keeps the order of the file.
        if (def.button && m_customButtonCount < kCustomButtonMax) AddCustomButton(def.id, name, -1);
        m_customCommands.Store(def);
    }
    // Once after the loop, when the old keys are out and the new ones in, rather than for each
    // key.
    keys.RebuildTable();
    keys.SaveDefaults();
    m_frame.ScheduleCommandUpdate();
}

// Tries three sources in turn: CreateFromExample, a plain copy of the shipped example, then an
// empty file.
void EditCustomCommandsFile() {
    const std::string path = FromProgramFolder(g_options.KeyTableFile);
    if (!CreateFromExample(path)) {
        const QString target = QFile::decodeName(QByteArray::fromStdString(path));
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy refuses to replace an existing target, so a file already there is not
        // overwritten. The folder is made first because copy does not create it.
        if (QFile::copy(QFile::decodeName(QByteArray::fromStdString(ShippedResourceFolder() +
                                                                    "/mycmds.txt.example")),
                        target)) {
            // A shipped file may be read-only; the copy is the user's to edit.
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else if (const int fd = OpenRegularForWrite(path, O_WRONLY | O_CREAT); fd >= 0) {
            ::close(fd);  // an empty file to fill in; whatever is at the name stays as it is
        }
    }
    OpenLocalFile(path);
}

// The toggle starts at 1, so the first use turns it to 0 and opens the file, and the second turns
// it back to 1 and reloads.
void CFrameCustomCommands::OnCustomEditOrReload() {
    m_customEditToggle = !m_customEditToggle;
    if (!m_customEditToggle) {
        EditCustomCommandsFile();
    } else {
        // Read before the rebuild and put back after it, so that a reload neither shows a bar the
        // user hid nor hides one in use.
        const bool visible = m_customBar && m_customBar->isVisible();
        CreateCustomBar();
        BuildCustomMenu();
        LoadCustomCommands(g_options.KeyTableFile);
        if (m_customBar) m_customBar->setVisible(visible);
    }
    ShowEditCommandLabel();
}

void CFrameCustomCommands::OnCustomCommand(int id) {
    const CustomCommand* command = m_customCommands.Find(id);
    if (!command) return;
    const int active = m_frame.m_sessions.SerialAt(m_frame.m_sessions.m_active);
    // Scripts get -1 when no session window is active or its serial is not positive.
    const int serial = m_frame.ActiveChild() && active > 0 ? active : -1;
    switch (command->m_kind) {
    case kCustomPython:
        if (g_shellHooks.runScriptCode)
            g_shellHooks.runScriptCode(UnescapeUserString(command->m_action), serial);
        return;
    case kCustomPythonFile:
        // The commands file is GBK text; file names are the file system's own (UTF-8).
        if (g_shellHooks.runScriptFile)
            g_shellHooks.runScriptFile(GbkToUtf8(command->m_action), serial);
        return;
    case kCustomSendText:
        // The same online rule as in CustomCommandEnabled, asked again at the moment of sending;
        // offline, nothing is sent.
        if (m_frame.ActiveChild() && m_frame.ActiveChild()->IsOnline())
            m_frame.SendToActiveSession(CustomCommandBytes(*command));
        return;
    default: return;
    }
}

// Script commands need no connection, only a non-empty action; a text command also needs the
// active session online. An unknown id counts as disabled.
bool CFrameCustomCommands::CustomCommandEnabled(int id) const {
    const CustomCommand* command = m_customCommands.Find(id);
    if (!command || command->m_action.empty()) return false;
    return command->m_kind != kCustomSendText ||
           (m_frame.ActiveChild() && m_frame.ActiveChild()->IsOnline());
}
