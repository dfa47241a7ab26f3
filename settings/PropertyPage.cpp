/*
 * Provides the page base class with its checked control exchange, and the tabbed dialog that
 * drives the pages. The sheet keeps m_pages in step with the tabs and m_shownIndex on the page
 * whose values are checked next. A tab change first saves the page being left and goes back if it
 * refuses, then initialises or refreshes the new one. OK saves the initialised pages, and their
 * OnOK calls start after the last of them has agreed. m_switching marks tab changes made by the
 * sheet itself, which skip the leave check.
 */
#include "settings/PropertyPage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "session/core/Charset.h"
#include "settings/AddressBook.h"
#include "settings/LangPack.h"
#include "settings/LangPackUi.h"

std::function<void(QWidget*, const QString&)> g_pageMessage;

void ShowPageMessage(QWidget* parent, const QString& text) {
    if (g_pageMessage) {
        g_pageMessage(parent, text);
        return;
    }
    QMessageBox::warning(parent, QStringLiteral("Vexal"), text);
}

namespace {

// An event filter that runs an action on one kind of focus event. It is a child of the widget it
// watches and is deleted with it, unless the sheet's destructor removes it earlier by its object
// name.
class FocusWatcher : public QObject {
public:
    static constexpr const char* kName = "vexalFocusWatcher";
    FocusWatcher(QWidget* widget, bool focusIn, std::function<void()> action)
        : QObject(widget), m_type(focusIn ? QEvent::FocusIn : QEvent::FocusOut),
          m_action(std::move(action)) {
        setObjectName(QString::fromLatin1(kName));
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == m_type) m_action();
        // False lets the event go on to the widget, which still needs it to draw its cursor and
        // focus frame.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_action;
};

}  // namespace

void OnFocusChange(QWidget* widget, bool focusIn, std::function<void()> action) {
    new FocusWatcher(widget, focusIn, std::move(action));
}

// ---- CMyPropertyPage ----

bool CMyPropertyPage::OnInitDialog() {
    TranslateDialog(this, GetDialogId());
    return true;
}

bool CMyPropertyPage::DoDataExchange(bool) { return true; }

bool CMyPropertyPage::EnsureInitialised() {
    if (!m_initialised) {
        // Set before the call, so that an OnInitDialog that leads back here does not start a
        // second initialisation.
        m_initialised = true;
        OnInitDialog();
    }
    return m_initialised;
}

bool CMyPropertyPage::ExchangeInt(QLineEdit* edit, int& value, bool save, int low, int high) {
    if (!save) {
        edit->setText(QString::number(value));
        return true;
    }
    // toInt reports failure for empty text, for other characters and for numbers beyond int, so
    // one test covers them. The bounds are inclusive: with 1 and 10, "10" is stored and "11"
    // refused. A refused text leaves value as it was and stays selected for retyping.
    bool ok = false;
    const int typed = edit->text().trimmed().toInt(&ok);
    if (!ok || typed < low || typed > high) {
        ShowPageMessage(this,
                        QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(low).arg(high));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = typed;
    return true;
}

bool CMyPropertyPage::ExchangeInt(QLineEdit* edit, int& value, bool save) {
    if (!save) {
        edit->setText(QString::number(value));
        return true;
    }
    bool ok = false;
    const int typed = edit->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowPageMessage(this, QStringLiteral("请输入一个整数。"));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = typed;
    return true;
}

bool CMyPropertyPage::ExchangeUnsigned(QLineEdit* edit, std::uint32_t& value, bool save) {
    if (!save) {
        edit->setText(QString::number(value));
        return true;
    }
    // The full 32-bit range is accepted: 4294967295 is stored, while 4294967296 fails the
    // conversion and is refused.
    bool ok = false;
    const uint typed = edit->text().trimmed().toUInt(&ok);
    if (!ok) {
        ShowPageMessage(this, QStringLiteral("请输入一个无符号整数。"));
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    value = typed;
    return true;
}

// Has no result because text is not refused here; a page that limits its text must check it
// itself.
void CMyPropertyPage::ExchangeText(QLineEdit* edit, std::string& value, bool save) {
    if (save)
        value = QStringToGbk(edit->text());
    else
        edit->setText(GbkToQString(value));
}

// ---- CSetSheet ----

CSetSheet::CSetSheet(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), m_tabs(new QTabWidget(this)), m_firstPage(firstPage) {
    setWindowTitle(caption);
    // No Apply button: the sheets change nothing before OK.
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // OnInitDialog finds the two buttons again by these ids when it changes their captions.
    SetControlId(ok, 1);
    SetControlId(cancel, 2);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSetSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSetSheet::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CSetSheet::OnTabChanged);
}

CSetSheet::~CSetSheet() {
    // The pages' focus handlers call into the pages; a focused control loses its focus while
    // it is destroyed, after its page is already gone, so the handlers go first.
    for (QObject* watcher : findChildren<QObject*>(QString::fromLatin1(FocusWatcher::kName)))
        delete watcher;
}

void CSetSheet::AddPage(CMyPropertyPage* page) {
    m_switching = true;  // adding the first tab makes it current; pages start at exec
    // Pages and tabs are appended together, so one index serves both; GetPage and the tab handling
    // rely on this.
    m_pages.push_back(page);
    m_tabs->addTab(page, page->windowTitle());
    m_switching = false;
}

CMyPropertyPage* CSetSheet::GetPage(int index) const {
    // Any index is accepted, including the -1 that m_shownIndex starts with and that an empty tab
    // widget reports.
    return index >= 0 && index < GetPageCount() ? m_pages[std::size_t(index)] : nullptr;
}

int CSetSheet::GetActiveIndex() const { return m_tabs->currentIndex(); }

bool CSetSheet::SetActivePage(int index) {
    if (!GetPage(index)) return false;
    m_tabs->setCurrentIndex(index);
    // The tab change runs OnTabChanged before setCurrentIndex returns, and a page that refuses its
    // values puts the old tab back. Comparing the index afterwards tells whether the move held.
    return m_tabs->currentIndex() == index;
}

bool CSetSheet::OnInitDialog() {
    if (g_languageCommandId != kLanguageBuiltinCommand) {
        // The framework's own buttons speak the language of Qt's translation in force.
        for (QPushButton* button : findChild<QDialogButtonBox*>()->findChildren<QPushButton*>()) {
            if (ControlId(button) == 1)
                button->setText(QCoreApplication::translate("QPlatformTheme", "OK"));
            if (ControlId(button) == 2)
                button->setText(QCoreApplication::translate("QPlatformTheme", "Cancel"));
        }
        for (int i = 0; i < GetPageCount(); ++i) {
            const std::string title = PackDialogTitle(m_pages[std::size_t(i)]->GetDialogId());
            // A page without a title in the pack keeps the caption it was added with.
            if (!title.empty()) m_tabs->setTabText(i, GbkToQString(CutGbk(title, 19)));
        }
    }
    // A valid remembered index wins over m_firstPage, and page 0 is the fallback. With 8 pages and
    // m_firstPage 0, a remembered 3 opens page 3, while a remembered 9 is ignored and page 0
    // opens.
    int start = GetPage(m_firstPage) ? m_firstPage : 0;
    if (m_rememberedPage && GetPage(*m_rememberedPage)) start = *m_rememberedPage;
    if (!GetPage(start)) return true;
    m_switching = true;
    m_tabs->setCurrentIndex(start);
    m_switching = false;
    m_shownIndex = start;
    // Called directly because OnTabChanged is held off here, and no signal comes at all when start
    // is already the current tab.
    m_pages[std::size_t(start)]->EnsureInitialised();
    return true;
}

int CSetSheet::exec() {
    OnInitDialog();
    return QDialog::exec();
}

void CSetSheet::OnTabChanged(int index) {
    if (m_switching) return;
    CMyPropertyPage* left = GetPage(m_shownIndex);
    // The tab widget has already moved on, so the page being left is known from m_shownIndex
    // alone. On refusal the tab is set back under m_switching, or the return would itself count as
    // leaving a page.
    if (left && left->IsInitialised() && !left->UpdateData(true)) {
        m_switching = true;
        m_tabs->setCurrentIndex(m_shownIndex);
        m_switching = false;
        return;
    }
    CMyPropertyPage* page = GetPage(index);
    if (!page) return;
    m_shownIndex = index;
    if (page->IsInitialised())
        page->UpdateData(false);
    else
        page->EnsureInitialised();
}

void CSetSheet::RememberActivePage() {
    if (m_rememberedPage) *m_rememberedPage = GetActiveIndex();
}

void CSetSheet::accept() {
    // Recorded before the checks, so a refused OK also updates the caller's index; the next OK or
    // Cancel overwrites it.
    RememberActivePage();
    // The active page first, as the framework checks the page being left.
    std::vector<int> order;
    // With 4 pages and page 2 shown, the order is 2, 0, 1, 3.
    if (GetPage(m_shownIndex)) order.push_back(m_shownIndex);
    for (int i = 0; i < GetPageCount(); ++i)
        if (i != m_shownIndex) order.push_back(i);
    for (int i : order) {
        CMyPropertyPage* page = m_pages[std::size_t(i)];
        // A page that was not opened is skipped: its controls were not filled, and reading them
        // would replace its members with blanks.
        if (page->IsInitialised() && !page->UpdateData(true)) {
            if (i != m_shownIndex) {
                m_switching = true;
                m_tabs->setCurrentIndex(i);
                m_switching = false;
                m_shownIndex = i;
            }
            return;
        }
    }
    // A separate loop, so that a refusal by a later page cannot leave earlier pages with OnOK
    // already run.
    for (CMyPropertyPage* page : m_pages)
        if (page->IsInitialised()) page->OnOK();
    QDialog::accept();
}

// Escape and the window's close button arrive here as well, so they also record the active page.
void CSetSheet::reject() {
    RememberActivePage();
    QDialog::reject();
}

void CSetSheet::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) return;
    QPainter painter(this);
    const QRect area = rect();
    painter.drawPixmap(area.left() + 2, area.bottom() - 34, icon.pixmap(32, 32));
}
