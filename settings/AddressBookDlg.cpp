/*
 * Shows a book of BBS and Telnet sites in which the user can filter, edit, reorder, import and
 * export entries, and hands back the one to connect to. RunAddressBookDialog sets the order: the
 * profile is loaded, exec opens the book and runs the dialog, OnOK completes m_site, the caller's
 * function receives it, and favourites and start-up site go back to the profile. m_site is the
 * working record behind the edit fields, and most commands read into it or build from it.
 * m_filling silences the list and search handlers while code changes those widgets, and m_newSite
 * says that the fields describe a site not yet in the book.
 */
#include "settings/AddressBookDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "settings/LangPackUi.h"
#include "settings/UserProfile.h"

// Editor for a site's full settings, supplied from outside. It changes the record in place and
// returns true when the changes are to be kept. It may be empty, so callers test it before
// calling, and OnInitDialog greys the settings button without it.
std::function<bool(QWidget* parent, SiteRecord& site)> g_editSiteProperties;

namespace {

// The boxes' caption, "地址簿", from the string table.
constexpr int kBookCaption = 61447;  // the address book's own caption
QString Caption() { return LoadLangQString(kBookCaption); }
// The site fields' hints and complaints and the list's questions.
constexpr int kHostTooLong = 61475, kNewSiteHint = 61476, kNoSiteName = 61477, kDeleteOne = 61478;
constexpr int kDeleteMany = 61479, kFlattenOrder = 61480;
constexpr int kChooseBookFilter = 61448;  // "Vexal地址本(*.bok);;所有文件(*)"
// Holds the book record number of a list item while a search filters the list. In the full list it
// is 0 for each item, because there the row itself is the record number; CaretRecord tells the two
// cases apart.
constexpr int kRecordRole = Qt::UserRole;

// The position in this table is the site type stored in the record: ShowFields selects by
// m_siteType and ApplyFields writes the combo index back. Reordering the entries would therefore
// change the meaning of saved sites.
const char* const kSiteKinds[] = {"普通Telnet站点", "FireBird BBS", "Maple BBS",
                                  "KBS/SMTH BBS",   "YTHT BBS",     "LILY BBS"};

// Record and profile texts are GBK bytes while the widgets hold Unicode, so text passes through Q
// on its way to the screen and through G on its way back.
QString Q(const std::string& gbk) { return GbkToQString(gbk); }
std::string G(const QString& text) { return QStringToGbk(text); }

}  // namespace

// The limit counts GBK bytes, not characters: "站点A" takes 2 + 2 + 1 = 5. Returning Invalid rather
// than Intermediate makes the line edit refuse the keystroke at once. Text put in by setText is
// not refused this way, so ApplyFields cuts the name again.
QValidator::State GbkLengthValidator::validate(QString& input, int&) const {
    return int(QStringToGbk(input).size()) <= m_maxBytes ? Acceptable : Invalid;
}

void CMessageBoxPrompter::Message(const QString& text, const QString& caption, Icon icon) {
    // An icon kind not named here falls through to the warning sign.
    QMessageBox::Icon boxIcon = icon == Icon::Stop          ? QMessageBox::Critical
                                : icon == Icon::Information ? QMessageBox::Information
                                : icon == Icon::Question    ? QMessageBox::Question
                                                            : QMessageBox::Warning;
    QMessageBox box(boxIcon, caption.isEmpty() ? QStringLiteral("Vexal") : caption, text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

// Only Yes gives true; closing the box without an answer counts as No.
bool CMessageBoxPrompter::Ask(const QString& text, const QString& caption) {
    return QMessageBox::question(m_parent, caption.isEmpty() ? QStringLiteral("Vexal") : caption,
                                 text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// ---- construction ----

CAddrBookDlg::CAddrBookDlg(QWidget* parent)
    : QDialog(parent), m_boxes(std::make_unique<CMessageBoxPrompter>(this)) {
    // The book code gets a plain pointer, while m_boxes keeps the ownership, so the prompter has
    // to live as long as the dialog can still ask or report something.
    SetPrompter(m_boxes.get());
    setWindowTitle(QStringLiteral("我的地址簿"));
    BuildControls();
}

CAddrBookDlg::~CAddrBookDlg() = default;

// A null slot leaves the button unconnected, for callers that connect a lambda or a base class
// slot themselves. Push buttons in a QDialog are auto-default unless told otherwise; switching
// that off keeps Enter for the connect button, which BuildControls makes the default.
QPushButton* CAddrBookDlg::MakeButton(int id, const char* text, void (CAddrBookDlg::*slot)()) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    SetControlId(b, id);
    if (slot) connect(b, &QPushButton::clicked, this, slot);
    return b;
}

QLabel* CAddrBookDlg::MakeLabel(const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    // Labels and groups share one counter and take ids in order of creation, so adding or moving
    // one shifts the ids of those created after it.
    SetControlId(l, m_nextLabelId++);
    return l;
}

QGroupBox* CAddrBookDlg::MakeGroup(const char* text) {
    auto* g = new QGroupBox(QString::fromUtf8(text), this);
    SetControlId(g, m_nextLabelId++);
    return g;
}

QWidget* CAddrBookDlg::BuildSiteListGroup() {
    QGroupBox* group = MakeGroup("站点列表");
    m_siteList = new QListWidget(group);
    m_siteList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SetControlId(m_siteList, 1005);
    m_siteList->installEventFilter(this);
    connect(m_siteList, &QListWidget::currentRowChanged, this, [this] {
        // Code that refills the list sets m_filling, since each clear and each new current row
        // would otherwise read a record from the book.
        if (!m_filling) OnSiteSelChange();
    });
    connect(m_siteList, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    m_search = new QLineEdit(group);
    SetControlId(m_search, 1496);
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        if (!m_filling) OnSearchChange();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(MakeLabel("查找："));
    searchRow->addWidget(m_search);

    struct Move {
        int id;
        const char* text;
        bool (CAddrBook::*op)(int);
    };
    const Move moves[] = {{1172, "&Top", &CAddrBook::MoveSiteToTop},
                          {1170, "↑", &CAddrBook::MoveSiteUp},
                          {1171, "↓", &CAddrBook::MoveSiteDown},
                          {1173, "&End", &CAddrBook::MoveSiteToEnd}};
    auto* reorderRow = new QHBoxLayout;
    for (const Move& m : moves) {
        QPushButton* b = MakeButton(m.id, m.text, nullptr);
        auto op = m.op;
        // op is captured by value because the moves table is gone once this function returns. The
        // record is looked up at the click, not now, so the button acts on whatever the caret is
        // on then.
        connect(b, &QPushButton::clicked, this, [this, op] { (this->*op)(CaretRecord()); });
        reorderRow->addWidget(b);
    }
    QPushButton* sort = MakeButton(1012, "S", &CAddrBookDlg::SortSites);
    // The built-in tip stands in when the string table gives an empty text.
    sort->setToolTip(GbkToQString(LoadLangString(123)).isEmpty()
                         ? QStringLiteral("对地址本进行排序")
                         : GbkToQString(LoadLangString(123)));
    reorderRow->addWidget(sort);
    reorderRow->addWidget(MakeButton(1011, "×", &CAddrBookDlg::DeleteSelectedSites));
    reorderRow->addWidget(MakeButton(1149, "&C", &CAddrBookDlg::CopySitesToClipboard));
    reorderRow->addWidget(MakeButton(1150, "&P", &CAddrBookDlg::PasteSitesFromClipboard));
    // As narrow as their texts: the row must fit beside the fields on a small screen.
    for (int i = 0; i < reorderRow->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(reorderRow->itemAt(i)->widget())) {
            b->setMaximumWidth(48);
            // The minimum is capped at 48 so that it cannot exceed the maximum: a text 20 pixels
            // wide gives 34, one of 40 gives 48 instead of 54.
            b->setMinimumWidth(std::min(48, b->fontMetrics().horizontalAdvance(b->text()) + 14));
        }

    auto* layout = new QVBoxLayout(group);
    layout->addLayout(searchRow);
    layout->addWidget(m_siteList);
    layout->addLayout(reorderRow);
    return group;
}

QLayout* CAddrBookDlg::BuildFields() {
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setValidator(new GbkLengthValidator(kNameMaxBytes, m_nameEdit));
    SetControlId(m_nameEdit, 1006);
    m_hostEdit = new QLineEdit(this);
    // This limit is in characters and covers all that may be typed, a port included. The byte
    // limit for the bare host is checked in SplitHostField, after the port has been taken off.
    m_hostEdit->setMaxLength(kHostTextMaxChars);
    SetControlId(m_hostEdit, 1002);
    m_portEdit = new QLineEdit(this);
    // An empty field is still possible while typing; toInt then yields port 0.
    m_portEdit->setValidator(new QIntValidator(0, 65535, m_portEdit));
    SetControlId(m_portEdit, 1007);
    m_kindCombo = new QComboBox(this);
    for (const char* kind : kSiteKinds) m_kindCombo->addItem(QString::fromUtf8(kind));
    SetControlId(m_kindCombo, 1034);
    m_sshCheck = new QCheckBox(QStringLiteral("SSH"), this);
    SetControlId(m_sshCheck, 1169);
    m_autoLoginCheck = new QCheckBox(QStringLiteral("自动登录(&U)"), this);
    SetControlId(m_autoLoginCheck, 1241);
    // textEdited, activated and clicked answer to the user and not to setText, setCurrentIndex or
    // setChecked, so showing a record through ShowFields does not enable the save button. The
    // button itself is created later, which is fine because the lambdas look it up when they run.
    for (QLineEdit* edit : {m_nameEdit, m_hostEdit, m_portEdit})
        connect(edit, &QLineEdit::textEdited, this, [this] { m_saveButton->setEnabled(true); });
    connect(m_kindCombo, &QComboBox::activated, this, [this] { m_saveButton->setEnabled(true); });
    connect(m_autoLoginCheck, &QCheckBox::clicked, this,
            [this] { m_saveButton->setEnabled(true); });
    connect(m_sshCheck, &QCheckBox::clicked, this, &CAddrBookDlg::OnSshClicked);

    auto* fields = new QGridLayout;
    fields->addWidget(MakeLabel("站名:"), 0, 0);
    fields->addWidget(m_nameEdit, 0, 1, 1, 3);
    fields->addWidget(MakeLabel("地址:"), 1, 0);
    fields->addWidget(m_hostEdit, 1, 1, 1, 3);
    fields->addWidget(MakeLabel("端口:"), 2, 0);
    fields->addWidget(m_portEdit, 2, 1);
    fields->addWidget(MakeLabel("类型:"), 2, 2);
    fields->addWidget(m_kindCombo, 2, 3);
    fields->addWidget(m_sshCheck, 3, 1);
    fields->addWidget(m_autoLoginCheck, 3, 3);
    return fields;
}

QLayout* CAddrBookDlg::BuildSiteButtons() {
    // Two rows of three: one row of six would make the dialog wider than a small screen.
    auto* rows = new QGridLayout;
    int placed = 0;
    const auto add = [&](QPushButton* button) {
        // Fills the grid row by row: the fourth button has placed = 3 and lands in row 1, column
        // 0.
        rows->addWidget(button, placed / 3, placed % 3);
        ++placed;
        return button;
    };
    add(MakeButton(1152, "新建(&N)", &CAddrBookDlg::OnNewSite));
    m_saveButton = add(MakeButton(1010, "保存(&A)", &CAddrBookDlg::OnSaveSite));
    add(MakeButton(1009, "设置(&M)...", &CAddrBookDlg::OnSiteSettings));
    add(MakeButton(1025, "导入(&I)", &CAddrBookDlg::OnImportBook));
    add(MakeButton(1182, "导出(&E)", &CAddrBookDlg::OnExportBook));
    m_bookButton = add(MakeButton(1151, "地址簿(&B)...", &CAddrBookDlg::OnChooseBook));
    return rows;
}

QWidget* CAddrBookDlg::BuildStartGroup() {
    QGroupBox* group = MakeGroup("启动时自动连接");
    m_startEdit = new QLineEdit(group);
    m_startEdit->setValidator(new GbkLengthValidator(kNameMaxBytes, m_startEdit));
    SetControlId(m_startEdit, 1272);
    // Only typing is copied to m_startSite here. Code that sets the box, in LoadFromProfile and
    // SetStartSite, assigns m_startSite first.
    connect(m_startEdit, &QLineEdit::textEdited, this,
            [this] { m_startSite = G(m_startEdit->text()); });
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(MakeButton(1147, "→", &CAddrBookDlg::SetStartSite));
    layout->addWidget(m_startEdit);
    return group;
}

QWidget* CAddrBookDlg::BuildFavoriteGroup() {
    QGroupBox* group = MakeGroup("最爱的站点(最多10个)");
    m_favoriteList = new QListWidget(group);
    SetControlId(m_favoriteList, 1174);
    connect(m_favoriteList, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling) OnFavoriteSelChange();
    });
    connect(m_favoriteList, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(MakeButton(1175, "→", &CAddrBookDlg::AddFavorite));
    buttons->addWidget(MakeButton(1176, "×", &CAddrBookDlg::RemoveFavorite));
    buttons->addWidget(MakeButton(1177, "↑", &CAddrBookDlg::MoveFavoriteUp));
    buttons->addWidget(MakeButton(1178, "↓", &CAddrBookDlg::MoveFavoriteDown));
    buttons->addStretch();
    auto* layout = new QHBoxLayout(group);
    layout->addLayout(buttons);
    layout->addWidget(m_favoriteList);
    return group;
}

void CAddrBookDlg::BuildControls() {
    // The order of these calls decides the label ids and the default tab order. The save button
    // can be disabled only at the end, once BuildSiteButtons has created it.
    QWidget* listGroup = BuildSiteListGroup();
    auto* right = new QVBoxLayout;
    right->addLayout(BuildFields());
    right->addLayout(BuildSiteButtons());
    right->addWidget(BuildStartGroup());
    right->addWidget(BuildFavoriteGroup());

    QPushButton* connectButton = MakeButton(1, "连接站点(&O)", &CAddrBookDlg::OnOK);
    connectButton->setAutoDefault(true);
    connectButton->setDefault(true);
    QPushButton* closeButton = MakeButton(2, "关闭(&C)", nullptr);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* endButtons = new QHBoxLayout;
    endButtons->addStretch();
    endButtons->addWidget(connectButton);
    endButtons->addWidget(closeButton);

    auto* top = new QHBoxLayout;
    top->addWidget(listGroup, 1);
    top->addLayout(right, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(endButtons);
    resize(720, 460);
    m_saveButton->setEnabled(false);
}

// Searches children at any depth, since the layouts move many controls into the group boxes.
// Callers have to expect null for an id that no control carries.
QWidget* CAddrBookDlg::Control(int id) const {
    for (QWidget* child : findChildren<QWidget*>())
        if (ControlId(child) == id) return child;
    return nullptr;
}

bool RunAddressBookDialog(QWidget* parent, UserProfile& profile,
                          const std::function<void(const SiteRecord&)>& open) {
    CAddrBookDlg dlg(parent);
    // The profile has to be loaded before exec, which refuses to open without a book path.
    dlg.LoadFromProfile(profile);
    bool chosen = dlg.exec() == QDialog::Accepted;
    // open gets a reference into the dialog, valid only during the call, so it must copy what it
    // wants to keep. It also runs before SaveToProfile, when the profile still holds the old
    // favourites and start-up site.
    if (chosen && open) open(dlg.m_site);
    // Runs after a cancel too: changes to favourites and the start-up site are kept however the
    // dialog was closed.
    dlg.SaveToProfile(profile);
    return chosen;
}

// ---- profile ----

void CAddrBookDlg::LoadFromProfile(const UserProfile& profile) {
    m_bookPath = profile.m_bookPath;
    SetOwnerName(profile.m_userName);
    m_favorites.clear();
    // The count comes from stored settings, so it is forced into range before it indexes the
    // array: -1 becomes 0, and a count that is too large becomes kMaxFavorites.
    int count = std::clamp(profile.m_favoriteCount, 0, kMaxFavorites);
    for (int i = 0; i < count; ++i)
        m_favorites.push_back(CutGbk(profile.m_favorites[i], kNameMaxBytes));
    m_startSite = profile.m_startSite;
    m_startEdit->setText(Q(m_startSite));
}

void CAddrBookDlg::SaveToProfile(UserProfile& profile) const {
    profile.m_startSite = m_startSite;
    profile.m_favoriteCount = int(m_favorites.size());
    // Slots beyond the new count keep their old names; LoadFromProfile stops at the count and does
    // not see them.
    for (int i = 0; i < UserProfile::kMaxFavorites; ++i)
        if (i < int(m_favorites.size())) profile.m_favorites[i] = m_favorites[std::size_t(i)];
}

// ---- initialisation and lists ----

bool CAddrBookDlg::OnInitDialog() {
    TranslateDialog(this, kAddrBookDialogId);
    // With no book path there is nothing to show, and exec returns Rejected without displaying the
    // dialog. A failed version check below is different: the dialog still opens, with its lists
    // unfilled.
    if (m_bookPath.empty()) return false;
    m_bookButton->setToolTip(Q(m_bookPath));
    // Without a property sheet in the program the button would only pretend to work.
    if (QWidget* settings = Control(1009)) settings->setEnabled(bool(g_editSiteProperties));
    if (CheckBookVersion(m_bookPath)) {
        // Gives m_site defined contents before the reload, because ShowFields displays it even
        // when the book has no sites.
        m_site.InitFromUrl("", 23, SiteFireBird);
        if (ReloadBook(true)) FillFavorites();
    }
    return true;
}

int CAddrBookDlg::exec() {
    if (!OnInitDialog()) return QDialog::Rejected;
    return QDialog::exec();
}

void CAddrBookDlg::OnBookReloaded(int selectRow) {
    // Must be read before RefreshSiteList clears the list. A negative selectRow means keep the old
    // position, and a position that no longer exists becomes the first row: with the caret on row
    // 4 and only 3 sites left, row 0 is selected.
    int previous = m_siteList->currentRow();
    RefreshSiteList();
    int row = selectRow >= 0 ? selectRow : previous;
    if (row < 0 || row >= m_siteList->count()) row = 0;
    if (m_siteList->count() > 0)
        SelectOnlyRow(row);
    else
        ShowFields();
}

// Rebuilds the full list from m_siteNames and drops any search. m_filling is a plain flag, not a
// counter, and ShowFields resets it on return, so ShowFields must not be called in the middle of a
// guarded stretch.
void CAddrBookDlg::RefreshSiteList() {
    m_filling = true;
    m_siteList->clear();
    bool full = BookAddrFullName();
    for (const std::string& name : m_siteNames) {
        auto* item = new QListWidgetItem(Q(DisplayedSiteName(name, full)), m_siteList);
        item->setData(kRecordRole, 0);
    }
    // The stored search text is cleared by hand because the box's change handler is silenced here
    // by m_filling.
    m_searchText.clear();
    m_search->clear();
    m_filling = false;
    ShowFields();
    SetReorderEnabled(true);
    m_siteList->setFocus();
}

// The signal is held back and the handler called directly, so it runs exactly once, even when the
// row was already current and Qt would send no signal.
void CAddrBookDlg::SelectOnlyRow(int row) {
    m_filling = true;
    m_siteList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    m_filling = false;
    if (QListWidgetItem* item = m_siteList->item(row)) m_siteList->scrollToItem(item);
    OnSiteSelChange();
}

void CAddrBookDlg::FillFavorites() {
    m_filling = true;
    m_favoriteList->clear();
    for (const std::string& name : m_favorites) m_favoriteList->addItem(Q(name));
    m_filling = false;
}

void CAddrBookDlg::SetReorderEnabled(bool enabled) {
    for (int id : k_addrBookReorderIds)
        if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

int CAddrBookDlg::CaretRecord() const {
    int row = m_siteList->currentRow();
    if (row < 0) return -1;
    int data = m_siteList->item(row)->data(kRecordRole).toInt();
    // Turns the caret's row into a record number. If a filter leaves records 0, 3 and 5, row 2
    // carries 5 and gives 5. Row 0 carries 0, which looks like an unfiltered item, but returning
    // the row is still right: record 0, when it matches, is always the first item.
    return (data != 0 && SearchActive()) ? data : row;
}

void CAddrBookDlg::ShowFields() {
    m_filling = true;
    m_nameEdit->setText(Q(std::string(m_site.Name())));
    m_hostEdit->setText(Q(std::string(m_site.Host())));
    m_portEdit->setText(QString::number(m_site.m_port));
    // A stored type beyond the table shows as the last kind instead of leaving the combo without a
    // selection.
    m_kindCombo->setCurrentIndex(std::clamp(int(m_site.m_siteType), 0, kSiteTypeMax));
    m_sshCheck->setChecked(m_site.m_ssh != 0);
    m_autoLoginCheck->setChecked(m_site.m_autoLoginOn != 0);
    m_filling = false;
}

// ---- selection ----

void CAddrBookDlg::OnSiteSelChange() {
    // Selecting a listed site ends the new-site state, so later commands work on the record again.
    m_newSite = false;
    m_saveButton->setEnabled(false);
    int record = CaretRecord();
    if (record < 0 || !ReadSiteAt(record, {}, true)) return;
    ShowFields();
    if (SearchActive()) return;
    // Marks the favourite with the same name, the first one if the name occurs twice. Without the
    // guard this would set off OnFavoriteSelChange, which in turn moves the caret in the site
    // list.
    m_filling = true;
    m_favoriteList->setCurrentRow(-1);
    m_favoriteList->clearSelection();
    for (std::size_t i = 0; i < m_favorites.size(); ++i) {
        if (SameSiteName(m_favorites[i], m_site.Name())) {
            m_favoriteList->setCurrentRow(int(i));
            break;
        }
    }
    m_filling = false;
}

void CAddrBookDlg::OnFavoriteSelChange() {
    if (SearchActive()) ClearSearch();
    m_newSite = false;
    m_saveButton->setEnabled(false);
    int row = m_favoriteList->currentRow();
    if (row < 0 || row >= int(m_favorites.size())) return;
    // Favourites are kept by name, not by record number, so they survive reordering. A name no
    // longer in the book stays in the favourites but selects nothing.
    int record = IndexOfName(m_favorites[std::size_t(row)]);
    if (record < 0) return;
    m_filling = true;
    m_siteList->setCurrentRow(record, QItemSelectionModel::ClearAndSelect);
    m_filling = false;
    m_siteList->scrollToItem(m_siteList->item(record));
    if (ReadSiteAt(record, {}, true)) ShowFields();
}

void CAddrBookDlg::OnSearchChange() {
    m_searchText = G(m_search->text());
    m_filling = true;
    if (SearchActive()) {
        m_siteList->clear();
        // Matches are added in record order, each with its own record number; CaretRecord relies
        // on record 0 coming first. A FindNoCase result of 0 means the name does not contain the
        // text.
        for (std::size_t i = 0; i < m_siteNames.size(); ++i) {
            if (FindNoCase(m_searchText, m_siteNames[i]) == 0) continue;
            auto* item = new QListWidgetItem(Q(m_siteNames[i]), m_siteList);
            item->setData(kRecordRole, int(i));
        }
        m_filling = false;
        // Neighbouring rows need not be neighbouring records in a filtered list, so moving one up
        // or down would make no sense.
        SetReorderEnabled(false);
        m_search->setFocus();
        return;
    }
    int row = m_siteList->currentRow();
    // Read before the clear below, while the item still knows its record. In the full list record
    // and row are the same, so an item found at filtered row 1 with record 5 is selected again at
    // row 5.
    int remembered = row >= 0 ? m_siteList->item(row)->data(kRecordRole).toInt() : -1;
    m_siteList->clear();
    for (const std::string& name : m_siteNames) {
        auto* item = new QListWidgetItem(Q(name), m_siteList);
        item->setData(kRecordRole, 0);
    }
    m_filling = false;
    SetReorderEnabled(true);
    if (remembered >= 0 && remembered < m_siteList->count()) SelectOnlyRow(remembered);
}

void CAddrBookDlg::ClearSearch() {
    m_search->clear();  // its change handler restores the full list
    // Covers the case where the box sent no change signal or m_filling silenced it.
    if (SearchActive()) OnSearchChange();
}

// ---- site fields ----

void CAddrBookDlg::ApplyFields(SiteRecord& site, const std::string& host, int port) const {
    SetFieldText(site.m_name, CutGbk(G(m_nameEdit->text()), kNameMaxBytes));
    SetFieldText(site.m_host, host);
    // The clamp comes before the conversion to unsigned, where a negative port would turn into a
    // huge one.
    site.m_port = std::uint32_t(std::clamp(port, 0, 65535));
    site.m_siteType = std::uint8_t(std::clamp(m_kindCombo->currentIndex(), 0, kSiteTypeMax));
    site.m_autoLoginOn = m_autoLoginCheck->isChecked() ? 1 : 0;
    site.m_ssh = m_sshCheck->isChecked() ? 1 : 0;
}

bool CAddrBookDlg::SplitHostField(std::string& host, int& port) {
    host = G(m_hostEdit->text());
    port = m_portEdit->text().toInt();
    std::string scheme;
    // ParseHostPort edits host in place. For "host:2323" it leaves "host" and returns 2323, which
    // overrides the port field and is shown there. Without a port in the text the field's value
    // stands.
    if (int given = ParseHostPort(host, scheme); given > 0) {
        port = given;
        m_portEdit->setText(QString::number(port));
    }
    // Measured in GBK bytes after the split, so a port in the text does not count. On false, host
    // and port are already overwritten and callers must not use them.
    if (host.size() > std::size_t(kHostMaxBytes)) {
        Message(LoadLangQString(kHostTooLong).arg(kHostMaxBytes), Caption(),
                CBookPrompter::Icon::Information);
        return false;
    }
    return true;
}

void CAddrBookDlg::OnNewSite() {
    // The caret stays on some listed site meanwhile; this flag stops OnOK and OnSiteSettings from
    // loading that record over the new one.
    m_newSite = true;
    m_site.InitFromUrl("", 23, SiteKBS);
    ShowFields();
    m_filling = true;
    m_nameEdit->setText(LoadLangQString(kNewSiteHint));
    m_filling = false;
    m_nameEdit->setFocus();
    // Selecting the hint lets the first keystroke replace it.
    m_nameEdit->selectAll();
}

// Builds the record for an insertion, or returns false after telling the user why not. A name is
// required, but a host is not: with an empty host the record gets plain defaults plus the name and
// kind. Otherwise it is m_site with the fields applied, so settings not shown here carry over.
bool CAddrBookDlg::SiteToInsert(SiteRecord& site) {
    if (m_nameEdit->text().trimmed().isEmpty()) {
        Message(LoadLangQString(kNoSiteName), Caption(), CBookPrompter::Icon::Information);
        return false;
    }
    if (m_hostEdit->text().isEmpty()) {
        site.InitFromUrl("", 23, std::clamp(m_kindCombo->currentIndex(), 0, kSiteTypeMax));
        SetFieldText(site.m_name, CutGbk(G(m_nameEdit->text()), kNameMaxBytes));
        return true;
    }
    std::string host;
    int port = 23;
    if (!SplitHostField(host, port)) return false;
    ApplyFields(m_site, host, port);
    site.CopyFrom(m_site);
    return true;
}

void CAddrBookDlg::OnSaveSite() {
    SiteRecord site;
    if (!SiteToInsert(site)) return;
    InsertSite(0, site);
    m_saveButton->setEnabled(false);
}

void CAddrBookDlg::OnSiteSettings() {
    if (m_newSite) {
        NewSiteSettings();
        return;
    }
    int record = CaretRecord();
    if (record < 0 || !ReadSiteAt(record, {}, true)) return;
    ApplyFields(m_site, CutGbk(G(m_hostEdit->text()), kHostMaxBytes), m_portEdit->text().toInt());
    // The editor works on a copy, so m_site changes only after it has been accepted.
    SiteRecord working(m_site);
    if (!g_editSiteProperties || !g_editSiteProperties(this, working)) {
        // m_site already holds the unsaved field texts at this point; reading the record again
        // puts the stored values back.
        ReadSiteAt(record, {}, true);
        return;
    }
    if (record < m_siteCount)
        UpdateSite(working, record);
    else
        InsertSite(0, working);
    m_site.CopyFrom(working);
    ShowFields();
    ReloadBook(true);
    m_saveButton->setEnabled(false);
}

void CAddrBookDlg::NewSiteSettings() {
    SiteRecord working;
    if (!SiteToInsert(working)) return;
    // Backing out of the editor leaves the new-site state and the typed fields as they were, so
    // the user can carry on.
    if (!g_editSiteProperties || !g_editSiteProperties(this, working)) return;
    // The insertion reloads the book and shows the new site, which ends the new-site state.
    if (InsertSite(0, working) >= 0) m_saveButton->setEnabled(false);
}

void CAddrBookDlg::OnOK() {
    int record = CaretRecord();
    // Reloads the record so that settings without a field here are the stored ones; the fields are
    // then laid over it. A new site has no record yet, and m_site already is its base. Field edits
    // used this way apply to the connection and are not written to the book.
    if (record >= 0 && !m_newSite) ReadSiteAt(record, {}, true);
    // The host text is split as a save splits it, so "host:port" typed here connects too.
    std::string host;
    int port = 23;
    if (!SplitHostField(host, port)) return;
    ApplyFields(m_site, host, port);
    accept();
}

void CAddrBookDlg::OnChooseBook() {
    QString file = QFileDialog::getOpenFileName(this, QString(), Q(m_bookPath),
                                                LoadLangQString(kChooseBookFilter));
    if (file.isEmpty()) return;
    m_bookPath = file.toStdString();
    m_newSite = false;
    if (CheckBookVersion(m_bookPath)) {
        m_site.InitFromUrl("", 23, SiteFireBird);
        if (ReloadBook(true)) FillFavorites();
    }
    m_bookButton->setToolTip(file);
}

namespace {

// The texts of the import and the export, from the string table.
constexpr int kBookFilter = 61449, kImportTitle = 61450, kImportRefused = 61451, kImported = 61452;
constexpr int kImportSkipped = 61453, kNothingToExport = 61454, kExportTitle = 61455,
              kExported = 61456;

// Gives only the directory, so the import and export dialogs open where the current book lies:
// "/a/b.bok" yields "/a".
QString FolderOfBook(const std::string& bookPath) {
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(bookPath))).absolutePath();
}

}  // namespace

void CAddrBookDlg::OnImportBook() {
    const QString file =
        QFileDialog::getOpenFileName(this, LoadLangQString(kImportTitle), FolderOfBook(m_bookPath),
                                     LoadLangQString(kBookFilter));
    if (file.isEmpty()) return;
    std::vector<SiteRecord> sites;
    QString problem;
    // The file is read completely into memory first, so a file that is refused leaves the open
    // book untouched.
    if (!ReadWholeBook(QFile::encodeName(file).toStdString(), sites, problem)) {
        // Passing both texts to one arg call replaces the markers in a single pass, so a percent
        // sign in the file name is not taken for a marker.
        Message(LoadLangQString(kImportRefused).arg(file, problem), Caption(),
                CBookPrompter::Icon::Stop);
        return;
    }
    m_newSite = false;
    int skipped = 0;
    const int added = ImportSites(sites, skipped);
    if (added < 0) return;  // the write has told why
    QString text = LoadLangQString(kImported).arg(added);
    if (skipped > 0) text += LoadLangQString(kImportSkipped).arg(skipped);
    Message(text, Caption(), CBookPrompter::Icon::Information);
}

void CAddrBookDlg::OnExportBook() {
    // Exports what the list shows: under a search only the matches, otherwise the whole book.
    const std::vector<int> records = ShownRecords();
    if (records.empty()) {
        Message(LoadLangQString(kNothingToExport), Caption(), CBookPrompter::Icon::Information);
        return;
    }
    QFileDialog files(this, LoadLangQString(kExportTitle), FolderOfBook(m_bookPath),
                      LoadLangQString(kBookFilter));
    files.setAcceptMode(QFileDialog::AcceptSave);
    // A dialog object is used because the static getSaveFileName takes no default suffix; with it,
    // a typed "sites" becomes "sites.bok".
    files.setDefaultSuffix(QStringLiteral("bok"));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
    const QString file = files.selectedFiles().constFirst();
    // The file name is filled in last, so that a "%1" inside it cannot swallow another argument.
    if (ExportSites(records, QFile::encodeName(file).toStdString()))
        Message(LoadLangQString(kExported).arg(records.size()).arg(file), Caption(),
                CBookPrompter::Icon::Information);
}

std::vector<int> CAddrBookDlg::ShownRecords() const {
    std::vector<int> records;
    for (int row = 0; row < m_siteList->count(); ++row)
        records.push_back(SearchActive() ? m_siteList->item(row)->data(kRecordRole).toInt() : row);
    return records;
}

void CAddrBookDlg::OnSshClicked() {
    // Replaces whatever port was entered with the usual one for SSH or Telnet. This happens only
    // on a click; ShowFields ticking the box leaves a stored port such as 2222 alone. Setting the
    // text in code sends no textEdited, hence the explicit enabling of the save button.
    m_portEdit->setText(QString::number(m_sshCheck->isChecked() ? 22 : 23));
    m_saveButton->setEnabled(true);
}

// ---- favourites and start-up site ----

void CAddrBookDlg::AddFavorite() {
    std::string name(m_site.Name());
    // A nameless site or a full list is passed over silently. The size limit here also keeps
    // SaveToProfile's count within what LoadFromProfile accepts.
    if (name.empty() || int(m_favorites.size()) >= kMaxFavorites) return;
    m_favorites.push_back(CutGbk(name, kNameMaxBytes));
    FillFavorites();
}

void CAddrBookDlg::RemoveFavorite() {
    int row = m_favoriteList->currentRow();
    if (row < 0 || row >= int(m_favorites.size())) return;
    m_favorites.erase(m_favorites.begin() + row);
    FillFavorites();
}

void CAddrBookDlg::MoveFavoriteUp() {
    int row = m_favoriteList->currentRow();
    if (row < 1 || row >= int(m_favorites.size())) return;
    std::swap(m_favorites[std::size_t(row)], m_favorites[std::size_t(row - 1)]);
    FillFavorites();
    // Refilling the list loses the current row, so the moved entry is selected at its new place,
    // which also runs OnFavoriteSelChange and shows that site. Repeated presses thus keep moving
    // the same favourite.
    m_favoriteList->setCurrentRow(row - 1);
}

void CAddrBookDlg::MoveFavoriteDown() {
    int row = m_favoriteList->currentRow();
    if (row < 0 || row + 1 >= int(m_favorites.size())) return;
    std::swap(m_favorites[std::size_t(row)], m_favorites[std::size_t(row + 1)]);
    FillFavorites();
    m_favoriteList->setCurrentRow(row + 1);
}

void CAddrBookDlg::SetStartSite() {
    m_startSite = std::string(m_site.Name());
    m_startEdit->setText(Q(m_startSite));
}

// ---- list commands ----

void CAddrBookDlg::DeleteSelectedSites() {
    // Below, list rows are passed on as record numbers, which holds only for the unfiltered list.
    if (SearchActive()) return;
    std::vector<int> rows;
    for (QListWidgetItem* item : m_siteList->selectedItems()) rows.push_back(m_siteList->row(item));
    if (rows.empty()) return;
    const QString question = LoadLangQString(rows.size() == 1 ? kDeleteOne : kDeleteMany);
    if (!Ask(question, {})) return;
    DeleteSites(rows);
}

void CAddrBookDlg::SortSites() {
    if (SearchActive() || !Ask(LoadLangQString(kFlattenOrder), {})) return;
    SortBook(BookAddrFullName());
}

void CAddrBookDlg::CopySitesToClipboard() {
    if (SearchActive()) return;
    std::vector<int> rows;
    // Walks the rows from the top instead of using selectedItems, whose order is not promised to
    // be the list's, so the copied block keeps the book's order.
    for (int row = 0; row < m_siteList->count(); ++row)
        if (m_siteList->item(row)->isSelected()) rows.push_back(row);
    if (rows.empty()) return;
    QByteArray block = CopySitesBlock(rows);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || block.isEmpty()) {
        Message(QStringLiteral("ERROR: Cannot open the Clipboard!"));
        return;
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(g_addrBookClipFormat), block);
    // The clipboard takes ownership of the mime object, so it must not be deleted here.
    clipboard->setMimeData(mime);
}

void CAddrBookDlg::PasteSitesFromClipboard() {
    if (SearchActive()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        Message(QStringLiteral("ERROR: Cannot open the Clipboard!"));
        return;
    }
    const QMimeData* mime = clipboard->mimeData();
    const QString format = QString::fromLatin1(g_addrBookClipFormat);
    // Clipboard contents of another kind, such as plain text, are ignored without a message.
    if (!mime || !mime->hasFormat(format)) return;
    PasteSitesBlock(mime->data(format));
}

// ---- keys ----

bool CAddrBookDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_siteList && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The filter sees the key before the list does; returning true keeps the list from acting
        // on it as well.
        if (HandleSiteListKey(key->key(), key->modifiers().testFlag(Qt::ControlModifier)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key is used up and false to let the list apply its own handling, such as
// an ordinary step of the caret.
bool CAddrBookDlg::HandleSiteListKey(int key, bool ctrl) {
    int row = m_siteList->currentRow();
    int last = m_siteList->count() - 1;
    // Keys that change the book do nothing while a filter shows only part of it.
    bool filtered = SearchActive();
    switch (key) {
    case Qt::Key_Up:
        if (ctrl) {
            if (!filtered) MoveSiteUp(CaretRecord());
            return true;
        }
        // Wraps from the first row to the last, and Key_Down does the reverse. The check on last
        // matters for an empty list, where row and last are both -1 and would compare equal below.
        if (row == 0 && last >= 0) {
            SelectOnlyRow(last);
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (ctrl) {
            if (!filtered) MoveSiteDown(CaretRecord());
            return true;
        }
        if (row == last && last >= 0) {
            SelectOnlyRow(0);
            return true;
        }
        return false;
    // No check of the filter is needed here, as DeleteSelectedSites makes it itself; copy and
    // paste do the same.
    case Qt::Key_Delete: DeleteSelectedSites(); return true;
    case Qt::Key_Backspace:
        if (filtered) ClearSearch();
        // Used up even without a search, so the list never receives it.
        return true;
    case Qt::Key_Home:
        if (!ctrl) return false;
        if (!filtered) MoveSiteToTop(CaretRecord());
        return true;
    case Qt::Key_End:
        if (!ctrl) return false;
        if (!filtered) MoveSiteToEnd(CaretRecord());
        return true;
    case Qt::Key_Left:
        if (!ctrl) return false;
        RemoveFavorite();
        return true;
    case Qt::Key_Right:
        if (!ctrl) return false;
        AddFavorite();
        return true;
    case Qt::Key_C:
        if (!ctrl) return false;
        // Returning true afterwards also keeps the list's built-in copy from replacing the site
        // block with the item's plain text.
        CopySitesToClipboard();
        return true;
    case Qt::Key_V:
        if (!ctrl) return false;
        PasteSitesFromClipboard();
        return true;
    default: return false;
    }
}
