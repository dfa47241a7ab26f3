/*
 * Builds the six pages of the site property sheet and runs the sheet on a working copy of a site
 * record. Each page derives from a plain value struct; its exchange method copies between those
 * members and the widgets, to the members when save is true and to the widgets otherwise, and
 * handlers usually read everything, change a member and write everything back. The filter dialogs
 * and the colour page edit the working record directly, while the other values are copied out of
 * the pages after OK. Only then are the caller's record and the settings file written. The last
 * page and the last custom font face are remembered in globals between openings.
 */
#include "settings/SitePages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "settings/SimpleFilterDlg.h"
#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "settings/AddressBookDlg.h"
#include "settings/LangPackUi.h"
#include "session/view/FontMap.h"

// The sheet gets a pointer to this index, so it has to outlive every sheet; a start page passed to
// EditSiteProperties overwrites it.
int g_sitePageIndex = 0;
// GBK face name from the custom field at the last OK with the font page shown. Empty until then,
// in which case the page falls back to DefaultCustomFace.
std::string g_siteFontLastFace;

namespace {

constexpr int kSitePageCount = 6;
constexpr int kSheetCaptionId = 61205;
constexpr int kProportionalTipId = 124;

// Literals in this source are UTF-8, while record strings and language texts are GBK and go
// through GbkToQString instead. Mixing the two up garbles Chinese text.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QLineEdit* Edit(QWidget* parent, int id) { return WithControlId(new QLineEdit(parent), id); }
QCheckBox* Check(QWidget* parent, int id, const char* text) {
    return WithControlId(new QCheckBox(U(text), parent), id);
}
QRadioButton* Radio(QWidget* parent, int id, const char* text) {
    return WithControlId(new QRadioButton(U(text), parent), id);
}
QPushButton* Button(QWidget* parent, int id, const char* text) {
    return WithControlId(new QPushButton(U(text), parent), id);
}
QLabel* Label(QWidget* parent, int id, const char* text) {
    return WithControlId(new QLabel(U(text), parent), id);
}

// Any nonzero value loads as checked, but saving normalises it: a stored 5 comes back as 1.
void ExchangeCheck(QCheckBox* box, int& value, bool save) {
    if (save)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

// The value is the item's position, so the order in which a page adds its items fixes the meaning
// of the stored number. With nothing selected, saving gives -1.
void ExchangeCombo(QComboBox* combo, int& value, bool save) {
    if (save)
        value = combo->currentIndex();
    else
        combo->setCurrentIndex(value);
}

// The value is the button id within the group, not the control id. Saving with no button checked
// gives -1, and loading a value without a button leaves the group with none checked.
void ExchangeRadio(QButtonGroup* group, int& value, bool save) {
    if (save) {
        value = group->checkedId();
        return;
    }
    if (QAbstractButton* b = group->button(value)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // the moment it takes to clear it.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

// 0x00BBGGRR and Qt colours.
QColor ToQColor(std::uint32_t c) {
    // Red is the lowest byte: 0x804000 gives red 0, green 64 and blue 128.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
// The inverse of ToQColor. Alpha is dropped and the top byte stays zero, so results compare equal
// to palette entries of the 0x00BBGGRR form.
std::uint32_t FromQColor(const QColor& c) {
    return std::uint32_t(c.red()) | std::uint32_t(c.green()) << 8 | std::uint32_t(c.blue()) << 16;
}

// Runs from both InstallSitePages and EditSiteProperties; a text that is already registered is
// kept. It has to run before the pages are built, because the font page loads its tooltip in the
// constructor.
void RegisterBuiltinTexts() {
    if (BuiltinString(kSheetCaptionId).empty()) AddBuiltinString(kSheetCaptionId, "站点属性设置");
    if (BuiltinString(kProportionalTipId).empty())
        AddBuiltinString(kProportionalTipId,
                         "使用非等宽（比例）字体时，请同时选中“非等宽字体”，否则字符会重叠。");
}

}  // namespace

// ---- login page ----

CSiteLoginPage::CSiteLoginPage(QWidget* parent) : CMyPropertyPage(parent) {
    setWindowTitle(U("连接设置"));
    auto* grid = new QGridLayout(this);
    m_nameLabel = WithControlId(new QLabel(this), 1007);
    grid->addWidget(Label(this, 1006, "站名:"), 0, 0);
    grid->addWidget(m_nameLabel, 0, 1, 1, 3);
    grid->addWidget(Label(this, 1005, "地址:"), 1, 0);
    m_hostEdit = Edit(this, 1015);
    grid->addWidget(m_hostEdit, 1, 1);
    grid->addWidget(Label(this, 1017, "端口:"), 1, 2);
    m_portEdit = Edit(this, 1016);
    grid->addWidget(m_portEdit, 1, 3);
    m_sshCheck = Check(this, 1078, "支持 SSH 协议");
    grid->addWidget(m_sshCheck, 2, 0, 1, 2);
    m_ipv6Check = Check(this, 1201, "IPv6 站点");
    grid->addWidget(m_ipv6Check, 2, 2);
    m_httpUploadCheck = Check(this, 1079, "支持 HTTP 上传");
    grid->addWidget(m_httpUploadCheck, 2, 3);

    auto* kinds = WithControlId(new QGroupBox(U("站点类型"), this), 61001);
    auto* kindLayout = new QGridLayout(kinds);
    // The array position is the site type stored in m_siteType, not the control id: 1195 at
    // position 3 means type 3. Both arrays must keep the same order.
    static const int ids[6] = {1225, 1226, 1227, 1195, 1214, 1221};
    static const char* const texts[6] = {"普通Telnet站点", "FireBird BBS", "Maple BBS",
                                         "KBS (SMTH BBS)", "YTHT BBS",     "LILY BBS"};
    for (int i = 0; i < 6; ++i) {
        m_typeRadios[i] = Radio(kinds, ids[i], texts[i]);
        kindLayout->addWidget(m_typeRadios[i], i / 2, i % 2);
        // Keeps m_siteType current between exchanges. The clicked signal comes only from the user,
        // so loading the radios with setChecked does not run this.
        connect(m_typeRadios[i], &QRadioButton::clicked, this, [this, i] { m_siteType = i; });
    }
    grid->addWidget(kinds, 3, 0, 1, 4);

    grid->addWidget(Label(this, 1288, "*行数(12-48):"), 4, 0);
    m_rowsEdit = Edit(this, 1287);
    grid->addWidget(m_rowsEdit, 4, 1);
    grid->addWidget(Label(this, 1289, "*列数(40-254):"), 4, 2);
    m_colsEdit = Edit(this, 1286);
    grid->addWidget(m_colsEdit, 4, 3);
    grid->addWidget(Label(this, 1476, "TERMTYPE"), 5, 0);
    m_termTypeEdit = Edit(this, 1475);
    // Limits the length in GBK, where a Chinese character takes two bytes, rather than in
    // characters.
    m_termTypeEdit->setValidator(new GbkLengthValidator(19, m_termTypeEdit));
    grid->addWidget(m_termTypeEdit, 5, 1);
    grid->setRowStretch(6, 1);

    // Bound to clicked, so the setChecked call during loading does not reset a stored port to 22
    // or 23.
    connect(m_sshCheck, &QCheckBox::clicked, this, &CSiteLoginPage::OnSshClicked);
    OnFocusChange(m_hostEdit, false, [this] { OnHostFocusLost(); });
}

bool CSiteLoginPage::OnInitDialog() {
    CMyPropertyPage::OnInitDialog();
    return UpdateData(false);
}

// Stops at the first number that is rejected. Fields handled before it have then already been
// copied and those after it have not, so callers must check the result before relying on the
// members.
bool CSiteLoginPage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    // The name is only displayed; saving never reads it back.
    if (!save) m_nameLabel->setText(GbkToQString(m_name));
    ExchangeText(m_hostEdit, m_host, save);
    if (!ExchangeUnsigned(m_portEdit, m_port, save)) return false;
    ExchangeCheck(m_sshCheck, m_ssh, save);
    if (save) {
        // Stays -1 if no radio is checked. Loading a type outside 0 to 5 unchecks them all, so
        // such a value comes back as -1.
        m_siteType = -1;
        for (int i = 0; i < 6; ++i)
            if (m_typeRadios[i]->isChecked()) m_siteType = i;
    } else {
        for (int i = 0; i < 6; ++i) m_typeRadios[i]->setChecked(i == m_siteType);
    }
    if (!ExchangeInt(m_rowsEdit, m_rows, save, 12, 48)) return false;
    if (!ExchangeInt(m_colsEdit, m_cols, save, 40, 256)) return false;
    ExchangeText(m_termTypeEdit, m_termType, save);
    ExchangeCheck(m_ipv6Check, m_ipv6, save);
    ExchangeCheck(m_httpUploadCheck, m_httpUpload, save);
    return true;
}

// Switching the protocol replaces the port, even one typed by hand, with 22 for SSH or 23
// otherwise. The first exchange brings in the new check state and the other edits, which the final
// write to the widgets would otherwise undo; if a field is rejected, the port stays.
void CSiteLoginPage::OnSshClicked() {
    if (!UpdateData(true)) return;
    m_port = m_ssh ? 22 : 23;
    UpdateData(false);
}

void CSiteLoginPage::OnHostFocusLost() {
    // Focus can move while the page is still being set up; reading then would overwrite the loaded
    // members with widget contents that are not filled yet.
    if (!IsInitialised() || !UpdateData(true)) return;
    std::string scheme;
    // A port found in the address wins over the port field; zero or a negative result keeps the
    // port that was typed. The scheme is not used here.
    const int port = ParseHostPort(m_host, scheme);
    if (port > 0) m_port = std::uint32_t(port);
    UpdateData(false);
}

// ---- decode page ----

CSiteDecodePage::CSiteDecodePage(QWidget* parent) : CMyPropertyPage(parent) {
    setWindowTitle(U("解码"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label(this, 1028, "终端协议:"), 0, 0);
    m_termModeCombo = WithControlId(new QComboBox(this), 1027);
    for (const char* mode : {"黑白终端", "标准ANSI终端", "旧Vexal兼容", "Vexal终端"})
        m_termModeCombo->addItem(U(mode));
    layout->addWidget(m_termModeCombo, 0, 1);
    m_enterCheck = Check(this, 1030, "回车键发送 CR（而不是 LF）");
    layout->addWidget(m_enterCheck, 1, 0, 1, 2);

    auto* dbcs = WithControlId(new QGroupBox(U("双字节字符"), this), 61001);
    auto* dbcsLayout = new QVBoxLayout(dbcs);
    m_dbcsOn = Radio(dbcs, 1219, "站点把汉字作为整体处理");
    m_dbcsOff = Radio(dbcs, 1220, "由本机处理汉字的两个字节");
    dbcsLayout->addWidget(m_dbcsOn);
    dbcsLayout->addWidget(m_dbcsOff);
    connect(m_dbcsOn, &QRadioButton::clicked, this, [this] { m_siteHandlesDbcs = 1; });
    connect(m_dbcsOff, &QRadioButton::clicked, this, [this] { m_siteHandlesDbcs = 0; });
    layout->addWidget(dbcs, 2, 0, 1, 2);

    // Builds one radio box. Values count from 0 in list order while control ids count from
    // firstId: in the display group, "UTF8->GB" has control id 1201 but value 4. Reordering the
    // texts would change what the stored numbers mean.
    auto group = [this](const char* title, int boxId, int firstId,
                        std::initializer_list<const char*> texts, QButtonGroup*& out) {
        auto* box = WithControlId(new QGroupBox(U(title), this), boxId);
        auto* boxLayout = new QVBoxLayout(box);
        out = new QButtonGroup(this);
        int i = 0;
        for (const char* text : texts) {
            QRadioButton* radio = Radio(box, firstId + i, text);
            out->addButton(radio, i++);
            boxLayout->addWidget(radio);
        }
        return box;
    };
    layout->addWidget(
        group("输入转换", 61002, 1193, {"None", "BIG5->GB", "GB->BIG5", "GB->UTF8"}, m_inputGroup),
        3, 0);
    layout->addWidget(group("显示转换", 61003, 1197,
                            {"GB", "BIG5->GB", "GB->BIG5", "BIG5", "UTF8->GB"}, m_displayGroup),
                      3, 1);
    m_bsIsDelCheck = Check(this, 1031, "BACKSPACE(退格)等于DEL");
    layout->addWidget(m_bsIsDelCheck, 4, 0, 1, 2);
    layout->setRowStretch(5, 1);
}

// The double-byte radios are not part of DoDataExchange: they are set once here, and afterwards
// their click handlers keep m_siteHandlesDbcs current.
bool CSiteDecodePage::OnInitDialog() {
    CMyPropertyPage::OnInitDialog();
    UpdateData(false);
    (m_siteHandlesDbcs ? m_dbcsOn : m_dbcsOff)->setChecked(true);
    return true;
}

bool CSiteDecodePage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    ExchangeCombo(m_termModeCombo, m_termMode, save);
    ExchangeCheck(m_enterCheck, m_enterSendsCr, save);
    ExchangeRadio(m_inputGroup, m_inputConversion, save);
    ExchangeRadio(m_displayGroup, m_displayConversion, save);
    ExchangeCheck(m_bsIsDelCheck, m_bsIsDel, save);
    return true;
}

// ---- auto-login page ----

CSiteAutoPage::CSiteAutoPage(SiteRecord& record, QWidget* parent)
    : CMyPropertyPage(parent), m_record(record) {
    setWindowTitle(U("自动登录"));
    auto* grid = new QGridLayout(this);
    m_autoLoginCheck = Check(this, 1241, "自动登录");
    grid->addWidget(m_autoLoginCheck, 0, 0, 1, 2);
    grid->addWidget(Label(this, 1003, "用户名:"), 1, 0);
    m_userEdit = Edit(this, 1004);
    m_userEdit->setMaxLength(20);
    // The maximum above counts characters while this validator bounds the GBK length to one less
    // than the record's field size, so Chinese text reaches this limit sooner.
    m_userEdit->setValidator(new GbkLengthValidator(int(SiteRecord::kUserSize) - 1, m_userEdit));
    grid->addWidget(m_userEdit, 1, 1);
    grid->addWidget(Label(this, 1007, "密码:"), 2, 0);
    m_passwordEdit = Edit(this, 1008);
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setValidator(
        new GbkLengthValidator(int(SiteRecord::kPasswordSize) - 1, m_passwordEdit));
    grid->addWidget(m_passwordEdit, 2, 1);
    m_sshAsBbsCheck = Check(this, 1201, "&SSH 用 bbs 登录");
    grid->addWidget(m_sshAsBbsCheck, 3, 0, 1, 2);
    m_filterButton = Button(this, 1019, "过滤器(&S)...");
    grid->addWidget(m_filterButton, 4, 0);
    grid->setRowStretch(5, 1);

    connect(m_autoLoginCheck, &QCheckBox::clicked, this, &CSiteAutoPage::OnAutoLoginClicked);
    connect(m_filterButton, &QPushButton::clicked, this, &CSiteAutoPage::OnFilter);
    // Fires for changes made by code as well as by typing, so each place that sets or clears the
    // field itself resets the flag afterwards.
    connect(m_passwordEdit, &QLineEdit::textChanged, this, [this] { m_passwordEdited = true; });
    // Drops the asterisks so that typing starts from an empty field. The flag is reset after
    // clear, whose change signal has just set it; in the other order an untouched password would
    // count as edited.
    OnFocusChange(m_passwordEdit, true, [this] {
        m_passwordEdit->clear();
        m_passwordEdited = false;
    });
}

// The page is filled before EnableEdits runs, and m_passwordEdited is cleared last because setting
// the placeholder marks the password as edited.
bool CSiteAutoPage::OnInitDialog() {
    CMyPropertyPage::OnInitDialog();
    UpdateData(false);
    EnableEdits();
    // Only a placeholder: the stored password never appears in a window.
    if (m_autoLogin) m_passwordEdit->setText(QStringLiteral("******"));
    m_passwordEdited = false;
    return true;
}

// The password is left out on purpose of this exchange: the field may hold just the placeholder,
// and its text leaves the page only through OnOK.
bool CSiteAutoPage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    ExchangeText(m_userEdit, m_user, save);
    ExchangeCheck(m_autoLoginCheck, m_autoLogin, save);
    ExchangeCheck(m_sshAsBbsCheck, m_sshAsBbs, save);
    return true;
}

void CSiteAutoPage::EnableEdits() {
    m_userEdit->setEnabled(m_autoLogin != 0);
    m_passwordEdit->setEnabled(m_autoLogin != 0);
}

// The exchange comes first because EnableEdits goes by m_autoLogin, not by the check box itself.
void CSiteAutoPage::OnAutoLoginClicked() {
    UpdateData(true);
    EnableEdits();
}

void CSiteAutoPage::OnOK() { FinishOk(QStringToGbk(m_passwordEdit->text())); }

void CSiteAutoPage::OnFilter() {
    // Edits the login table of the working record in place, so there is nothing to copy back after
    // the dialog. The site type picks the default set the dialog can load.
    CSimpleFilterDlg dialog(&m_record.m_autoLogin, m_siteType, this);
    dialog.exec();
}

// ---- proxy page ----

CSiteProxyPage::CSiteProxyPage(SiteRecord& record, QWidget* parent)
    : CMyPropertyPage(parent), m_record(record) {
    setWindowTitle(U("代理"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(Label(this, 1032, "代理服务器类型:"), 0, 0);
    m_proxyTypeCombo = WithControlId(new QComboBox(this), 1020);
    for (const char* kind : {"没有代理", "Telnet代理", "Socks4代理", "Socks5代理", "HTTP代理"})
        m_proxyTypeCombo->addItem(U(kind));
    grid->addWidget(m_proxyTypeCombo, 0, 1);
    grid->addWidget(Label(this, 1033, "代理服务器地址:"), 1, 0);
    m_hostEdit = Edit(this, 1021);
    grid->addWidget(m_hostEdit, 1, 1);
    grid->addWidget(Label(this, 1034, "代理服务器端口:"), 2, 0);
    m_portEdit = Edit(this, 1022);
    grid->addWidget(m_portEdit, 2, 1);
    grid->addWidget(Label(this, 1035, "用户名:"), 3, 0);
    m_userEdit = Edit(this, 1023);
    grid->addWidget(m_userEdit, 3, 1);
    grid->addWidget(Label(this, 1036, "密码:"), 4, 0);
    m_passwordEdit = Edit(this, 1024);
    m_passwordEdit->setEchoMode(QLineEdit::Password);  // a secret is never shown in the clear
    grid->addWidget(m_passwordEdit, 4, 1);
    grid->addWidget(Label(this, 1037, "Telnet代理自动登录结束标志："), 5, 0);
    m_endMarkerEdit = Edit(this, 1038);
    grid->addWidget(m_endMarkerEdit, 5, 1);
    m_filterButton = Button(this, 1025, "Telnet代理自动登录");
    grid->addWidget(m_filterButton, 6, 0);
    grid->setRowStretch(7, 1);

    // The activated signal comes only from a user's choice, so filling the combo from the record
    // does not trigger the change handling.
    connect(m_proxyTypeCombo, &QComboBox::activated, this, [this] { OnTypeChanged(); });
    connect(m_filterButton, &QPushButton::clicked, this, &CSiteProxyPage::OnProxyFilter);
}

// Order matters here. The type is shown first so that OnTypeChanged can read it and enable the
// right fields, but that call may also put the type's default port into m_proxyPort. The stored
// values are therefore loaded after it and shown by the second exchange.
bool CSiteProxyPage::OnInitDialog() {
    CMyPropertyPage::OnInitDialog();
    const std::int32_t type = m_record.m_proxyType;
    // A negative type, 255 or anything above ProxyHttp becomes 0, the "没有代理" entry, so the combo
    // always gets a position it has.
    m_proxyType = type < 0 || type == 255 || type > ProxyHttp ? 0 : type;
    UpdateData(false);
    OnTypeChanged();
    LoadFrom(m_record);
    m_shown = 1;
    UpdateData(false);
    return true;
}

bool CSiteProxyPage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    ExchangeCombo(m_proxyTypeCombo, m_proxyType, save);
    ExchangeText(m_hostEdit, m_proxyHost, save);
    if (!ExchangeUnsigned(m_portEdit, m_proxyPort, save)) return false;
    ExchangeText(m_userEdit, m_proxyUser, save);
    ExchangeText(m_passwordEdit, m_proxyPassword, save);
    ExchangeText(m_endMarkerEdit, m_endMarker, save);
    return true;
}

// Reads the page, enables the fields the chosen type uses and writes the page back. If the port
// field is rejected, it returns early and the enabled states stay as they were.
void CSiteProxyPage::OnTypeChanged() {
    if (!UpdateData(true)) return;
    const ProxyControlState state = ProxyControlsFor(m_proxyType);
    if (!state.valid) {
        ShowPageMessage(this, QStringLiteral("Wrong Proxy Type"));
    } else {
        m_hostEdit->setEnabled(state.hostAndPort);
        m_portEdit->setEnabled(state.hostAndPort);
        m_userEdit->setEnabled(state.user);
        m_passwordEdit->setEnabled(state.password);
        m_endMarkerEdit->setEnabled(state.endMarker);
        m_filterButton->setEnabled(state.endMarker);
        // A negative port means the type brings no default, and the port already entered stays.
        if (state.port >= 0) m_proxyPort = std::uint32_t(state.port);
    }
    UpdateData(false);
}

void CSiteProxyPage::OnProxyFilter() {
    // Works on the working record's separate proxy login table, with default set 1 whatever the
    // site type is.
    CSimpleFilterDlg dialog(&m_record.m_proxyLogin, 1, this);
    dialog.exec();
}

// ---- font page ----

CSiteFontPage::CSiteFontPage(QWidget* parent) : CMyPropertyPage(parent) {
    setWindowTitle(U("字体"));
    auto* grid = new QGridLayout(this);
    // One entry for each built-in face plus a last one for the custom choice; index
    // kBuiltinFaceCount means custom throughout this page. The order has to match kBuiltinFaces,
    // because OnFaceButton uses the index for both.
    static const int ids[kBuiltinFaceCount + 1] = {1083, 1085, 1084, 1193, 1064};
    static const char* const texts[kBuiltinFaceCount + 1] = {
        "宋体(&S)", "黑体(&H)", "楷体(&K)", "&FixedSys (字号固定，无法缩放)", "自定义(&C)"};
    for (int i = 0; i <= kBuiltinFaceCount; ++i) {
        m_faceRadios[i] = Radio(this, ids[i], texts[i]);
        grid->addWidget(m_faceRadios[i], i, 0);
        connect(m_faceRadios[i], &QRadioButton::clicked, this, [this, i] { OnFaceButton(i); });
        // The installed face each built-in name is drawn with.
        if (i < kBuiltinFaceCount)
            grid->addWidget(
                new QLabel(ResolveFontFace(QString::fromLatin1(kBuiltinFaces[i])), this), i, 1, 1,
                2);
    }
    m_customEdit = Edit(this, 1240);
    m_customEdit->setMaxLength(kMaxFaceChars);
    grid->addWidget(m_customEdit, kBuiltinFaceCount, 1);
    m_fontButton = Button(this, 1025, "设置(&S)...");
    m_fontButton->setToolTip(GbkToQString(LoadLangString(kProportionalTipId)));
    grid->addWidget(m_fontButton, kBuiltinFaceCount, 2);
    int row = kBuiltinFaceCount + 1;
    m_fixFontCheck = Check(this, 1298, "固定字号(&I)");
    grid->addWidget(m_fixFontCheck, row, 0);
    m_fixedSizeEdit = Edit(this, 1297);
    grid->addWidget(m_fixedSizeEdit, row, 1);
    grid->addWidget(Label(this, 1299, "(12-36)"), row++, 2);
    QLabel* hwRatioLabel = Label(this, 1473, "字体高宽比(&R) (0=自动)");
    grid->addWidget(hwRatioLabel, row, 0);
    m_hwRatioEdit = Edit(this, 1472);
    hwRatioLabel->setBuddy(m_hwRatioEdit);
    grid->addWidget(m_hwRatioEdit, row++, 1);
    grid->addWidget(Label(this, 1478, "英文字体:"), row, 0);
    m_englishFaceEdit = Edit(this, 1477);
    grid->addWidget(m_englishFaceEdit, row++, 1);
    m_nonMonospaceCheck = Check(this, 1201, "非等宽字体(&M)");
    grid->addWidget(m_nonMonospaceCheck, row++, 0);
    grid->setRowStretch(row, 1);

    OnFocusChange(m_customEdit, false, [this] { OnCustomFocusLost(); });
    connect(m_fontButton, &QPushButton::clicked, this, &CSiteFontPage::OnChooseFont);
}

// The installed face that the first built-in name resolves to, in GBK like the other face members.
std::string CSiteFontPage::DefaultCustomFace() {
    return QStringToGbk(ResolveFontFace(QString::fromLatin1(kBuiltinFaces[0])));
}

// The custom field is filled even when a built-in face is in use: with the site's own face if that
// is custom, else the last one accepted, else the default.
bool CSiteFontPage::OnInitDialog() {
    CMyPropertyPage::OnInitDialog();
    m_shown = 1;
    m_customFace = g_siteFontLastFace.empty() ? DefaultCustomFace() : g_siteFontLastFace;
    // The result indexes the radios directly; kBuiltinFaceCount stands for a face that is not
    // built in.
    const int index = BuiltinFaceIndex(m_face);
    m_faceRadios[index]->setChecked(true);
    if (index == kBuiltinFaceCount) m_customFace = m_face;
    return UpdateData(false);
}

// The face radios and m_face are not exchanged here. OnFaceButton, OnCustomFocusLost and
// OnChooseFont keep m_face current, so a new way of changing the face must set it too.
bool CSiteFontPage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    ExchangeText(m_customEdit, m_customFace, save);
    if (!ExchangeInt(m_fixedSizeEdit, m_fixedSize, save, 12, 36)) return false;
    ExchangeCheck(m_fixFontCheck, m_fixFont, save);
    if (!ExchangeInt(m_hwRatioEdit, m_hwRatio, save)) return false;
    ExchangeText(m_englishFaceEdit, m_englishFace, save);
    ExchangeCheck(m_nonMonospaceCheck, m_nonMonospace, save);
    return true;
}

void CSiteFontPage::OnFaceButton(int index) {
    if (index < kBuiltinFaceCount) {
        m_face = kBuiltinFaces[index];
        return;
    }
    // The custom face must not be empty, so choosing it with a blank field fills in the default
    // first.
    if (m_customEdit->text().isEmpty()) m_customEdit->setText(GbkToQString(DefaultCustomFace()));
    m_customFace = QStringToGbk(m_customEdit->text());
    m_face = m_customFace;
}

void CSiteFontPage::OnCustomFocusLost() {
    // The custom text is the face only while the custom choice is the one checked.
    if (!IsInitialised() || !m_faceRadios[kBuiltinFaceCount]->isChecked()) return;
    m_customFace = QStringToGbk(m_customEdit->text());
    m_face = m_customFace;
}

// Picking a font selects the custom choice, even if the family is one of the built-in faces.
// Cancelling, or a family name that is too long, changes nothing.
void CSiteFontPage::OnChooseFont() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, QFont(GbkToQString(m_face), 12), this);
    if (!ok) return;
    const QString family = chosen.family();
    if (family.size() > kMaxFaceChars) {
        ShowPageMessage(this, U("请选择字体名不超过%1个字符的字体").arg(kMaxFaceChars));
        return;
    }
    // Takes in the other edits on the page first; the write to the widgets at the end would
    // otherwise put old values over them.
    if (!UpdateData(true)) return;
    // Qt reports a point size of -1 for a font sized in pixels; the earlier size is kept then.
    m_fixedSize = chosen.pointSize() > 0 ? chosen.pointSize() : m_fixedSize;
    m_customFace = m_face = QStringToGbk(family);
    // Checking the radio from code emits no clicked signal, so OnFaceButton does not run; that is
    // why m_face is set directly above.
    m_faceRadios[kBuiltinFaceCount]->setChecked(true);
    UpdateData(false);
}

// ---- colour page ----

std::function<std::optional<std::uint32_t>(QWidget*, std::uint32_t)> CSiteColorPage::s_pickColour;
// When set, replaces the file dialogs. The flag is true for export, the string is the current
// theme path, and an empty result counts as cancelled.
std::function<std::string(QWidget*, bool, const std::string&)> CSiteColorPage::s_choosePath;

CSiteColorPage::CSiteColorPage(SiteDisplaySettings& display, QWidget* parent)
    : CMyPropertyPage(parent), m_display(display) {
    setWindowTitle(U("颜色"));
    auto* layout = new QVBoxLayout(this);
    auto* schemes = WithControlId(new QGroupBox(U("配色方案"), this), 61001);
    auto* schemeLayout = new QGridLayout(schemes);
    // The position is the scheme number: 0 to 7 are the tabled schemes, 8 the greys and 9 the
    // custom set. The control ids do not follow that order, so scheme 4 has id 1101.
    static const int ids[10] = {1094, 1095, 1096, 1097, 1101, 1102, 1098, 1099, 1100, 1103};
    static const char* const names[10] = {"标准", "柔和", "黑客",   "经典", "白云",
                                          "蓝天", "绿地", "Win 98", "老板", "自定义"};
    for (int i = 0; i < 10; ++i) {
        m_schemeRadios[i] = Radio(schemes, ids[i], names[i]);
        schemeLayout->addWidget(m_schemeRadios[i], i / 5, i % 5);
        connect(m_schemeRadios[i], &QRadioButton::clicked, this, [this, i] {
            if (i == kCustomColourScheme)
                ApplyCustomScheme();
            else
                ApplyScheme(i);
        });
    }
    layout->addWidget(schemes);

    auto* captions = new QHBoxLayout;
    captions->addWidget(Label(this, 1144, "0 = 背景色，4 = 标题色，7 = 文字色"));
    layout->addLayout(captions);
    auto* swatchRow = new QHBoxLayout;
    for (int i = 0; i < kPaletteSize; ++i) {
        m_swatches[i] = WithControlId(new QPushButton(this), 1128 + i);
        m_swatches[i]->setFixedSize(22, 22);
        m_swatches[i]->setToolTip(QString::number(i));
        swatchRow->addWidget(m_swatches[i]);
        connect(m_swatches[i], &QPushButton::clicked, this, [this, i] { PickPaletteColour(i); });
    }
    layout->addLayout(swatchRow);

    auto* fileRow = new QHBoxLayout;
    m_themePathEdit = Edit(this, 1145);
    m_themePathEdit->setReadOnly(true);
    fileRow->addWidget(m_themePathEdit, 1);
    m_importButton = Button(this, 1147, "导入(&L)");
    m_exportButton = Button(this, 1148, "导出(&S)");
    fileRow->addWidget(m_importButton);
    fileRow->addWidget(m_exportButton);
    layout->addLayout(fileRow);
    layout->addStretch(1);
    connect(m_importButton, &QPushButton::clicked, this, &CSiteColorPage::ImportTheme);
    connect(m_exportButton, &QPushButton::clicked, this, &CSiteColorPage::ExportTheme);
}

bool CSiteColorPage::OnInitDialog() {
    CMyPropertyPage::OnInitDialog();
    UpdateData(false);
    m_repaintSwatches = true;
    RepaintSwatches();
    return true;
}

bool CSiteColorPage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    if (save) {
        // Paths are kept in the file system's encoding, not in GBK like the record strings, since
        // they are passed on to open files.
        m_themePath = QFile::encodeName(m_themePathEdit->text()).toStdString();
        m_scheme = -1;
        for (int i = 0; i < 10; ++i)
            if (m_schemeRadios[i]->isChecked()) m_scheme = i;
    } else {
        m_themePathEdit->setText(QFile::decodeName(QByteArray::fromStdString(m_themePath)));
        for (int i = 0; i < 10; ++i) m_schemeRadios[i]->setChecked(i == m_scheme);
    }
    return true;
}

void CSiteColorPage::RepaintSwatches() {
    for (int i = 0; i < kPaletteSize; ++i)
        m_swatches[i]->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;")
                                         .arg(ToQColor(m_display.m_palette[i]).name()));
    m_repaintSwatches = false;
}

// Writes straight into the working record's display settings; an unknown number changes nothing.
// The clicked radio is already checked, so the exchange only has to bring m_scheme in line with
// it.
void CSiteColorPage::ApplyScheme(int scheme) {
    std::uint32_t colours[kPaletteSize];
    if (!SchemeColours(scheme, colours)) return;
    ApplyColours(m_display, colours, scheme);
    UpdateData(true);
    RepaintSwatches();
}

// Also runs after an import, when another scheme's radio may still be checked. So the scheme
// number is set here and written to the widgets, the opposite direction from ApplyScheme.
void CSiteColorPage::ApplyCustomScheme() {
    ApplyColours(m_display, m_customColors, kCustomColourScheme);
    m_scheme = kCustomColourScheme;
    UpdateData(false);
    RepaintSwatches();
}

// Changing one swatch turns the whole current palette into the custom set. Starting from scheme 2
// and changing entry 4, for instance, leaves a custom set with fifteen colours of scheme 2 and the
// new one, and the earlier custom set is replaced.
void CSiteColorPage::PickPaletteColour(int index) {
    if (index < 0 || index >= kPaletteSize) return;
    UpdateData(true);
    const std::uint32_t current = m_display.m_palette[index];
    std::optional<std::uint32_t> chosen;
    if (s_pickColour) {
        chosen = s_pickColour(this, current);
    } else {
        const QColor colour = QColorDialog::getColor(ToQColor(current), this);
        // A cancelled colour dialog returns an invalid colour, which leaves chosen empty.
        if (colour.isValid()) chosen = FromQColor(colour);
    }
    // Choosing the same colour again keeps the scheme number, so a named scheme does not turn into
    // custom without a change.
    if (chosen && *chosen != current) {
        m_display.m_palette[index] = *chosen & 0xFFFFFF;
        std::copy_n(m_display.m_palette, kPaletteSize, m_customColors);
        m_display.m_colorScheme = m_scheme = kCustomColourScheme;
        UpdateData(false);
    }
    RepaintSwatches();
    // The background is stored separately from the palette and has to follow entry 0, as
    // ApplyColours also ensures.
    if (index == 0) m_display.m_backgroundColor = m_display.m_palette[0];
}

std::string CSiteColorPage::ChooseThemePath(bool save) {
    UpdateData(true);
    if (s_choosePath) return s_choosePath(this, save, m_themePath);
    const QString filter = U("Vexal 颜色配置文件 (*.vxc)");
    const QString initial = QFile::decodeName(QByteArray::fromStdString(m_themePath));
    QString path = save ? QFileDialog::getSaveFileName(this, QString(), initial, filter)
                        : QFileDialog::getOpenFileName(this, QString(), initial, filter);
    // A name without an extension gets one, so "night" becomes "night.vxc" while "night.txt"
    // stays. An empty path is a cancelled dialog and must stay empty, since callers test for that.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".vxc");
    return QFile::encodeName(path).toStdString();
}

void CSiteColorPage::ExportTheme() {
    const std::string path = ChooseThemePath(true);
    if (path.empty()) return;
    // The path is remembered before writing, so it stays in the field and is offered again even if
    // the export fails.
    m_themePath = path;
    UpdateData(false);
    std::string error;
    if (!WriteColourTheme(path, m_display.m_palette, &error))
        ShowPageMessage(this, QString::fromStdString(error));
}

void CSiteColorPage::ImportTheme() {
    const std::string path = ChooseThemePath(false);
    if (path.empty()) return;
    m_themePath = path;
    UpdateData(false);
    std::string error;
    // Reads directly into the custom set. On failure ReadColourTheme leaves its output untouched,
    // so the earlier custom colours and the displayed palette both survive.
    if (!ReadColourTheme(path, m_customColors, &error)) {
        ShowPageMessage(this, QString::fromStdString(error));
        return;
    }
    ApplyCustomScheme();
}

// ---- the sheet ----

int EditSiteProperties(SiteRecord* site, int startPage, QWidget* parent) {
    if (!site) return 0;
    RegisterBuiltinTexts();
    // Declared before the sheet because the login, proxy and colour editing pages among those
    // below keep references into it. Cancelling simply drops this copy with the edits made in
    // place.
    SiteRecord working;
    working.CopyFrom(*site);

    QString caption = GbkToQString(LoadLangString(kSheetCaptionId));
    if (caption.isEmpty()) caption = U("站点属性设置");
    CSetSheet sheet(caption, parent);
    SiteSheetValues values = LoadSiteSheetValues(working);

    auto* login = new CSiteLoginPage;
    // The cast assigns only the value struct the page derives from; the widget part of the page
    // cannot be copied.
    static_cast<SiteLoginValues&>(*login) = values.login;
    auto* decode = new CSiteDecodePage;
    static_cast<SiteDecodeValues&>(*decode) = values.decode;
    auto* autoPage = new CSiteAutoPage(working);
    static_cast<SiteAutoValues&>(*autoPage) = values.autoLogin;
    // Unlike its neighbours this page gets no values here; it loads them from the record in
    // OnInitDialog.
    auto* proxy = new CSiteProxyPage(working);
    auto* font = new CSiteFontPage;
    static_cast<SiteFontValues&>(*font) = values.font;
    auto* colour = new CSiteColorPage(working.m_display);
    // The custom set starts as the site's present palette, so choosing "自定义" before any change
    // keeps the colours the site was opened with.
    std::copy_n(site->m_display.m_palette, kPaletteSize, colour->m_customColors);
    colour->m_scheme = site->m_display.m_colorScheme;

    // The order gives the page numbers used by startPage and g_sitePageIndex: 0 is login and 5 is
    // colour.
    for (CMyPropertyPage* page :
         std::initializer_list<CMyPropertyPage*>{login, decode, autoPage, proxy, font, colour})
        sheet.AddPage(page);

    // A negative start page, as InstallSitePages passes, opens the sheet at the remembered page.
    if (startPage >= 0 && startPage <= kSitePageCount) g_sitePageIndex = startPage;
    sheet.m_rememberedPage = &g_sitePageIndex;
    if (sheet.exec() != QDialog::Accepted) return 0;

    // Each assignment copies just the value part back out of its page. The colour page has none,
    // since its edits are already in working.m_display.
    values.login = *login;
    values.decode = *decode;
    values.autoLogin = *autoPage;
    values.proxy = *proxy;
    values.font = *font;
    WriteBackSiteSheet(values, working, *site);
    if (!WriteSiteSheetIni(values, site->Name()))
        ShowPageMessage(
            parent, U("无法写入站点设置文件 user/addrinfo.ini，站点的终端、字体等设置没有保存。"));
    // m_customFace is filled when the font page initialises, so a page that was never shown has no
    // face worth remembering.
    if (font->m_shown) g_siteFontLastFace = font->m_customFace;
    return 1;
}

// Hooks the sheet into g_editSiteProperties, so callers of that hook need no page types. The hook
// returns true only when the sheet was accepted.
void InstallSitePages() {
    RegisterBuiltinTexts();
    g_editSiteProperties = [](QWidget* parent, SiteRecord& site) {
        return EditSiteProperties(&site, -1, parent) == 1;
    };
}
