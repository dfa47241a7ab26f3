/*
 * Lets the user edit key bindings on a copy of the accelerator manager and puts the copy in force
 * only on OK. OnCustomizeKeys makes the copy and runs CAccelMapDlg on it; the dialog builds the
 * widgets and passes clicks to CAccelDlgHelper, which changes the manager and the visible lists
 * together. A line of CAccelListBox carries its binding as a word, from which both painting and
 * removal rebuild it. The helper needs its manager and controls before any editing step;
 * OnInitDialog supplies them. InstallAccelEditor links the command into the application's command
 * hooks.
 */
#include "shell/wiring/AccelMapDlg.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "settings/KeyboardEdit.h"
#include "shell/frame/AccelBindings.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/app/VexalApp.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kDialogId = 218;
constexpr int kCommandListId = 1170, kAccelListId = 1171, kKeyEditId = 1172, kInUseTextId = 1177;
constexpr int kApplyId = 1147, kRemoveId = 1169, kRestoreId = 1149, kNewCommandId = 1179;

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Draws a binding line by the list's rules: grey for a locked binding whatever its state, the
// highlight only for a selected binding the user may change.
class AccelLineDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so Qt deletes the delegate together with the list
    // that m_list points to.
    explicit AccelLineDelegate(CAccelListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        CAccelsOb accel;
        accel.FromWord(index.data(CAccelListBox::kBindingRole).toUInt());
        const bool selected = option.state & QStyle::State_Selected;
        QColor background = m_list->m_windowBackground;
        QColor text = m_list->palette().color(QPalette::Text);
        // Locked is tested before selected, so a selected locked line keeps its grey text on the
        // plain background. With the tests swapped, a binding that RemoveBinding refuses would be
        // highlighted like a removable one.
        if (accel.m_locked) {
            text = m_list->m_greyText;
        } else if (selected) {
            background = m_list->m_highlight;
            text = m_list->m_highlightText;
        }
        painter->save();
        painter->fillRect(option.rect, background);
        painter->setPen(text);
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop,
                          index.data(Qt::DisplayRole).toString());
        // Locked lines get the focus frame as well: they are never highlighted, so the frame is
        // what shows that one of them is selected.
        if (selected && (option.state & QStyle::State_HasFocus)) {
            QStyleOptionFocusRect focus;
            focus.initFrom(m_list);
            focus.rect = option.rect;
            focus.backgroundColor = background;
            m_list->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_list);
        }
        painter->restore();
    }

private:
    CAccelListBox* m_list;
};

QLabel* Label(const char* utf8, int id, QWidget* parent) {
    auto* label = new QLabel(U(utf8), parent);
    ShellControlId(label, id);
    return label;
}

QPushButton* Button(const char* utf8, int id, QWidget* parent) {
    auto* button = new QPushButton(U(utf8), parent);
    ShellControlId(button, id);
    // In a QDialog a focused auto-default button takes over Enter. With that off, Enter stays with
    // the confirm button, which the dialog's constructor makes the default.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// ---------------------------------------------------------------- the binding list

CAccelListBox::CAccelListBox(QWidget* parent) : QListWidget(parent) {
    // These four colours are read once, at construction, while the delegate reads the ordinary
    // text colour from the palette at each paint.
    const QPalette colours = palette();
    m_highlight = colours.color(QPalette::Active, QPalette::Highlight);
    m_highlightText = colours.color(QPalette::Active, QPalette::HighlightedText);
    m_greyText = colours.color(QPalette::Disabled, QPalette::Text);
    m_windowBackground = colours.color(QPalette::Active, QPalette::Base);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new AccelLineDelegate(this));
}

void CAccelListBox::AddBinding(const CAccelsOb& accel) {
    // Passing the list as parent appends the item. The line keeps only the word, no pointer into
    // the command's m_accels, so that vector may grow or shrink without leaving a line dangling.
    auto* line = new QListWidgetItem(GbkToQString(accel.GetString()), this);
    line->setData(kBindingRole, accel.ToWord());
}

CAccelsOb CAccelListBox::BindingOf(const QListWidgetItem* item) {
    CAccelsOb accel;
    accel.FromWord(item->data(kBindingRole).toUInt());
    return accel;
}

// ---------------------------------------------------------------- the editing steps

void CAccelDlgHelper::SetControls(CKeyboardEdit* keyEdit, CAccelListBox* accelList,
                                  QListWidget* commandList, QLabel* inUseText) {
    m_keyEdit = keyEdit;
    m_accelList = accelList;
    m_commandList = commandList;
    m_inUseText = inUseText;
}

// Zero means that nothing is selected, and ShowBindings and RemoveBinding stop on it, so a command
// whose id is 0 could not be edited here.
std::uint16_t CAccelDlgHelper::SelectedCommand() const {
    const QList<QListWidgetItem*> selected = m_commandList->selectedItems();
    return selected.isEmpty()
               ? 0
               : static_cast<std::uint16_t>(selected.first()->data(Qt::UserRole).toUInt());
}

void CAccelDlgHelper::FillCommands() {
    {
        // The selection made here shows its bindings once, below.
        const QSignalBlocker quiet(m_commandList);
        m_commandList->clear();
        m_inUseText->clear();
        const std::map<std::string, std::string> shown = ShownCommandNames();
        for (const auto& [name, id] : m_manager->m_names) {
            // Only the text is translated, and a name without a translation is shown as it is. The
            // id stored in the item is what the editing steps use, so two commands with the same
            // shown text stay distinct.
            const auto translated = shown.find(name);
            auto* item = new QListWidgetItem(
                GbkToQString(translated == shown.end() ? name : translated->second), m_commandList);
            item->setData(Qt::UserRole, id);
        }
        if (m_commandList->count() > 0) m_commandList->setCurrentRow(0);
    }
    if (m_commandList->count() > 0) ShowBindings();
}

void CAccelDlgHelper::ShowBindings() {
    const std::uint16_t id = SelectedCommand();
    // Leaving before the clear keeps the last bindings on view when nothing is selected;
    // RemoveBinding checks the id too, so they cannot be removed in that state.
    if (id == 0) return;
    m_accelList->clear();
    if (const CCmdAccelOb* command = m_manager->Find(id))
        for (const CAccelsOb& accel : command->m_accels) m_accelList->AddBinding(accel);
    m_keyEdit->Reset();
}

void CAccelDlgHelper::AddBinding() {
    std::uint16_t key = 0;
    bool ctrl = false, alt = false, shift = false;
    if (!m_keyEdit->GetCaptured(key, ctrl, alt, shift)) return;
    // The modifiers are folded into one flag byte: Ctrl+Shift+F5 gives kAccelVirtKey |
    // kAccelControl | kAccelShift, with F5 in key.
    const auto fVirt = static_cast<std::uint8_t>(kAccelVirtKey | (ctrl ? kAccelControl : 0) |
                                                 (alt ? kAccelAlt : 0) | (shift ? kAccelShift : 0));
    // A key the toolkit cannot bind (or the table cannot name) would be a binding that never acts.
    if (AccelToKeySequence(fVirt, key).isEmpty() || !VkToKeyName(key)) return;

    // The search covers every listed command, the selected one included, and locked bindings as
    // well. Adding Ctrl+K twice to one command is therefore refused the second time, with that
    // command's own name in the in-use text.
    for (int row = 0; row < m_commandList->count(); ++row) {
        const auto owner =
            static_cast<std::uint16_t>(m_commandList->item(row)->data(Qt::UserRole).toUInt());
        const CCmdAccelOb* command = m_manager->Find(owner);
        if (!command) continue;
        for (const CAccelsOb& accel : command->m_accels)
            if (accel.IsEqual(key, ctrl, alt, shift)) {
                m_inUseText->setText(m_commandList->item(row)->text());
                // The refused combination stays in the edit, focused and selected, ready for the
                // next try.
                m_keyEdit->setFocus();
                m_keyEdit->selectAll();
                return;
            }
    }

    CCmdAccelOb* command = m_manager->Find(SelectedCommand());
    if (!command) return;
    // The new binding goes in unlocked, so RemoveBinding can take it out again. The line is added
    // from the stored element, which keeps the list in the command's order.
    command->m_accels.emplace_back(fVirt, key, false);
    m_accelList->AddBinding(command->m_accels.back());
    m_keyEdit->Reset();
}

void CAccelDlgHelper::RemoveBinding() {
    const QList<QListWidgetItem*> lines = m_accelList->selectedItems();
    const std::uint16_t id = SelectedCommand();
    if (lines.isEmpty() || id == 0) return;
    QWidget* parent = m_accelList->window();
    CCmdAccelOb* command = m_manager->Find(id);
    if (!command) {
        ShellMessageBox(parent, "internal error (CAccelDlgHelper::Remove : Lookup failed)");
        return;
    }
    // The line is matched to the command's binding by value: flags, key and locked state must all
    // agree. A row number would tie the code to both sequences staying in step.
    const CAccelsOb wanted = CAccelListBox::BindingOf(lines.first());
    auto found = std::find_if(
        command->m_accels.begin(), command->m_accels.end(), [&wanted](const CAccelsOb& accel) {
            return accel.m_fVirt == wanted.m_fVirt && accel.m_key == wanted.m_key &&
                   accel.m_locked == wanted.m_locked;
        });
    if (found == command->m_accels.end()) {
        ShellMessageBox(parent, "internal error (CAccelDlgHelper::Remove : pAccel unavailable)");
        return;
    }
    if (found->m_locked) {
        ShellMessageBox(parent, "Unable to remove this\naccelerator (Locked)");
        return;
    }
    command->m_accels.erase(found);
    // takeItem only detaches the line and hands over its ownership, so it must be deleted here.
    // The manager's copy is erased first; the line is found through its item pointer, which that
    // erase does not touch.
    delete m_accelList->takeItem(m_accelList->row(lines.first()));
    m_keyEdit->Reset();
    m_inUseText->clear();
}

// Refilling rebuilds both lists from the restored manager and moves the selection back to the
// first command.
void CAccelDlgHelper::RestoreAll() {
    m_manager->RestoreDefaults();
    FillCommands();
}

// ---------------------------------------------------------------- the dialog

CAccelMapDlg::CAccelMapDlg(CAcceleratorManager* manager, QWidget* parent)
    : QDialog(parent), m_manager(manager) {
    // The object name is built from the dialog id, here "IDD218".
    setObjectName(QStringLiteral("IDD%1").arg(kDialogId));
    setWindowTitle(U("快捷键编辑器"));
    m_commandList = new QListWidget(this);
    ShellControlId(m_commandList, kCommandListId);
    m_accelList = new CAccelListBox(this);
    ShellControlId(m_accelList, kAccelListId);
    m_keyEdit = new CKeyboardEdit(this);
    ShellControlId(m_keyEdit, kKeyEditId);
    m_inUseText = new QLabel(this);
    ShellControlId(m_inUseText, kInUseTextId);
    m_applyButton = Button("应用(&A)", kApplyId, this);
    m_removeButton = Button("移除(&D)", kRemoveId, this);
    m_restoreButton = Button("全部恢复(&R)", kRestoreId, this);
    QPushButton* newCommand = Button("新建命令(&N)", kNewCommandId, this);
    QPushButton* ok = Button("确认(&O)", IDOK, this);
    ok->setDefault(true);
    QPushButton* cancel = Button("取消(&C)", IDCANCEL, this);
    QLabel* instruction =
        Label("选定要修改的命令，在新快捷键编辑框内按新键，点“应用”。若该键已占用,更改失败。", 1039,
              this);
    instruction->setWordWrap(true);

    auto* right = new QVBoxLayout;
    right->addWidget(Label("当前快捷键:", 1485, this));
    right->addWidget(m_accelList, 1);
    right->addWidget(Label("选择新快捷键:", 1486, this));
    right->addWidget(m_keyEdit);
    auto* inUse = new QHBoxLayout;
    inUse->addWidget(Label("当前应用于 :", 1481, this));
    inUse->addWidget(m_inUseText, 1);
    right->addLayout(inUse);
    auto* edit = new QHBoxLayout;
    edit->addWidget(m_applyButton);
    edit->addWidget(m_removeButton);
    right->addLayout(edit);
    auto* left = new QVBoxLayout;
    left->addWidget(Label("命令列表:", 1484, this));
    left->addWidget(m_commandList, 1);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left, 3);
    lists->addLayout(right, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_restoreButton);
    buttons->addWidget(newCommand);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addWidget(instruction);
    layout->addLayout(buttons);
    resize(620, 420);

    // The helper still has null controls when these connections are made. DoModal runs
    // OnInitDialog before exec, so they are set by the time the user can click or select.
    connect(m_commandList, &QListWidget::itemSelectionChanged, this,
            [this] { m_helper.ShowBindings(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] { m_helper.AddBinding(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { m_helper.RemoveBinding(); });
    connect(m_restoreButton, &QPushButton::clicked, this, [this] { m_helper.RestoreAll(); });
    // The custom commands file is edited by hand; a reload of it brings the new commands.
    connect(newCommand, &QPushButton::clicked, this, [] { EditCustomCommandsFile(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CAccelMapDlg::OnInitDialog() {
    ShellTranslateDialog(this, kDialogId);
    // Without a manager the helper is left unset, and false keeps DoModal from showing the dialog.
    if (!m_manager) return false;
    m_helper.SetManager(m_manager);
    m_helper.SetControls(m_keyEdit, m_accelList, m_commandList, m_inUseText);
    if (!m_manager->m_names.empty()) {
        m_helper.FillCommands();
    } else {
        // With no command names there is nothing to bind, so the editing controls go grey; the
        // new-command, confirm and cancel buttons stay usable.
        for (QWidget* control :
             {static_cast<QWidget*>(m_applyButton), static_cast<QWidget*>(m_removeButton),
              static_cast<QWidget*>(m_restoreButton), static_cast<QWidget*>(m_keyEdit)})
            control->setEnabled(false);
    }
    // Checked apart from the names: restoring needs a saved set of defaults, even when there are
    // commands to edit.
    if (!m_manager->m_defaultsSaved) m_restoreButton->setEnabled(false);
    return true;
}

int CAccelMapDlg::DoModal() {
    if (!OnInitDialog()) return IDCANCEL;
    // Escape and the window's close button reject the dialog, so they count as Cancel.
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------- command 32883

bool OnCustomizeKeys(QWidget* parent, CAcceleratorManager& manager) {
    // The working copy has no owner and never writes the file.
    CAcceleratorManager working;
    working.Assign(manager);
    CAccelMapDlg dialog(&working, parent);
    // On Cancel the working copy simply goes out of scope, with the caller's manager untouched.
    if (dialog.DoModal() != IDOK) return false;
    // The order matters: the edited bindings must be in the manager before its table is rebuilt
    // and they are saved.
    manager.Assign(working);
    manager.RebuildTable();
    // Written now, so that what the user chose outlives a crash (and at exit should this fail).
    manager.SaveChangedBindings();
    return true;
}

void InstallAccelEditor() {
    // The earlier hook is captured by value before the slot is overwritten. Capturing
    // g_appCommandHook by reference would make the new hook call itself without end.
    auto previous = g_appCommandHook;
    g_appCommandHook = [previous](int id) {
        if (id == ID_CUSTOMIZE_KEYS) {
            OnCustomizeKeys(g_mainFrame, AppAccelManager());
            // The command counts as handled even when the user cancels, so it is not passed on to
            // the earlier hook.
            return true;
        }
        return previous && previous(id);
    };
    auto known = g_shellHooks.appCommandKnown;
    // Must accept the same ids as the command hook above. For the quick-connect id the comparison
    // fails and the earlier predicate, if there is one, decides.
    g_shellHooks.appCommandKnown = [known](int id) {
        return id == ID_CUSTOMIZE_KEYS || (known && known(id));
    };
}
