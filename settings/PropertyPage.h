// Property pages and sheets: the base of every option and site page, and the sheet that shows
// them as tabs with OK and Cancel.
//
// A page is initialised when it is first shown (as a framework page is created on its first
// activation), reads its controls into its members when it is left and when the sheet ends
// with OK, and shows its members again when it is activated once more. Only pages that were
// initialised take part in OK.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QTabWidget;

class CMyPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit CMyPropertyPage(QWidget* parent = nullptr) : QWidget(parent) {}

    // The page's dialog template id (language packs key on it); the base has none.
    virtual int GetDialogId() const { return 0; }

    // First activation. Pages call the base first: it translates the page.
    virtual bool OnInitDialog();
    // save: controls into members (false refuses, with a message, and keeps the page open);
    // otherwise members into controls.
    virtual bool DoDataExchange(bool save);
    // The sheet ended with OK (after every initialised page read its controls).
    virtual void OnOK() {}

    bool UpdateData(bool save) { return DoDataExchange(save); }
    bool IsInitialised() const { return m_initialised; }
    // Runs OnInitDialog the first time; true when the page is initialised.
    bool EnsureInitialised();

protected:
    // Exchange helpers in the style of the framework's: on save they read and check the
    // control, showing the range message and focusing it when the text is refused.
    bool ExchangeInt(QLineEdit* edit, int& value, bool save, int low, int high);
    bool ExchangeInt(QLineEdit* edit, int& value, bool save);
    bool ExchangeUnsigned(QLineEdit* edit, std::uint32_t& value, bool save);
    // GBK member, Unicode control.
    void ExchangeText(QLineEdit* edit, std::string& value, bool save);

private:
    bool m_initialised = false;
};

// Messages of pages and sheets; tests replace it (a parent, the text).
extern std::function<void(QWidget*, const QString&)> g_pageMessage;
void ShowPageMessage(QWidget* parent, const QString& text);

// Runs action whenever the widget gets (focusIn) or loses the keyboard focus.
void OnFocusChange(QWidget* widget, bool focusIn, std::function<void()> action);

class CSetSheet : public QDialog {
    Q_OBJECT
public:
    CSetSheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);
    ~CSetSheet() override;

    // The sheet owns its pages.
    void AddPage(CMyPropertyPage* page);
    int GetPageCount() const { return int(m_pages.size()); }
    CMyPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const;
    // Leaves the active page (it must accept its values) and activates another.
    bool SetActivePage(int index);
    QTabWidget* Tabs() const { return m_tabs; }

    // Index of the page active when the sheet last handled OK or Cancel (the caller's global).
    int* m_rememberedPage = nullptr;

    // Tab captions (a language pack's dialog titles, at most 19 bytes), then the remembered
    // page. exec() calls it.
    virtual bool OnInitDialog();
    int exec() override;
    // OK: every initialised page reads its controls (one that refuses becomes active and the
    // sheet stays open), then each gets OnOK.
    void accept() override;
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTabChanged(int index);
    void RememberActivePage();

    QTabWidget* m_tabs;
    std::vector<CMyPropertyPage*> m_pages;
    int m_firstPage;
    int m_shownIndex = -1;  // the page the user is on, for the leave check
    bool m_switching = false;
};
