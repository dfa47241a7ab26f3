/*
 * Builds the classic option pages and moves their values between controls and options. The
 * constructors add controls through the helpers of COptPage, which record a binding of control to
 * option member; one loop then exchanges the bound values with m_v, and StoreBindings writes the
 * changed ones to g_options. Values that do not map directly, such as file buttons or a list of
 * times, are exchanged by the page's own DoDataExchange after the base has succeeded. Clicks are
 * wired to small handlers that enable related controls or pick files, and the opening code calls
 * the enabling ones itself, because filling a box does not count as a click.
 */
#include "settings/OptionPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/ProgramPaths.h"
#include "settings/AddressBookDlg.h"
#include "settings/KeyboardEdit.h"
#include "settings/LangPackUi.h"
#include "settings/OptionValues.h"
#include "settings/UserProfile.h"

// Shared by the pages here and looked at on each use. Where a hook is unset, choosing a file and
// opening a page fall back to the platform, and VBScript counts as unavailable.
OptionPageHooks g_optionPageHooks;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Symbolic links are followed; a folder counts as missing, and so does a path that cannot be
// examined.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "text|*.x|text2|*.y||" as a Qt filter list.
QString QtFilter(const std::string& filter) {
    const QStringList parts = GbkToQString(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList out;
    // Takes name and pattern in pairs; a last name without a pattern is dropped. "text|*.x||"
    // becomes "text (*.x)", while "声音文件(*.wav)|*.wav||" stays "声音文件(*.wav)", because a name with a
    // bracket is taken to show its pattern already.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        if (!name.contains(QLatin1Char('('))) name += QStringLiteral(" (%1)").arg(parts[i + 1]);
        out << name;
    }
    return out.join(QStringLiteral(";;"));
}

// A file dialog through the hook or the platform; the path in file-system bytes, empty when
// cancelled.
std::string ChoosePath(QWidget* parent, bool save, const std::string& extension,
                       const std::string& initial, const char* utf8Filter) {
    const std::string filter = Utf8ToGbk(utf8Filter);
    // The hook gets the filter in GBK and the extension as passed in, and its answer is returned
    // as it is, without the suffix step below.
    if (g_optionPageHooks.choosePath)
        return g_optionPageHooks.choosePath(parent, save, extension, initial, filter);
    const QString start = QFile::decodeName(QByteArray::fromStdString(initial));
    QString path = save ? QFileDialog::getSaveFileName(parent, QString(), start, QtFilter(filter))
                        : QFileDialog::getOpenFileName(parent, QString(), start, QtFilter(filter));
    // "*.dat" and "dat" both name the extension a bare name is given.
    std::string ext = extension;
    if (ext.rfind("*.", 0) == 0) ext.erase(0, 2);
    // With "wav", a bare "ding" becomes "ding.wav" and "ding.mp3" stays. The test for an empty
    // path comes first so that a cancelled dialog does not turn into ".wav".
    if (!path.isEmpty() && !ext.empty() && QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QString::fromStdString(ext);
    return QFile::encodeName(path).toStdString();
}

// A button whose caption shows a file.
// A button whose caption shows a file; without one it shows its caption, which is the text it
// had when it first showed a file (a language pack's, once the page is translated).
void ShowFileOnButton(QPushButton* button, const char*, const std::string& path) {
    const char* const kCaption = "vexalCaption";
    // Recorded on the first call alone: by the second one the button may show a path, which would
    // otherwise be taken for the caption.
    if (!button->property(kCaption).isValid()) button->setProperty(kCaption, button->text());
    const QString caption = button->property(kCaption).toString();
    button->setText(path.empty() ? caption : QFile::decodeName(QByteArray::fromStdString(path)));
    // The tool tip keeps the caption readable while a path takes its place on the button.
    button->setToolTip(caption);
}

}  // namespace

// ---- the bindings page ----

COptPage::COptPage(QWidget* parent) : CMyPropertyPage(parent), m_v(g_options), m_filled(g_options) {
    // Both copies of the options are taken before this point: m_v is what the controls edit,
    // m_filled the state that StoreBindings compares it with.
    m_rows = new QVBoxLayout(this);
}

// The controls exist since the constructor, so all that is left is to fill them from m_v. Derived
// pages call this first and then set what is enabled, which depends on the boxes being filled.
bool COptPage::OnInitDialog() {
    CMyPropertyPage::OnInitDialog();
    return UpdateData(false);
}

// The new layout belongs to m_rows as soon as it is added. Rows appear in the order of these
// calls.
QBoxLayout* COptPage::Row() {
    auto* row = new QHBoxLayout;
    m_rows->addLayout(row);
    return row;
}

// To be called after the last row: the stretch takes up the spare height, and a row added later
// would end up below it.
void COptPage::EndRows() { m_rows->addStretch(1); }

// Records the control in m_bindings, whose order is also the order of exchange. The reference
// returned is for setting the member and limits at once; do not hold it across another Bind, which
// adds to the same container.
OptionBinding& COptPage::Bind(OptionBinding::Kind kind, int id, QWidget* control) {
    SetControlId(control, id);
    OptionBinding binding;
    binding.kind = kind;
    binding.controlId = id;
    binding.control = control;
    m_bindings.push_back(std::move(binding));
    return m_bindings.back();
}

QLabel* COptPage::NewLabel(const char* text) {
    // Labels have no id of their own; numbering them in page order gives a language pack a
    // key for each.
    auto* label = new QLabel(U(text), this);
    // Numbers are handed out in order of creation, captions and radio labels included, so a label
    // inserted in the middle renumbers those after it and moves their keys in language packs.
    SetControlId(label, m_nextLabelId++);
    return label;
}

// The label in front of a control, none for an empty text. The caller makes the control its
// buddy: a label shows its "&" as an underlined letter only when it has one.
QLabel* COptPage::AddCaption(const char* text, QBoxLayout* row) {
    // No label means no number used up either. Callers have to test the result before calling
    // setBuddy.
    if (!text || !*text) return nullptr;
    QLabel* label = NewLabel(text);
    row->addWidget(label);
    return label;
}

QLabel* COptPage::AddLabel(const char* text, QBoxLayout* into) {
    QLabel* label = NewLabel(text);
    (into ? into : Row())->addWidget(label);
    return label;
}

// A null member leaves the box with an id but no binding; the page then has to read and fill it
// itself, as COptNormalPage does for 1116. Without a layout to go into, the box gets a row of its
// own.
QCheckBox* COptPage::AddCheck(int id, const char* text, bool VexalOptions::*member,
                              QBoxLayout* into) {
    auto* box = new QCheckBox(U(text), this);
    if (member)
        Bind(OptionBinding::Kind::Check, id, box).boolMember = member;
    else
        SetControlId(box, id);
    (into ? into : Row())->addWidget(box);
    return box;
}

// The limits count only when ranged is set; without it DoDataExchange ignores low and high.
// Nothing restricts typing here, so a number out of range is noticed on saving.
QLineEdit* COptPage::AddIntEdit(int id, const char* label, int VexalOptions::*member, int low,
                                int high, bool ranged, QBoxLayout* into) {
    QBoxLayout* row = into ? into : Row();
    QLabel* caption = AddCaption(label, row);
    auto* edit = new QLineEdit(this);
    if (caption) caption->setBuddy(edit);
    OptionBinding& b = Bind(OptionBinding::Kind::Int, id, edit);
    b.intMember = member;
    b.ranged = ranged;
    b.low = low;
    b.high = high;
    row->addWidget(edit);
    return edit;
}

QLineEdit* COptPage::AddTextEdit(int id, const char* label, std::string VexalOptions::*member,
                                 int maxChars, QBoxLayout* into) {
    QBoxLayout* row = into ? into : Row();
    QLabel* caption = AddCaption(label, row);
    auto* edit = new QLineEdit(this);
    if (caption) caption->setBuddy(edit);
    // The limit counts characters of the edit, not bytes of the stored text; 0 leaves Qt's
    // default.
    if (maxChars > 0) edit->setMaxLength(maxChars);
    if (member)
        Bind(OptionBinding::Kind::Text, id, edit).textMember = member;
    else
        SetControlId(edit, id);
    row->addWidget(edit, 1);
    return edit;
}

// A bound list stores the index of the chosen item, so the order of items must follow the option's
// values. The mouse menu list, for example, stores 2 for its third entry. A list with another
// mapping passes no member and is converted by its page.
QComboBox* COptPage::AddCombo(int id, const char* label, std::initializer_list<const char*> items,
                              int VexalOptions::*member, QBoxLayout* into) {
    QBoxLayout* row = into ? into : Row();
    QLabel* caption = AddCaption(label, row);
    auto* combo = new QComboBox(this);
    if (caption) caption->setBuddy(combo);
    for (const char* item : items) combo->addItem(U(item));
    if (member)
        Bind(OptionBinding::Kind::Combo, id, combo).intMember = member;
    else
        SetControlId(combo, id);
    row->addWidget(combo);
    // Pushes the list to the left in a row of its own. In a shared row the caller decides about
    // spacing.
    if (!into) row->addStretch(1);
    return combo;
}

std::vector<QRadioButton*>
COptPage::AddRadios(const char* label, std::initializer_list<std::pair<int, const char*>> buttons,
                    bool VexalOptions::*boolMember, int VexalOptions::*intMember,
                    QBoxLayout* into) {
    QBoxLayout* row = into ? into : Row();
    if (label && *label) row->addWidget(NewLabel(label));
    // Qt makes radio buttons exclusive among the children of one parent. The widget in between
    // keeps two groups on a page apart; without it, choosing a search engine on the web page would
    // clear the width choice.
    auto* group = new QWidget(this);
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(0, 0, 0, 0);
    std::vector<QRadioButton*> radios;
    for (const auto& [id, text] : buttons) {
        auto* radio = new QRadioButton(U(text), group);
        SetControlId(radio, id);
        groupRow->addWidget(radio);
        radios.push_back(radio);
    }
    row->addWidget(group);
    if (!into) row->addStretch(1);
    OptionBinding binding;
    binding.kind = OptionBinding::Kind::Radios;
    // The group goes by the id of its first button, so the list of buttons must not be empty. One
    // of the two member pointers has to be set as well, since the exchange uses the int one
    // whenever the bool one is null.
    binding.controlId = ControlId(radios.front());
    binding.radios = radios;
    binding.boolMember = boolMember;
    binding.intMember = intMember;
    m_bindings.push_back(std::move(binding));
    return radios;
}

// Buttons have no binding: what they choose goes straight into m_v or an edit from their click
// handler.
QPushButton* COptPage::AddButton(int id, const char* text, QBoxLayout* into) {
    auto* button = new QPushButton(U(text), this);
    SetControlId(button, id);
    (into ? into : Row())->addWidget(button);
    return button;
}

// Searches nested children too, so radio buttons inside their group widget are found. Ids are
// unique within a page at best: 1201 appears on several pages with different meanings. Null when
// there is no such control.
QWidget* COptPage::ControlById(int id) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (ControlId(w) == id) return w;
    return nullptr;
}

// On saving, the first number refused ends the loop with false. Earlier values are in m_v by then,
// but g_options has not been touched. Derived pages have to pass the false on before exchanging
// their own controls.
bool COptPage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    for (OptionBinding& b : m_bindings) {
        switch (b.kind) {
        case OptionBinding::Kind::Check: {
            auto* box = static_cast<QCheckBox*>(b.control);
            if (save)
                m_v.*b.boolMember = box->isChecked();
            else
                box->setChecked(m_v.*b.boolMember);
            break;
        }
        case OptionBinding::Kind::Int: {
            auto* edit = static_cast<QLineEdit*>(b.control);
            const bool ok = b.ranged ? ExchangeInt(edit, m_v.*b.intMember, save, b.low, b.high)
                                     : ExchangeInt(edit, m_v.*b.intMember, save);
            if (!ok) return false;
            break;
        }
        case OptionBinding::Kind::Text:
            ExchangeText(static_cast<QLineEdit*>(b.control), m_v.*b.textMember, save);
            break;
        case OptionBinding::Kind::Combo: {
            auto* combo = static_cast<QComboBox*>(b.control);
            if (save)
                m_v.*b.intMember = combo->currentIndex();
            else
                combo->setCurrentIndex(m_v.*b.intMember);
            break;
        }
        case OptionBinding::Kind::Radios: {
            if (save) {
                // The stored value is the button's position, not its id. For the search engines
                // 1278 and 1212, choosing the second gives i = 1 and sets UseGoogle to true. If no
                // button is checked, the member keeps its value.
                for (std::size_t i = 0; i < b.radios.size(); ++i) {
                    if (!b.radios[i]->isChecked()) continue;
                    if (b.boolMember)
                        m_v.*b.boolMember = i != 0;
                    else
                        m_v.*b.intMember = int(i);
                }
            } else {
                // A bool becomes 0 or 1 so that both kinds of member can be compared with a
                // position.
                const int value = b.boolMember ? (m_v.*b.boolMember ? 1 : 0) : m_v.*b.intMember;
                for (std::size_t i = 0; i < b.radios.size(); ++i)
                    b.radios[i]->setChecked(int(i) == value);
            }
            break;
        }
        }
    }
    return true;
}

// Writes just the members whose value differs from m_filled, so an option changed elsewhere in the
// meantime survives a page that left it alone. Values without a binding, such as BossExecFile, are
// not covered and stay in m_v.
void COptPage::StoreBindings() const {
    for (const OptionBinding& b : m_bindings) {
        if (b.boolMember && m_v.*b.boolMember != m_filled.*b.boolMember)
            g_options.*b.boolMember = m_v.*b.boolMember;
        if (b.intMember && m_v.*b.intMember != m_filled.*b.intMember)
            g_options.*b.intMember = m_v.*b.intMember;
        if (b.textMember && m_v.*b.textMember != m_filled.*b.textMember)
            g_options.*b.textMember = m_v.*b.textMember;
    }
}

// ---- general ----

COptNormalPage::COptNormalPage(QWidget* parent) : COptPage(parent) {
    setWindowTitle(U("常规"));
    using O = VexalOptions;
    AddCheck(1115, "使用鼠标控制", &O::UseMouse);
    AddCheck(1109, "最小化到系统托盘", &O::MinToTray);
    AddCheck(1123, "允许同时运行多个 Vexal 实例", &O::AllowMulti);
    // Not bound to an option: the state travels through m_lastSite, as that of the double-click
    // box does through m_dblClkTabToFaraway.
    m_lastSiteCheck = AddCheck(1116, "记忆最后登录站点(下次启动时按回车即可重新连接)", nullptr);
    AddCheck(1118, "启动时自动打开上次最后登录站点", &O::AutoLast);
    AddCheck(1117, "离站后不关闭窗口，显示统计报告，回车重新连接", &O::SiteReport);
    m_pythonCheck =
        AddCheck(1122, "启用 Python 脚本支持(增强URL识别，自定义命令)", &O::EnablePython);
    m_pythonStatusCheck = AddCheck(1291, "Python 脚本状态识别", &O::PythonStatus);
    AddCheck(1201, "快速离站时自动寄回讯息(对离站时询问的站点有效)", &O::AutoMailBack);
    m_dblClkCheck = AddCheck(1246, "双击站点标签快速离站(提示：鼠标中键点击可快速离站)", nullptr);
    AddCheck(1292, "启动时自动查找更新", &O::AutoUpdate);
    EndRows();
    // The clicked signal comes from the user and not from setChecked, which is why OnInitDialog
    // and showEvent call the same method.
    connect(m_pythonCheck, &QCheckBox::clicked, this, &COptNormalPage::EnablePythonStatus);
}

bool COptNormalPage::OnInitDialog() {
    COptPage::OnInitDialog();
    EnablePythonStatus();
    return true;
}

// The two unbound boxes are exchanged after the base has succeeded, so a refused save leaves both
// flags alone.
bool COptNormalPage::DoDataExchange(bool save) {
    if (!COptPage::DoDataExchange(save)) return false;
    if (save) {
        m_lastSite = m_lastSiteCheck->isChecked();
        m_dblClkTabToFaraway = m_dblClkCheck->isChecked();
    } else {
        m_lastSiteCheck->setChecked(m_lastSite);
        m_dblClkCheck->setChecked(m_dblClkTabToFaraway);
    }
    return true;
}

// Repeats the enabling on each showing, since the Python box may have been set by code in between,
// without a click.
void COptNormalPage::showEvent(QShowEvent* event) {
    COptPage::showEvent(event);
    EnablePythonStatus();
}

void COptNormalPage::EnablePythonStatus() {
    m_pythonStatusCheck->setEnabled(m_pythonCheck->isChecked());
}

// ---- display ----

COptViewPage::COptViewPage(QWidget* parent) : COptPage(parent) {
    setWindowTitle(U("显示"));
    using O = VexalOptions;
    QBoxLayout* size = Row();
    AddIntEdit(1287, "*行数(12-48):", &O::TermHeight, 12, 48, true, size);
    AddIntEdit(1286, "*列数(40-254):", &O::TermWidth, 40, 254, true, size);
    AddCheck(1293, "*最爱站点显示于顶级菜单", &O::MenuFavTop);
    AddCheck(1294, "*显示“自定义”菜单", &O::ShowUserMenu);
    QBoxLayout* screen = Row();
    AddCheck(1290, "居中显示", &O::ShowCenter, screen);
    AddCheck(1127, "最大化时尽可能满屏显示", &O::TryFullScreenWhenMax, screen);
    QBoxLayout* marks = Row();
    AddCheck(1201, "文章阅读标志", &O::Readflag, marks);
    AddCheck(1157, "强制高亮显示", &O::ForceHiLight, marks);
    QBoxLayout* font = Row();
    // The wide limits are mere placeholders, because ranged is false and they are not checked.
    AddIntEdit(1472, "字体高宽比(&R)(0=自动)", &O::CharHWRatio, INT_MIN, INT_MAX, false, font);
    AddIntEdit(1473, "字体清晰度(0-6) 3=不平滑", &O::FontQuality, 0, 6, true, font);
    // Position decides: 1284 is the second button and therefore sets TabFullName to true.
    AddRadios("", {{1283, "只显示站点名称"}, {1284, "单位名称－站点名称"}}, &O::TabFullName);
    QBoxLayout* tab = Row();
    AddCheck(1282, "自动登陆时显示用户名", &O::TabUserName, tab);
    AddIntEdit(1285, "最小宽度(象素):", &O::TabWidMin, 20, 500, true, tab);
    AddCombo(1203, "鼠标选单",
             {"背景高亮", "文字高亮", "文字加下划线", "文字高亮＋下划线", "背景高亮＋文字高亮"},
             &O::MouseMenu);
    QBoxLayout* alpha = Row();
    m_transparentCheck = AddCheck(1501, "透明窗口(需窗口合成器)", &O::Transparent, alpha);
    AddIntEdit(1503, "透明度（0-255）", &O::Alpha, 0, 255, true, alpha);
    AddLabel("注*项目改变后需重启 Vexal");
    EndRows();
    connect(m_transparentCheck, &QCheckBox::clicked, this, &COptViewPage::OnTransparentClicked);
}

void COptViewPage::OnTransparentClicked() {
    // A fully transparent window could not be found again.
    if (!m_transparentCheck->isChecked()) return;
    // Relies on the opacity edit having been created with id 1503 in the constructor; the result
    // is used without a null test, so both places must change together.
    auto* alpha = static_cast<QLineEdit*>(ControlById(1503));
    // Empty or non-numeric text reads as 0 as well and is replaced by 120; a value such as 50 is
    // kept.
    if (alpha->text().trimmed().toInt() == 0) alpha->setText(QStringLiteral("120"));
}

// ---- automatic ----

COptAutoPage::COptAutoPage(QWidget* parent) : COptPage(parent) {
    setWindowTitle(U("自动"));
    using O = VexalOptions;
    QBoxLayout* idle = Row();
    m_antiIdleCheck = AddCheck(1028, "防止发呆:", &O::AntiIdle, idle);
    AddLabel("每隔", idle);
    // The empty caption is deliberate: the labels before and after the edit form one sentence
    // around it.
    m_idleTimeEdit = AddIntEdit(1030, "", &O::IdleTime, 0, INT_MAX, true, idle);
    AddLabel("秒向站点发送字符串", idle);
    m_antiIdleEdit = AddTextEdit(1208, "", &O::AntiIdleStr, kMaxAntiIdleChars, idle);
    QBoxLayout* away = Row();
    AddLabel("如果在", away);
    // Unbound, because the option holds a time while the list yields a position; DoDataExchange
    // converts between them.
    m_protectCombo = AddCombo(1036, "", {"从不", "5 分钟", "15分钟", "30分钟", "1 小时", "2 小时"},
                              nullptr, away);
    AddLabel("内无任何输入，自动进入离开状态", away);
    away->addStretch(1);
    AddCheck(1201, "离开时自动锁定BBS屏幕(停止收发消息)", &O::AutoLockBBS);
    AddCheck(1250, "离开时最小化到系统托盘", &O::MinWhenLeave);
    QBoxLayout* message = Row();
    AddCheck(1015, "弹出消息框", &O::MsgPopup, message);
    AddCheck(1125, "切换窗口", &O::PopupOnMsg, message);
    AddCheck(1016, "发出beep声", &O::BeepWhenMsg, message);
    QBoxLayout* sound = Row();
    AddCheck(1211, "播放声音：", &O::MsgPlayWave, sound);
    m_waveButton = AddButton(1018, "设置", sound);
    AddCheck(1156, "记录消息到文件", &O::MsgRecord);
    AddTextEdit(1209, "自动回复:", &O::ReplyStr, 72);
    EndRows();
    connect(m_antiIdleCheck, &QCheckBox::clicked, this, &COptAutoPage::OnAntiIdleClicked);
    connect(m_waveButton, &QPushButton::clicked, this, &COptAutoPage::OnChooseWave);
}

bool COptAutoPage::OnInitDialog() {
    COptPage::OnInitDialog();
    OnAntiIdleClicked();
    return true;
}

bool COptAutoPage::DoDataExchange(bool save) {
    if (!COptPage::DoDataExchange(save)) return false;
    if (save) {
        // The previous time is passed along with the position, so it has to be still in m_v at
        // this point.
        m_v.AutoProtectTime =
            ProtectTimeFromItem(m_protectCombo->currentIndex(), m_v.AutoProtectTime);
    } else {
        m_protectCombo->setCurrentIndex(ProtectTimeItem(m_v.AutoProtectTime));
        // The button is display only. A save reads nothing from it, as OnChooseWave has already
        // put the path into m_v.
        ShowFileOnButton(m_waveButton, "设置", MakeRelativePath(m_v.MsgWaveFile));
    }
    return true;
}

// Greying out does not take the edits out of the exchange: the loop in COptPage hands them on
// without looking at their state.
void COptAutoPage::OnAntiIdleClicked() {
    m_idleTimeEdit->setEnabled(m_antiIdleCheck->isChecked());
    m_antiIdleEdit->setEnabled(m_antiIdleCheck->isChecked());
}

void COptAutoPage::OnChooseWave() {
    const std::string path =
        ChoosePath(this, false, "wav", m_v.MsgWaveFile, "声音文件(*.wav)|*.wav||");
    // An empty path means the dialog was cancelled; the sound chosen before stays.
    if (path.empty()) return;
    m_v.MsgWaveFile = AbsolutePath(MakeRelativePath(path));
    ShowFileOnButton(m_waveButton, "设置", MakeRelativePath(m_v.MsgWaveFile));
}

// ---- editing ----

COptWarpPage::COptWarpPage(QWidget* parent) : COptPage(parent) {
    setWindowTitle(U("编辑"));
    using O = VexalOptions;
    m_autoWarpCheck = AddCheck(1144, "粘贴时使用自动排版(&A)", &O::AutoWarp);
    AddIntEdit(1068, "每行字符数(10-255)：", &O::WarpNumber, 10, 255, true);
    AddCheck(1067, "智能压缩空行(&P)", &O::WarpAutoPara);
    AddCheck(1112, "段落之间至少空一行(&S)", &O::WarpPlusSpace);
    AddCheck(1118, "每次粘贴时都提示这个设置(&K)", &O::WarpAlwaysAsk);
    AddCheck(1271, "编辑时使用文本编辑框(&E)", &O::PopEditDlgWhenEdit);
    AddCheck(1201, "允许使用 Ctrl-C 复制", &O::CtrlCCopy);
    AddCheck(1202, "允许使用 Ctrl-V 粘贴", &O::CtrlVPaste);
    EndRows();
    connect(m_autoWarpCheck, &QCheckBox::clicked, this, &COptWarpPage::EnableWarpControls);
}

bool COptWarpPage::OnInitDialog() {
    // The page serves alone too: it reads the options itself when it opens.
    m_v = m_filled = g_options;
    // Has to follow the renewal of both copies, since it fills the controls from m_v. With
    // m_filled left old, StoreBindings would take differences from earlier for edits.
    COptPage::OnInitDialog();
    EnableWarpControls();
    return true;
}

void COptWarpPage::EnableWarpControls() {
    const bool on = m_autoWarpCheck->isChecked();
    // These ids must match the ones given in the constructor, because the lookup result is used
    // without a null test. The remaining boxes do not depend on automatic wrapping and stay
    // enabled.
    for (int id : {1068, 1067, 1112}) ControlById(id)->setEnabled(on);
}

// Stores what the last saving exchange put into m_v; it does not read the controls.
void COptWarpPage::OnOK() { StoreBindings(); }

// ---- boss key ----

COptBossPage::COptBossPage(QWidget* parent) : COptPage(parent) {
    setWindowTitle(U("老板键"));
    using O = VexalOptions;
    QBoxLayout* key = Row();
    AddLabel("系统热键为：", key);
    m_keyEdit = new CKeyboardEdit(this);
    SetControlId(m_keyEdit, 1160);
    key->addWidget(m_keyEdit);
    m_disableCheck = AddCheck(1201, "禁用", nullptr, key);
    AddCheck(1022, "` 键(1键左边)隐藏(旧方式，现不推荐使用)", &O::OldBossKey);
    AddCheck(1023, "同时点击鼠标左右键隐藏", &O::NewBossKey);
    QBoxLayout* exec = Row();
    m_execCheck = AddCheck(1025, "执行程序或打开文件", nullptr, exec);
    m_execFileEdit = AddTextEdit(1498, "", nullptr, 0, exec);
    m_execFileButton = AddButton(1027, "设置...", exec);
    EndRows();
    connect(m_disableCheck, &QCheckBox::clicked, this, &COptBossPage::OnDisableClicked);
    connect(m_execCheck, &QCheckBox::clicked, this, &COptBossPage::EnableExecButton);
    connect(m_execFileButton, &QPushButton::clicked, this, &COptBossPage::OnChooseFile);
}

bool COptBossPage::OnInitDialog() {
    COptPage::OnInitDialog();
    // An empty key string stands for a disabled boss key, so the box and the edit both take their
    // state from it.
    m_disableCheck->setChecked(m_hotKey.empty());
    m_keyEdit->setEnabled(!m_hotKey.empty());
    m_keyEdit->Reset();
    m_keyEdit->setText(GbkToQString(m_hotKey));
    EnableExecButton();
    return true;
}

bool COptBossPage::DoDataExchange(bool save) {
    if (!COptPage::DoDataExchange(save)) return false;
    if (save) {
        m_v.BossExec = m_execCheck->isChecked();
        // The path is kept in file-system bytes, hence encodeName here and decodeName on the way
        // back. This is why the edit has no binding.
        m_v.BossExecFile = QFile::encodeName(m_execFileEdit->text()).toStdString();
    } else {
        m_execCheck->setChecked(m_v.BossExec);
        m_execFileEdit->setText(QFile::decodeName(QByteArray::fromStdString(m_v.BossExecFile)));
    }
    return true;
}

void COptBossPage::OnOK() {
    // Nothing to do when disabled: m_hotKey was either empty on opening or cleared by
    // OnDisableClicked.
    if (m_disableCheck->isChecked()) return;
    CHotKey key;
    // The key object starts from the current key before the edit is asked for its own.
    key.SetString(m_hotKey);
    m_keyEdit->GetHotKey(key);
    m_hotKey = key.GetString();
}

// Ticking the box drops the key at once. Unticking does not bring it back; m_hotKey stays empty
// until OnOK reads the edit, which gets the focus so that the next key press goes there.
void COptBossPage::OnDisableClicked() {
    if (m_disableCheck->isChecked()) {
        m_hotKey.clear();
        m_keyEdit->Reset();
        m_keyEdit->setEnabled(false);
    } else {
        m_keyEdit->setEnabled(true);
        m_keyEdit->setFocus();
    }
}

void COptBossPage::EnableExecButton() { m_execFileButton->setEnabled(m_execCheck->isChecked()); }

void COptBossPage::OnChooseFile() {
    const std::string current = QFile::encodeName(m_execFileEdit->text()).toStdString();
    // Starts from the text in the edit, not from m_v. The choice goes back into the edit as well
    // and reaches m_v with the next saving exchange.
    const std::string path = ChoosePath(this, false, "", current, "所有文件(*.*)|*.*||");
    if (!path.empty()) m_execFileEdit->setText(QFile::decodeName(QByteArray::fromStdString(path)));
}

// ---- IP and pictures ----

COptToolsPage::COptToolsPage(QWidget* parent) : COptPage(parent) {
    setWindowTitle(U("IP与图片"));
    using O = VexalOptions;
    m_showIpCheck = AddCheck(1201, "显示 IP 地址的实际地理位置", &O::ShowIP);
    AddCheck(1301, "自动判断 IP 地址(可能有误)，替换为实际地理位置", &O::ShowIPAuto);
    QBoxLayout* ip = Row();
    m_ipFileButton = AddButton(1249, "IP 数据库文件", ip);
    m_ipUpdateButton = AddButton(1300, "网上查找更新IP数据库", ip);
    m_showPicCheck =
        AddCheck(1235, "允许看图(鼠标置于图片链接上0.5秒开始下载显示图片)", &O::ShowPic);
    m_ctrlViewPicCheck = AddCheck(1237, "按 Shift 键阻止/立即看图", &O::bCtrlViewPic);
    m_vbsCheck = AddCheck(1236, "启用 vbs 脚本(到 Vexal 主页下载)看图", &O::ViewPicWithVBS);
    AddCheck(1252, "启动时删除全部原有图片", &O::EmptyPicCache);
    EndRows();
    connect(m_showIpCheck, &QCheckBox::clicked, this, &COptToolsPage::OnShowIpClicked);
    connect(m_ipFileButton, &QPushButton::clicked, this, &COptToolsPage::OnChooseIpFile);
    connect(m_showPicCheck, &QCheckBox::clicked, this, &COptToolsPage::OnShowPicClicked);
    // The hook is looked up at the time of the click, so it may be set after the page was built.
    connect(m_ipUpdateButton, &QPushButton::clicked, this, [] {
        if (g_optionPageHooks.openUrl)
            g_optionPageHooks.openUrl(kIpDatabasePage);
        else
            OpenFileOrUrl(kIpDatabasePage);
    });
}

bool COptToolsPage::OnInitDialog() {
    // Cleared before the base fills the box, so the box shows unchecked. As m_filled keeps the
    // loaded value, an option that was on counts as changed and StoreBindings would write it back
    // as off.
    if (!(g_optionPageHooks.vbscriptAvailable && g_optionPageHooks.vbscriptAvailable()))
        m_v.ViewPicWithVBS = false;
    COptPage::OnInitDialog();
    m_vbsCheck->setEnabled(g_optionPageHooks.vbscriptAvailable &&
                           g_optionPageHooks.vbscriptAvailable());
    OnShowPicClicked();
    return true;
}

bool COptToolsPage::DoDataExchange(bool save) {
    if (!COptPage::DoDataExchange(save)) return false;
    if (!save)
        ShowFileOnButton(m_ipFileButton, "IP 数据库文件", MakeRelativePath(m_v.IPWryDatFile));
    return true;
}

void COptToolsPage::OnShowIpClicked() {
    // Switching the display off needs no check, and neither does switching it on when the database
    // is there.
    if (!m_showIpCheck->isChecked() || FileExists(m_v.IPWryDatFile)) return;
    ShowPageMessage(
        this, U("IP 数据库文件 ") +
                  QFile::decodeName(QByteArray::fromStdString(MakeRelativePath(m_v.IPWryDatFile))) +
                  U(" 不存在。请设置IP数据库文件，然后再启用此选项。"));
    // Undoes the click. setChecked does not emit clicked, so this handler is not entered again.
    m_showIpCheck->setChecked(false);
}

void COptToolsPage::OnChooseIpFile() {
    const std::string path =
        ChoosePath(this, false, "*.dat", m_v.IPWryDatFile, "IP数据库文件(*.dat)|*.dat||");
    if (path.empty()) return;
    // Written to m_v straight away, so that ticking the location box afterwards tests the newly
    // chosen file.
    m_v.IPWryDatFile = AbsolutePath(MakeRelativePath(path));
    ShowFileOnButton(m_ipFileButton, "IP 数据库文件", MakeRelativePath(m_v.IPWryDatFile));
}

void COptToolsPage::OnShowPicClicked() {
    m_ctrlViewPicCheck->setEnabled(m_showPicCheck->isChecked());
}

// ---- web and URLs ----

COptWebPage::COptWebPage(QWidget* parent) : COptPage(parent) {
    setWindowTitle(U("Web与URL"));
    using O = VexalOptions;
    // Each AddRadios call makes a separate group, so the search engine and the width are chosen
    // independently.
    AddRadios("默认搜索引擎：", {{1278, "百度 Baidu"}, {1212, "Google"}}, &O::UseGoogle);
    AddRadios("宽度：", {{1276, "中等"}, {1277, "较宽"}}, &O::WebLong);
    AddCheck(1201, "*显示搜索框", &O::SearchBox);
    AddTextEdit(1279, "默认主页：", &O::HomePage);
    m_ftpButton = AddButton(1147, "设置 FTP 工具");
    // The programs the shipped download script starts for each value.
    AddIntEdit(1480, "下载工具(0-wget, 1-curl, 2-aria2c, 3-uget-gtk, 其他-xdg-open)：",
               &O::DownTool, 0, 9, true);
    EndRows();
    connect(m_ftpButton, &QPushButton::clicked, this, &COptWebPage::OnChooseFtp);
}

bool COptWebPage::DoDataExchange(bool save) {
    if (!COptPage::DoDataExchange(save)) return false;
    // An FtpProg of "0" stands for no program: it is passed on as an empty path and the button
    // shows its caption. Other text appears on the button as it is.
    if (!save)
        ShowFileOnButton(m_ftpButton, "设置 FTP 工具",
                         m_v.FtpProg == "0" ? std::string() : m_v.FtpProg);
    return true;
}

void COptWebPage::OnChooseFtp() {
    // Programs here carry no extension: the list offers every file as well.
    const std::string path =
        ChoosePath(this, false, "", m_v.FtpProg == "0" ? std::string() : m_v.FtpProg,
                   "所有文件(*)|*|可执行程序(*.exe)|*.exe||");
    if (path.empty()) return;
    // Kept exactly as chosen, without the relative and absolute path steps used for the sound and
    // IP files. After a cancel this line is not reached, so "0" or the earlier program remains.
    m_v.FtpProg = path;
    ShowFileOnButton(m_ftpButton, "设置 FTP 工具", m_v.FtpProg);
}
