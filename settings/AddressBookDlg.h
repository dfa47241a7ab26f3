// The address-book dialog "我的地址簿": browse one book, edit a site's basic fields, reorder,
// delete, copy and paste sites, keep up to ten favourites and the start-up site, filter the list
// by a search text and pick the site to connect to. The book operations are CAddrBook's.
#pragma once

#include <QDialog>
#include <QValidator>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/AddressBook.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLayout;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class UserProfile;

constexpr int kAddrBookDialogId = 1004;

// Accepts a text only while its GBK form fits the byte limit, so that a field is never cut.
class GbkLengthValidator : public QValidator {
public:
    GbkLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    State validate(QString& input, int& pos) const override;

private:
    int m_maxBytes;
};

// Message boxes of the book operations, owned by a dialog.
class CMessageBoxPrompter : public CBookPrompter {
public:
    explicit CMessageBoxPrompter(QWidget* parent) : m_parent(parent) {}
    void Message(const QString& text, const QString& caption, Icon icon) override;
    bool Ask(const QString& text, const QString& caption) override;

private:
    QWidget* m_parent;
};

// The address-book command: the dialog filled from the profile and run; on OK open() gets the
// chosen site (the caller applies the Shift/Ctrl toggles); the favourites and the start-up site
// go back into the profile in every case. True when a site was chosen.
bool RunAddressBookDialog(QWidget* parent, UserProfile& profile,
                          const std::function<void(const SiteRecord&)>& open);

// The site property sheet, filled in by its owner; unset, "设置" does nothing. True on OK.
extern std::function<bool(QWidget* parent, SiteRecord& site)> g_editSiteProperties;

class CAddrBookDlg : public QDialog, public CAddrBook {
    Q_OBJECT
public:
    // The buttons disabled while a search filter is active.
    static constexpr int k_addrBookReorderIds[8] = {1172, 1170, 1171, 1173, 1012, 1011, 1149, 1150};
    static constexpr int kNameMaxBytes = 39;
    static constexpr int kHostMaxBytes = 29;
    static constexpr int kHostTextMaxChars = 200;

    explicit CAddrBookDlg(QWidget* parent = nullptr);
    ~CAddrBookDlg() override;

    void LoadFromProfile(const UserProfile& profile);
    void SaveToProfile(UserProfile& profile) const;

    // Translation, first load, favourites; false when there is no book (the dialog cancels).
    bool OnInitDialog();
    int exec() override;

    // Dialog state beyond the book's.
    std::string m_startSite;
    std::string m_searchText;              // GBK
    std::vector<std::string> m_favorites;  // at most 10 names of at most 39 bytes

    // Commands (public so that the main frame and tests reach them like the buttons do).
    void OnSiteSelChange();
    void OnFavoriteSelChange();
    void OnSearchChange();
    void OnNewSite();
    void OnSaveSite();
    void OnSiteSettings();
    void OnOK();
    void OnChooseBook();
    // "导入": the sites of another book file (the shipped example among them) are added at the
    // end of this one, all or none. "导出": the sites the list shows go into a book file.
    void OnImportBook();
    void OnExportBook();
    void OnSshClicked();
    void AddFavorite();
    void RemoveFavorite();
    void MoveFavoriteUp();
    void MoveFavoriteDown();
    void SetStartSite();
    void DeleteSelectedSites();
    void CopySitesToClipboard();
    void PasteSitesFromClipboard();
    void SortSites();

    // The record index of the site list's caret row, or -1.
    int CaretRecord() const;
    bool SearchActive() const { return !m_searchText.empty(); }
    QWidget* Control(int id) const;
    QListWidget* SiteList() const { return m_siteList; }
    QListWidget* FavoriteList() const { return m_favoriteList; }

protected:
    void OnBookReloaded(int selectRow) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Labels and frames have no control id of their own; these let a pack translate them too.
    static constexpr int kLabelIdBase = 61001;

    void BuildControls();
    QWidget* BuildSiteListGroup();
    QLayout* BuildFields();
    QLayout* BuildSiteButtons();
    QWidget* BuildStartGroup();
    QWidget* BuildFavoriteGroup();
    QPushButton* MakeButton(int id, const char* text, void (CAddrBookDlg::*slot)());
    QLabel* MakeLabel(const char* text);
    QGroupBox* MakeGroup(const char* text);
    void RefreshSiteList();
    void FillFavorites();
    void ShowFields();
    // Reads the fields into the record: name, kind, switches, port; the host as given.
    void ApplyFields(SiteRecord& site, const std::string& host, int port) const;
    // The host text split into host and port; false (with a message) for a host too long.
    bool SplitHostField(std::string& host, int& port);
    // The record a save inserts: the fields over the shown record, or a fresh record of the
    // chosen kind when no host is given. False (with a message) without a name or for a host
    // too long.
    bool SiteToInsert(SiteRecord& site);
    // The site sheet on a site that is not in the book yet; OK inserts it like a save.
    void NewSiteSettings();
    // The record index of every row the list shows, in order.
    std::vector<int> ShownRecords() const;
    void SelectOnlyRow(int row);
    void SetReorderEnabled(bool enabled);
    void ClearSearch();
    bool HandleSiteListKey(int key, bool ctrl);

    std::unique_ptr<CMessageBoxPrompter> m_boxes;
    QListWidget* m_siteList = nullptr;
    QListWidget* m_favoriteList = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_hostEdit = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_startEdit = nullptr;
    QComboBox* m_kindCombo = nullptr;
    QCheckBox* m_sshCheck = nullptr;
    QCheckBox* m_autoLoginCheck = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_bookButton = nullptr;
    bool m_filling = false;  // set while the code itself fills lists and fields
    // After "新建" the fields describe a site that is not in the book yet: nothing the user does
    // with them may write over the highlighted record, until a stored site is shown again.
    bool m_newSite = false;
    int m_nextLabelId = kLabelIdBase;
};
