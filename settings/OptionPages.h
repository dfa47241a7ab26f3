// The pages of the system options sheet, "系统参数设置": general, display, automatic, editing,
// boss key, IP and pictures, web and URLs. Each page holds a copy of the options (filled from
// the option store before the sheet runs) and a table that binds its controls to options; the
// sheet stores the bound options back after OK. The editing page reads and stores its options
// itself, so it also serves alone as the wrap settings sheet of a paste.
#pragma once

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "session/core/Options.h"
#include "settings/PropertyPage.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class CKeyboardEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// One control bound to one option of the page's copy.
struct OptionBinding {
    enum class Kind { Check, Int, Text, Combo, Radios };
    Kind kind = Kind::Check;
    int controlId = 0;
    QWidget* control = nullptr;
    std::vector<QRadioButton*> radios;  // Radios: button n stands for the value n
    bool VexalOptions::*boolMember = nullptr;
    int VexalOptions::*intMember = nullptr;
    std::string VexalOptions::*textMember = nullptr;
    bool ranged = false;  // Int: refused outside [low, high]
    int low = INT_MIN;
    int high = INT_MAX;
};

class COptPage : public CMyPropertyPage {
    Q_OBJECT
public:
    explicit COptPage(QWidget* parent = nullptr);

    VexalOptions m_v;       // the page's copy of the options
    VexalOptions m_filled;  // what the page was filled with

    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    const std::vector<OptionBinding>& Bindings() const { return m_bindings; }
    // The bound options the page changed into the option store. Two pages edit a few options
    // each (transparency on the display page and in the tree, Ctrl+V on the editing page and
    // in the tree): a value left alone on one page never undoes the change made on the other.
    void StoreBindings() const;
    // The control of an id on this page.
    QWidget* ControlById(int id) const;

protected:
    // Rows of the page, top to bottom.
    QCheckBox* AddCheck(int id, const char* text, bool VexalOptions::*member,
                        QBoxLayout* into = nullptr);
    QLineEdit* AddIntEdit(int id, const char* label, int VexalOptions::*member, int low = INT_MIN,
                          int high = INT_MAX, bool ranged = false, QBoxLayout* into = nullptr);
    QLineEdit* AddTextEdit(int id, const char* label, std::string VexalOptions::*member,
                           int maxChars = 0, QBoxLayout* into = nullptr);
    QComboBox* AddCombo(int id, const char* label, std::initializer_list<const char*> items,
                        int VexalOptions::*member, QBoxLayout* into = nullptr);
    // Two or more radios for a bool (0/1) or an int option.
    std::vector<QRadioButton*> AddRadios(const char* label,
                                         std::initializer_list<std::pair<int, const char*>> buttons,
                                         bool VexalOptions::*boolMember,
                                         int VexalOptions::*intMember = nullptr,
                                         QBoxLayout* into = nullptr);
    QPushButton* AddButton(int id, const char* text, QBoxLayout* into = nullptr);
    QLabel* AddLabel(const char* text, QBoxLayout* into = nullptr);
    QLabel* NewLabel(const char* text);
    QLabel* AddCaption(const char* text, QBoxLayout* row);
    QBoxLayout* Row();  // a new horizontal row
    void EndRows();     // the stretch under the last row

    QBoxLayout* m_rows;

private:
    OptionBinding& Bind(OptionBinding::Kind kind, int id, QWidget* control);
    std::vector<OptionBinding> m_bindings;
    int m_nextLabelId = 61001;
};

class COptNormalPage : public COptPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 230;
    explicit COptNormalPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    void showEvent(QShowEvent* event) override;

    // The two switches of the program user's profile.
    bool m_lastSite = true;
    bool m_dblClkTabToFaraway = false;
    QCheckBox* m_lastSiteCheck;
    QCheckBox* m_dblClkCheck;
    QCheckBox* m_pythonCheck;
    QCheckBox* m_pythonStatusCheck;

private:
    void EnablePythonStatus();
};

class COptViewPage : public COptPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 231;
    explicit COptViewPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    void OnTransparentClicked();
    QCheckBox* m_transparentCheck;
};

class COptAutoPage : public COptPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 228;
    explicit COptAutoPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    void OnAntiIdleClicked();
    void OnChooseWave();

    QComboBox* m_protectCombo;
    QCheckBox* m_antiIdleCheck;
    QLineEdit* m_idleTimeEdit;
    QLineEdit* m_antiIdleEdit;
    QPushButton* m_waveButton;
};

class COptWarpPage : public COptPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 235;
    explicit COptWarpPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    void OnOK() override;  // stores its own options
    void EnableWarpControls();
    QCheckBox* m_autoWarpCheck;
};

class COptBossPage : public COptPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 107;
    explicit COptBossPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    void OnOK() override;  // the key from the edit unless "禁用"
    void OnDisableClicked();
    void OnChooseFile();
    void EnableExecButton();

    std::string m_hotKey;  // the page's boss hot key text; empty: none
    CKeyboardEdit* m_keyEdit;
    QCheckBox* m_disableCheck;
    QCheckBox* m_execCheck;
    QLineEdit* m_execFileEdit;
    QPushButton* m_execFileButton;
};

class COptToolsPage : public COptPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 233;
    explicit COptToolsPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    void OnShowIpClicked();
    void OnChooseIpFile();
    void OnShowPicClicked();

    QCheckBox* m_showIpCheck;
    QCheckBox* m_showPicCheck;
    QCheckBox* m_ctrlViewPicCheck;
    QCheckBox* m_vbsCheck;
    QPushButton* m_ipFileButton;
    QPushButton* m_ipUpdateButton;
};

class COptWebPage : public COptPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 266;
    explicit COptWebPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool DoDataExchange(bool save) override;
    void OnChooseFtp();
    QPushButton* m_ftpButton;
};

// Seams of the pages to the rest of the program; each has a working default.
struct OptionPageHooks {
    // A file dialog: (parent, save, default extension, initial path, filter "text|*.x||")
    // → the chosen path, empty when cancelled. Unset: the platform's dialog.
    std::function<std::string(QWidget*, bool, const std::string&, const std::string&,
                              const std::string&)>
        choosePath;
    // Whether the VBScript engine can run picture scripts; unset: it cannot.
    std::function<bool()> vbscriptAvailable;
    // Opens a web page through the desktop; unset: the link opener.
    std::function<void(const std::string&)> openUrl;
};
extern OptionPageHooks g_optionPageHooks;

// Where the IP database can be downloaded.
inline constexpr const char* kIpDatabasePage = "https://www.example.com/vexal/ipdata.html";
