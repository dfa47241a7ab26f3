// The site property sheet, "站点属性设置": six pages that edit one site's connection, decoding,
// automatic log-in, proxy, fonts and colours on a working copy of its record. Only OK writes
// the results into the caller's record and the site's section of "user/addrinfo.ini".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "settings/PropertyPage.h"
#include "settings/SiteColours.h"
#include "settings/SitePagesValues.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct SiteDisplaySettings;
struct SiteRecord;

extern int g_sitePageIndex;             // page active when the sheet last closed
extern std::string g_siteFontLastFace;  // custom face of the last sheet closed with OK

// Shows the sheet for site; 1 after OK (record and INI keys updated), else 0 (also without a
// record). A startPage of 0 to 6 becomes the remembered page; the sheet opens on that page.
int EditSiteProperties(SiteRecord* site, int startPage = -1, QWidget* parent = nullptr);

// Makes the sheet the address book's "设置(&M)..." action and registers its built-in texts.
void InstallSitePages();

class CSiteLoginPage : public CMyPropertyPage, public SiteLoginValues {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1012;
    explicit CSiteLoginPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;

    void OnSshClicked();
    void OnHostFocusLost();

    QLineEdit* m_hostEdit;
    QLineEdit* m_portEdit;
    QCheckBox* m_sshCheck;
    QRadioButton* m_typeRadios[6];
    QLineEdit* m_rowsEdit;
    QLineEdit* m_colsEdit;
    QLineEdit* m_termTypeEdit;
    QCheckBox* m_ipv6Check;
    QCheckBox* m_httpUploadCheck;

private:
    QLabel* m_nameLabel;
};

class CSiteDecodePage : public CMyPropertyPage, public SiteDecodeValues {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1018;
    explicit CSiteDecodePage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;

    QComboBox* m_termModeCombo;
    QCheckBox* m_enterCheck;
    QRadioButton* m_dbcsOn;   // 1219
    QRadioButton* m_dbcsOff;  // 1220
    QButtonGroup* m_inputGroup;
    QButtonGroup* m_displayGroup;
    QCheckBox* m_bsIsDelCheck;
};

class CSiteAutoPage : public CMyPropertyPage, public SiteAutoValues {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1026;
    CSiteAutoPage(SiteRecord& record, QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    void OnOK() override;

    void OnAutoLoginClicked();
    void OnFilter();

    SiteRecord& m_record;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QCheckBox* m_autoLoginCheck;
    QCheckBox* m_sshAsBbsCheck;
    QPushButton* m_filterButton;

private:
    void EnableEdits();
};

class CSiteProxyPage : public CMyPropertyPage, public SiteProxyValues {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1015;
    CSiteProxyPage(SiteRecord& record, QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;

    // The selection of the type list changed (also run once at initialisation).
    void OnTypeChanged();
    void OnProxyFilter();

    SiteRecord& m_record;
    QComboBox* m_proxyTypeCombo;
    QLineEdit* m_hostEdit;
    QLineEdit* m_portEdit;
    QLineEdit* m_userEdit;
    QLineEdit* m_passwordEdit;
    QLineEdit* m_endMarkerEdit;
    QPushButton* m_filterButton;
};

class CSiteFontPage : public CMyPropertyPage, public SiteFontValues {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1023;
    static constexpr int kMaxFaceChars = 200;
    explicit CSiteFontPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;

    void OnFaceButton(int index);  // 0..3 built-in, 4 custom
    void OnCustomFocusLost();
    void OnChooseFont();
    // The custom face offered first: the installed face the Song name is drawn with.
    static std::string DefaultCustomFace();

    QRadioButton* m_faceRadios[kBuiltinFaceCount + 1];
    QLineEdit* m_customEdit;
    QLineEdit* m_fixedSizeEdit;
    QCheckBox* m_fixFontCheck;
    QLineEdit* m_hwRatioEdit;
    QLineEdit* m_englishFaceEdit;
    QCheckBox* m_nonMonospaceCheck;
    QPushButton* m_fontButton;
};

class CSiteColorPage : public CMyPropertyPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 1073;
    CSiteColorPage(SiteDisplaySettings& display, QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;

    void ApplyScheme(int scheme);  // 0 .. 8
    void ApplyCustomScheme();
    void PickPaletteColour(int index);
    void ExportTheme();
    void ImportTheme();
    void RepaintSwatches();

    // Seams for tests: the colour dialog (nothing: cancelled) and the file dialogs (empty:
    // cancelled). Unset, the platform's dialogs open.
    static std::function<std::optional<std::uint32_t>(QWidget*, std::uint32_t initial)>
        s_pickColour;
    static std::function<std::string(QWidget*, bool save, const std::string& initial)> s_choosePath;

    SiteDisplaySettings& m_display;
    std::uint32_t m_customColors[kPaletteSize] = {};
    std::string m_themePath;  // file-system bytes
    int m_scheme = -1;
    bool m_repaintSwatches = false;

    QRadioButton* m_schemeRadios[10];
    QPushButton* m_swatches[kPaletteSize];
    QLineEdit* m_themePathEdit;
    QPushButton* m_importButton;
    QPushButton* m_exportButton;

private:
    std::string ChooseThemePath(bool save);
};
