/*
 * Edits a login prompt table in place through a list, two text fields and a check box. Selecting a
 * row copies its entry into the fields; the buttons change the table first and then rebuild the
 * list with FillList, so the list is just a view of the table. Because changes take effect at
 * once, closing the dialog in whatever way keeps them. Row numbers are table indexes, and the
 * handlers do nothing when there is no table.
 */
#include "settings/SimpleFilterDlg.h"

#include "session/core/TextHelpers.h"
#include "session/core/LoginPromptTable.h"
#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"
#include "settings/AddressBookDlg.h"
#include "settings/LangPackUi.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The question before the defaults replace the filters, from the string table.
constexpr int kDefaultsCaption = 61405;
constexpr int kDefaultsQuestion = 61406;

// Row images: a plain arrow for an entry that lets the scan go on, a bar for one that stops it.
QIcon RowIcon(bool stop) {
    // The pixmap starts transparent so that the list's own background shows around the lines. The
    // bar at x = 13 stands just right of the arrow tip at x = 11.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(stop ? QColor(0xC0, 0x20, 0x20) : QColor(0x20, 0x80, 0x20), 2));
    p.drawLine(3, 8, 11, 8);
    p.drawLine(8, 5, 11, 8);
    p.drawLine(8, 11, 11, 8);
    if (stop) p.drawLine(13, 3, 13, 13);
    return QIcon(pm);
}

QString FieldToText(const char* field, std::size_t size) {
    return GbkToQString(FieldText(field, size));
}

}  // namespace

// The table belongs to the caller and must outlive the dialog. mode is kept for LoadDefaults
// alone.
CSimpleFilterDlg::CSimpleFilterDlg(LoginPromptTable* table, int mode, QWidget* parent)
    : QDialog(parent), m_table(table), m_mode(mode) {
    setWindowTitle(QString::fromUtf8("过滤器编辑"));
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QString::fromUtf8("当遇到"), QString::fromUtf8("则执行")});
    m_list->header()->resizeSection(0, 120);
    m_list->header()->resizeSection(1, 120);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    SetControlId(m_list, 1000);
    // Both signals are needed: itemClicked reloads the fields when the current row is clicked
    // again after editing them, and currentItemChanged follows the keyboard and the selection
    // FillList makes.
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnRowClicked(); });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] { OnRowClicked(); });

    m_prompt = new QLineEdit(this);
    m_prompt->setValidator(new GbkLengthValidator(19, m_prompt));
    SetControlId(m_prompt, 1001);
    m_reply = new QLineEdit(this);
    m_reply->setValidator(new GbkLengthValidator(19, m_reply));
    SetControlId(m_reply, 1002);
    m_stop = new QCheckBox(QString::fromUtf8("忽略后面的过滤器"), this);
    SetControlId(m_stop, 1004);

    auto button = [this](const char* text, int id, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // Buttons in a dialog are auto-default otherwise, and Enter in a text field would press
        // one of them.
        b->setAutoDefault(false);
        SetControlId(b, id);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    QPushButton* add = button("添加/更改(&A)", 1, [this] { OnAddOrChange(); });
    QPushButton* del = button("删除", 1011, [this] { OnDelete(); });
    QPushButton* up = button("上移", 1012, [this] { OnMove(-1); });
    QPushButton* down = button("下移", 1013, [this] { OnMove(1); });
    QPushButton* defaults = button("默认(&D)", 3, [this] { OnDefaults(); });
    QPushButton* done = button("完成(&O)", 2, [this] { accept(); });

    auto* help = new QLabel(
        QString::fromUtf8("%U 用户名，%C 密码，%A 站点地址，%P 端口；\\n 或 \\r 发送回车，\\e 为 "
                          "ESC，^x 为控制码；"
                          "以 ! 开头的过滤器总是生效；%E 结束自动登录，至少应出现一次。"),
        this);
    help->setWordWrap(true);
    SetControlId(help, 61003);

    auto* fields = new QGridLayout;
    auto* promptLabel = new QLabel(QString::fromUtf8("当遇到"), this);
    SetControlId(promptLabel, 61001);
    auto* replyLabel = new QLabel(QString::fromUtf8("则执行"), this);
    SetControlId(replyLabel, 61002);
    fields->addWidget(promptLabel, 0, 0);
    fields->addWidget(m_prompt, 0, 1);
    fields->addWidget(replyLabel, 1, 0);
    fields->addWidget(m_reply, 1, 1);
    fields->addWidget(m_stop, 2, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {add, del, up, down, defaults, done}) buttons->addWidget(b);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(fields);
    layout->addWidget(help);

    // Kept in a replaceable member, so that OnDefaults can be run without a message box; an empty
    // function means no question.
    m_confirmDefaults = [this] {
        return QMessageBox::question(this, LoadLangQString(kDefaultsCaption),
                                     LoadLangQString(kDefaultsQuestion),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Comes after the controls have their ids and texts.
    TranslateDialog(this, kDialogId);
    FillList();
}

int CSimpleFilterDlg::exec() {
    // Without a table there is nothing to edit, so the dialog is not shown and the caller sees a
    // cancel.
    if (!m_table) return QDialog::Rejected;
    return QDialog::exec();
}

// Rebuilds the whole list from the table. A valid select makes that row current, which also loads
// its entry into the fields through OnRowClicked; a select outside the list leaves the fields to
// the user.
void CSimpleFilterDlg::FillList(int select) {
    m_list->clear();
    if (!m_table) return;
    // An oversized count is cut back in the table itself, before the loop uses it to index
    // m_entries.
    if (m_table->m_count > LoginPromptTable::kMaxEntries)
        m_table->m_count = LoginPromptTable::kMaxEntries;
    for (int i = 0; i < m_table->EntryCount(); ++i) {
        const LoginPromptEntry& e = m_table->m_entries[i];
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, FieldToText(e.m_prompt, sizeof e.m_prompt));
        item->setText(1, FieldToText(e.m_reply, sizeof e.m_reply));
        item->setIcon(0, RowIcon(e.m_stop != 0));
        // The table index travels with the item, and SelectedRow reads it back from there.
        item->setData(0, Qt::UserRole, i);
    }
    if (select >= 0 && select < m_list->topLevelItemCount())
        m_list->setCurrentItem(m_list->topLevelItem(select));
}

int CSimpleFilterDlg::SelectedRow() const {
    QTreeWidgetItem* item = m_list->currentItem();
    // The handlers take -1 as "no row selected".
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void CSimpleFilterDlg::OnRowClicked() {
    int row = SelectedRow();
    // Selection signals can arrive while the list and the table differ, so the row is checked
    // against the table before it is used.
    if (!m_table || row < 0 || row >= m_table->EntryCount()) return;
    const LoginPromptEntry& e = m_table->m_entries[row];
    m_prompt->setText(FieldToText(e.m_prompt, sizeof e.m_prompt));
    m_reply->setText(FieldToText(e.m_reply, sizeof e.m_reply));
    m_stop->setChecked(e.m_stop != 0);
}

void CSimpleFilterDlg::OnAddOrChange() {
    // An empty prompt is refused, while an empty reply is passed on.
    if (!m_table || m_prompt->text().isEmpty()) return;
    m_table->AddOrReplace(QStringToGbk(m_prompt->text()), QStringToGbk(m_reply->text()),
                          m_stop->isChecked());
    // The argument is evaluated before FillList clears the list, so the row selected before the
    // change is selected again.
    FillList(SelectedRow());
}

void CSimpleFilterDlg::OnDelete() {
    int row = SelectedRow();
    if (!m_table || row < 0) return;
    m_table->Remove(row);
    // Selects the entry that moved up into the gap, or the new last one. Deleting row 4 of 5
    // leaves 4 entries and gives min(4, 3) = 3; deleting the sole entry gives min(0, -1) = -1,
    // which selects nothing.
    FillList(std::min(row, m_table->EntryCount() - 1));
}

void CSimpleFilterDlg::OnMove(int step) {
    int row = SelectedRow();
    if (!m_table || row < 0) return;
    int other = row + step;
    // Moving row 0 up gives -1 and moving the last row down gives the entry count; both are
    // ignored.
    if (other < 0 || other >= m_table->EntryCount()) return;
    // Whole entries change places, so the stop flag moves with its prompt and reply.
    std::swap(m_table->m_entries[row], m_table->m_entries[other]);
    // The selection follows the moved entry, so pressing the button again moves the same one
    // further.
    FillList(other);
}

void CSimpleFilterDlg::OnDefaults() {
    // The table is tested first, so the question does not appear when there is nothing to replace.
    // A "no" leaves the table as it is.
    if (!m_table || (m_confirmDefaults && !m_confirmDefaults())) return;
    m_table->LoadDefaults(m_mode);
    FillList();
}
