/*
 * Shows a long list of program options as one tree and moves their values between that tree and
 * g_options. A single static table says what each row is bound to and what input it takes;
 * building, exchanging, looking up and storing walk that table, with m_items running parallel to
 * it. Values go from g_options into m_v and m_loaded, then into the tree, and on OK back by way of
 * m_v. A saving exchange has to come before OnOK, because storing reads the page's members and not
 * the tree. The caret style is not stored; it is worked out from the caret size rows.
 */
#include "settings/OptAdvPage.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <climits>
#include <string_view>

#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "settings/AddressBook.h"
#include "settings/LangPack.h"
#include "settings/LangPackUi.h"
#include "settings/OptionValues.h"
#include "settings/TreeOptionsCtrl.h"

namespace {

using O = VexalOptions;
using P = COptAdvPage;

// Number and Text both become in-place editors, but Number is also parsed and range-checked on
// saving. End makes no row; it closes the latest open Group.
enum class E { Group, End, Check, Radio, Number, Text };

// One line of the tree: a group (closed by End), or an item bound to the page's copy.
struct Entry {
    E kind = E::Group;
    const char* text = "";
    // At most one of the five member pointers is set, and it must fit the kind: DoDataExchange
    // uses it without a null check, while StoreToOptions skips a row by its null pointers.
    bool O::*boolMember = nullptr;
    bool P::*pageBool = nullptr;
    int O::*intMember = nullptr;
    // Points to a list position held by the page, not to the option itself; LoadFromOptions and
    // StoreToOptions translate between the two.
    int P::*radioMember = nullptr;
    std::string O::*textMember = nullptr;
    // Both limits are inclusive and are read for Number rows alone.
    int low = 0;
    int high = 0;
    std::vector<const char*> choices;
};

Entry Make(E kind, const char* text) {
    Entry e;
    e.kind = kind;
    e.text = text;
    return e;
}

Entry G(const char* text) { return Make(E::Group, text); }
Entry End() { return Make(E::End, ""); }
Entry C(const char* text, bool O::*m) {
    Entry e = Make(E::Check, text);
    e.boolMember = m;
    return e;
}
// For a check box whose value lives outside VexalOptions. The loop in StoreToOptions passes over
// it, so such a value needs its own line there and in LoadFromOptions.
Entry CP(const char* text, bool P::*m) {
    Entry e = Make(E::Check, text);
    e.pageBool = m;
    return e;
}
// The order of the choices is part of the data: the index of the chosen one is what lands in the
// page member.
Entry R(const char* text, int P::*m, std::vector<const char*> choices) {
    Entry e = Make(E::Radio, text);
    e.radioMember = m;
    e.choices = std::move(choices);
    return e;
}
Entry N(const char* text, int O::*m, int low, int high) {
    Entry e = Make(E::Number, text);
    e.intMember = m;
    e.low = low;
    e.high = high;
    return e;
}
Entry T(const char* text, std::string O::*m) {
    Entry e = Make(E::Text, text);
    e.textMember = m;
    return e;
}

constexpr int kMax = INT_MAX;

// These four texts are lookup keys as well as labels: OnTreeOptionChanged finds the caret rows by
// them, so the table and the lookup have to share one string.
const char* const kCaretHeightText =
    "光标高度，正数时以像素为单位，0=不显示,-10=汉字高度，-9=汉字高度*9/10...";
const char* const kCaretWidthText = "光标宽度，取值含义同上，默认-5=半角字符宽度";
const char* const kCaretCentreText = "光标垂直居中";
const char* const kCaretStyleText = "光标风格";

// Positions in this list are what CharSetItem yields and CharSetFromItem takes back, so its order
// cannot change without theirs.
const std::vector<const char*> kCharSetNames = {"ANSI", "DEFAULT", "SYMBOL", "GB2312",
                                                "CHINESEBIG5"};

// Built on the first call and constant afterwards, so an index stays valid for m_items as well.
// Groups nest: the caret group lies inside the display group and has its own End. Rows after the
// last End hang at the top level. Adding or moving a row shifts the numbers TranslateTree gives to
// the rows below it.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        G("全局字体设置"),
        N("Fixedsys字体的大小（设为20时可拉大字间距）", &O::FixedSysSize, 1, 100),
        N("字符缩放比例，调整字间距用；其值越大字宽越大，间距越小", &O::CharScale, 1, 100),
        C("字符是否居中对齐（选中非等宽字体选项时有效）", &O::TA_CENTER),
        T("字体，若siteinfo.ini中未设置，则用该参数", &O::Font),
        T("英文字体，站点未设置时使用；两者都为空则同中文字体", &O::EFont),
        C("是否等宽，需要和字体一同设置", &O::MONOSPACE),
        C("是否固定字号", &O::FixFont),
        N("固定字号大小", &O::FixFontSize, 1, 100),
        R("粗体显示时的weight", &P::m_boldItem,
          {"无所谓", "THIN", "EXTRALIGHT", "LIGHT", "NORMAL", "MEDIUM", "SEMIBOLD", "BOLD",
           "EXTRABOLD", "HEAVY"}),
        R("简体站点输出字体编码", &P::m_gbCharSetItem, kCharSetNames),
        R("繁体站点输出字体编码", &P::m_big5CharSetItem, kCharSetNames),
        End(),

        G("图片设置"),
        N("看图的悬停时间（单位：毫秒）；负值表示禁止悬停看图", &O::PicHoverTime, -10, 30000),
        N("加载图片的超时时间", &O::PicLoadTimeOut, 1, 30000),
        C("选中：鼠标移动时移动图片；未选：鼠标松开时才移动", &O::PicDrag),
        C("是否线程载入图片（个别图片会出错）", &O::LoadPicThread),
        T("图片框颜色（RRGGBB，如0为黑色，重启后生效）", &O::PicDlgColor),
        C("看图时是否取文章标题（显示在I按钮的tip上）", &O::GetPicInfo),
        C("下载图片时是否弹出图片框提示（否则只在状态栏显示）", &O::PicDlgInfo),
        N("图片下载超时时间（单位：秒）", &O::PicTimeOut, 1, 300),
        C("看图是否显示tip(文件名)", &O::PicTip),
        C("图片不显示边框", &O::PicNoBorder),
        C("鼠标离开图片即隐藏, 否则仅当指向其它url或选单时隐藏", &O::PicHide),
        C("图片超时重新下载", &O::AutoRetryPic),
        End(),

        G("显示/界面设置"),
        G("光标（插入点）设置"),
        R(kCaretStyleText, &P::m_caretStyle,
          {"扁平小方块（Vexal默认风格）", "竖线", "下划线", "竖直大方块(经典风格)", "自定义"}),
        N(kCaretHeightText, &O::CARET_H, -10, 300),
        N(kCaretWidthText, &O::CARET_W, -10, 300),
        C(kCaretCentreText, &O::CaretCenter),
        C("光标是否闪烁", &O::CaretBlink),
        N("光标及字符闪烁的时间间隔（单位：毫秒）", &O::BlinkTimeOut, 1, 3000),
        End(),
        C("打开子窗口自动最大化", &O::ChildDefaultMax),
        C("自动调整窗口大小（固定字号时有问题）", &O::AutoSize),
        C("关闭主窗口时，若有连接存在，是否提示", &O::NoAskClose),
        N("自定义按钮栏宽度（单位：像素）", &O::KeybarWidth, 5, 250),
        N("高度（单位：单个按钮高度）", &O::KeybarHeight, 1, 200),
        C("全屏时是否显示工具按钮", &O::FullScreenBar),
        C("是否在状态栏显示鼠标指针所指行列数", &O::CursorPos),
        C("是否允许透明效果（需窗口合成器）", &O::Transparent),
        N("透明度（0-255，数值越大，越不透明）", &O::Alpha, 0, 255),
        C("隐藏菜单后是否允许按alt-f等键显示菜单", &O::AltShowMenu),
        C("隐藏菜单后在标题栏显示控制按钮", &O::CaptionButtons),
        C("VXT文件是否显示绘制过程", &O::VxtDraw),
        C("窗口无焦点时不改变光标", &O::NoFocusNoCursor),
        End(),

        G("文字/编辑/下载设置"),
        C("窗口内容变化时选区不变（否则窗口内容变化就取消选区）", &O::SelectStay),
        C("选区文字背景高亮，前景高低亮互换", &O::SelBackHi),
        C("允许选取时防止乱码，即改变选区以尽量减少乱码，但矩形选择时不能彻底防止乱码",
          &O::SelAntiHalf),
        C("关闭时自动保存编辑框中的内容到user\\mypost.txt", &O::AutoSaveEdit),
        C("是否截获编辑框的输入法消息(选中解决编辑框日文输入不正常问题)", &O::EditIME),
        C("是否处理输入法消息，在取消拼字时输入拼音串（一般拼音有此功能，但五笔没有）",
          &O::IMEChar),
        C("是否允许将Ctrl+V定义为粘贴", &O::CtrlVPaste),
        C("拷贝文字时采用Unicode编码", &O::CopyUnicode),
        C("粘贴文字时采用Unicode编码", &O::PasteUnicode),
        C("下载/"
          "拷贝文章，对于满行（行末非空格）不自动换行。要想原样拷贝，不选；要想避免排版的麻烦，选中"
          "该选项",
          &O::CopyNoReturn),
        N("下载文章自动换行时的每行字符数，默认为0，表示等于显示宽度", &O::WrapLen, 0, kMax),
        C("矩形拷贝, 满行（行末非空格）不自动换行", &O::CopyRectNoReturn),
        C("是否弹出“现在不是发表文章状态，强行粘贴会带来危险”的提示", &O::PasteConfirm),
        T("下载文章保存时的默认类型", &O::ArticleSaveExt),
        C("单篇下载文章时是否转换为HTML（需要保存为HTML时选择此项）", &O::DownloadWithHTML),
        R("在连续下载时是否出现“这是在文章末尾，强行返回”之类的提示框", &P::m_askDlgItem,
          {"提问", "不提问，默认答案为0", "不提问，默认答案为1", "不提问，默认答案为2",
           "不提问，自动判断", "不提问，等待"}),
        N("下载文章的超时值，网速慢时下载不正常可以调大（单位：毫秒）", &O::DownTimeout, 1, 30000),
        End(),

        G("URL/IP相关设置"),
        T("打开url的自定义程序", &O::UrlProg),
        C("打开url需要弹出对话框（否则直接打开）", &O::UrlWithConfirm),
        C("选定文字作为url打开，是否过滤空白", &O::URLStrip),
        C("允许拖动搜索", &O::ViewDrag),
        C("url自动加协议头选项", &O::AutoURLHeader),
        C("手动查询IP，取剪切板内容时是否过滤", &O::FilterQueryIP),
        C("全自动替换IP时是否只替换FROM后面的（不选则全部替换）", &O::AutoFromIP),
        C("自动替换IP时，是否备份原IP（否则有可能出现乱码）", &O::BakAutoIP),
        End(),

        G("终端/网络设置"),
        C("重复发送用户名：YTHT在超过行数24行时会多次出现“输入用户名”，这时不应多次发送；而在重连或"
          "穿梭时需要多次发送",
          &O::RepeatUserName),
        C("识别站点状态", &O::SiteStatus),
        C("允许点击查看用户名", &O::ClickUser),
        C("是否处理延时动画（即控制码*[M）", &O::EnableM),
        CP("使用简单站点报告格式", &P::m_simpleReport),
        N("网络接收缓冲区大小", &O::RecvBufLen, 1, kMax),
        T("plink.exe的位置", &O::Plink),
        T("登录成功的标志串，只用于ssh", &O::LoginFlag),
        T("用于*nix主机ssh的登录成功标志", &O::LoginFlag1),
        End(),

        C("在禁用鼠标控制时允许使用链接、查看图片、选取文字", &O::URLNoMouse),
        C("在禁用鼠标控制时隐藏鼠标", &O::HideMouse),
        C("在左键按下时捕获鼠标输入", &O::CaptureMouse),
        C("允许自动回复，自动回复模式下是否回复", &O::IsAutoReply),
        C("将python信息输出到temp\\下的python.log与pyerr.log", &O::PythonLog),
        C("记录原始数据包到temp\\ansilog.vxt", &O::AnsiLog),
        C("支持VBScript脚本", &O::EnableVBS),
        C("允许弹出http上传附件的对话框", &O::HttpUploadDlg),
        T("自定义命令/按钮源文件", &O::KeyTableFile),
        T("默认脚本目录", &O::ScriptDir),
        T("信件声音文件，0表示不播放", &O::MailWaveFile),
        C("地址本是否允许重名", &O::AllowSameSiteName),
        C("地址本是否显示全名（单位＋站名）", &O::AddrFullName),
        R("老板键风格", &P::m_bossKeyStyle,
          {"原来方式：按一下隐藏，再按一下弹出", "经典方式：不是当前窗口弹出，是当前窗口隐藏"}),
        T("呼出热键（留空则禁用）", &O::Hotkey),
        N("控制端口号（用于Vexal不同实例间通信）", &O::ControlPort, kControlPortMin,
          kControlPortMax),
        C("不在注册表注册BBS://协议", &O::NotRegBBSProto),
        N("系统定时器时间间隔秒数；0=禁用，自动离站、防呆失效", &O::Timer, 0, kMax),
    };
    return entries;
}

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

constexpr std::size_t kMaxHotKeyText = 50;

}  // namespace

// Leaves the tree empty: the rows come with the first DoDataExchange and the values from
// LoadFromOptions.
COptAdvPage::COptAdvPage(QWidget* parent) : CMyPropertyPage(parent), m_v(g_options) {
    setWindowTitle(U("扩展选项"));
    auto* layout = new QVBoxLayout(this);
    m_tree = new CTreeOptionsCtrl(this);
    SetControlId(m_tree, kTreeId);
    layout->addWidget(m_tree);
    connect(m_tree, &CTreeOptionsCtrl::optionChanged, this, &COptAdvPage::OnTreeOptionChanged);
}

// The order matters. The page's copy is loaded first, the exchange then builds and fills the tree
// from it, and translation comes last because it walks the finished rows.
bool COptAdvPage::OnInitDialog() {
    LoadFromOptions();
    UpdateData(false);
    CMyPropertyPage::OnInitDialog();
    TranslateTree();
    return true;
}

void COptAdvPage::TranslateTree() {
    // The tree's lines have no control of their own: a pack keys them by their place in the
    // tree, top to bottom, numbered from kFirstTreeTextId.
    int id = kFirstTreeTextId;
    // Radio choices take a number too, End entries do not. The first group is 61001 and its first
    // option 61002; the bold weight row is 61010, its ten choices are 61011 to 61020, and the next
    // row is 61021. A row without a text in the pack keeps its built-in one.
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it, ++id) {
        const std::string text = PackControlText(kDialogId, id);
        if (!text.empty()) (*it)->setText(0, GbkToQString(text));
    }
}

// Copies everything, then replaces what the tree shows in another form: list positions for the
// radio groups, shortened paths and a checked port.
void COptAdvPage::LoadFromOptions() {
    const VexalOptions& o = g_options;
    m_v = o;
    m_boldItem = BoldWeightItem(o.BoldWeight);
    m_gbCharSetItem = CharSetItem(o.gbCharSet);
    m_big5CharSetItem = CharSetItem(o.big5CharSet);
    m_askDlgItem = AskDlgItem(o.AskDlg);
    m_caretStyle = CaretStyleOf(o.CARET_H, o.CARET_W, o.CaretCenter);
    m_v.KeyTableFile = MakeRelativePath(o.KeyTableFile);
    m_v.ScriptDir = MakeRelativePath(o.ScriptDir);
    m_v.MailWaveFile = MakeRelativePath(o.MailWaveFile);
    m_v.ControlPort = CheckedControlPort(o.ControlPort);
    // The list has two choices, so every non-zero value, 5 for example, selects the second.
    m_bossKeyStyle = o.BossKeyStyle != 0 ? 1 : 0;
    m_simpleReport = g_simpleCloseReport;
    // Taken after the adjustments above, so that a shortened path or a corrected port does not
    // look like an edit when StoreToOptions compares the two copies.
    m_loaded = m_v;
}

void COptAdvPage::StoreToOptions() const {
    VexalOptions& o = g_options;
    // A few options are on a classic page too; one left alone here keeps that page's change.
    for (const Entry& e : Entries()) {
        // The comparison is with the loaded copy, not with g_options. Say Alpha was loaded as 200
        // and the display page has since stored 120: here 200 equals 200 and the 120 stays.
        // Compared with g_options, 200 would differ from 120 and overwrite it.
        if (e.boolMember && m_v.*e.boolMember != m_loaded.*e.boolMember)
            o.*e.boolMember = m_v.*e.boolMember;
        if (e.intMember && m_v.*e.intMember != m_loaded.*e.intMember)
            o.*e.intMember = m_v.*e.intMember;
        if (e.textMember && m_v.*e.textMember != m_loaded.*e.textMember)
            o.*e.textMember = m_v.*e.textMember;
    }
    // The radio groups are bound to page members, which the loop above does not see, so their
    // positions are turned back into option values here, changed or not.
    o.BoldWeight = BoldWeightFromItem(m_boldItem);
    o.gbCharSet = CharSetFromItem(m_gbCharSetItem);
    o.big5CharSet = CharSetFromItem(m_big5CharSetItem);
    o.AskDlg = AskDlgFromItem(m_askDlgItem);
    // These lines have to follow the loop, which may just have copied the text as typed into the
    // same members; the converted or cut form must be the last one written.
    o.KeyTableFile = StoredKeyTableFile(m_v.KeyTableFile);
    o.ScriptDir = StoredScriptDir(m_v.ScriptDir);
    o.MailWaveFile = StoredMailWaveFile(m_v.MailWaveFile);
    o.Hotkey = CutGbk(m_v.Hotkey, kMaxHotKeyText);
    o.BossKeyStyle = m_bossKeyStyle != 0 ? 1 : 0;
    g_simpleCloseReport = m_simpleReport;
}

// Runs once per page, on the first exchange. It keeps a stack of open groups whose bottom entry,
// null, stands for the top level, and hangs each new row under the group on top.
void COptAdvPage::BuildTree() {
    const QIcon groupIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    std::vector<QTreeWidgetItem*> parents{nullptr};
    m_items.clear();
    for (const Entry& e : Entries()) {
        QTreeWidgetItem* parent = parents.back();
        QTreeWidgetItem* item = nullptr;
        switch (e.kind) {
        case E::Group:
            item = m_tree->AddGroupItem(U(e.text), groupIcon, parent);
            parents.push_back(item);
            break;
        // Each End must match a Group. One too many would pop the null at the bottom and leave no
        // parent to read for the next entry.
        case E::End: parents.pop_back(); break;
        case E::Check: item = m_tree->AddCheckItem(U(e.text), parent, false); break;
        case E::Radio:
            item = m_tree->AddGroupItem(U(e.text), groupIcon, parent);
            // The choices hang under the radio row but are not entries, so the row is not pushed
            // as a parent and the choices get no place in m_items.
            for (const char* choice : e.choices) m_tree->AddRadioItem(U(choice), item, false);
            break;
        case E::Number: item = m_tree->AddEditItem(U(e.text), parent, true); break;
        case E::Text: item = m_tree->AddEditItem(U(e.text), parent, false); break;
        }
        // End adds a null pointer on purpose: it keeps m_items[n] in line with Entries()[n].
        m_items.push_back(item);
    }
    m_tree->expandAll();
    m_built = true;
}

// Gives the first match, so a text used for lookup must occur once in the table. The result is
// null for an unknown text, for a radio choice, and for every text before the tree is built. The
// argument itself must not be null.
QTreeWidgetItem* COptAdvPage::FindItem(const char* utf8Text) const {
    // By the built-in text, which a language pack may have replaced on the screen.
    const std::vector<Entry>& entries = Entries();
    for (std::size_t n = 0; n < entries.size() && n < m_items.size(); ++n)
        if (entries[n].kind != E::End && std::string_view(entries[n].text) == utf8Text)
            return m_items[n];
    return nullptr;
}

// With save set, values go from the tree into the page; otherwise the other way. Saving stops at
// the first bad number, by which time the rows above it are already in m_v, while g_options is
// still untouched.
bool COptAdvPage::DoDataExchange(bool save) {
    CMyPropertyPage::DoDataExchange(save);
    if (!m_built) BuildTree();
    const QSignalBlocker quiet(m_tree);  // filling the tree is not a change of the user's
    const std::vector<Entry>& entries = Entries();
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const Entry& e = entries[n];
        QTreeWidgetItem* item = m_items[n];
        switch (e.kind) {
        case E::Group:
        case E::End: break;
        case E::Check: {
            // One reference covers both kinds of check box, those bound to an option and those
            // bound to a page member.
            bool& value = e.boolMember ? m_v.*e.boolMember : this->*e.pageBool;
            if (save)
                value = m_tree->GetCheckBox(item);
            else
                m_tree->SetCheckBox(item, value);
            break;
        }
        case E::Radio:
            if (save)
                this->*e.radioMember = m_tree->GetRadioIndex(item);
            else
                m_tree->SetRadioButtonByIndex(item, this->*e.radioMember);
            break;
        case E::Number: {
            if (!save) {
                m_tree->SetEditText(item, QString::number(m_v.*e.intMember));
                break;
            }
            bool ok = false;
            // Parsed as 64 bits so that the range test sees the number typed: 3000000000 is read
            // in full and then refused, since the highest limit is 2147483647. Empty text or
            // letters fail through ok.
            const qlonglong typed = m_tree->GetEditText(item).trimmed().toLongLong(&ok);
            if (!ok || typed < e.low || typed > e.high) {
                // Brings the offending row into view before the message, as it may be scrolled far
                // out of sight.
                m_tree->setCurrentItem(item);
                m_tree->scrollToItem(item);
                ShowPageMessage(
                    this,
                    QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(e.low).arg(e.high));
                return false;
            }
            // The cast loses nothing, because the value has just been held against two int limits.
            m_v.*e.intMember = int(typed);
            break;
        }
        case E::Text:
            if (save)
                m_v.*e.textMember = QStringToGbk(m_tree->GetEditText(item));
            else
                m_tree->SetEditText(item, GbkToQString(m_v.*e.textMember));
            break;
        }
    }
    return true;
}

// Takes m_v as it stands, so a saving DoDataExchange must have succeeded before.
void COptAdvPage::OnOK() { StoreToOptions(); }

// Keeps the caret style and the three caret rows in step, in both directions: a chosen style fills
// in height, width and centring, and a change to one of those picks the matching style.
void COptAdvPage::OnTreeOptionChanged(QTreeWidgetItem* item, int) {
    m_modified = true;
    QTreeWidgetItem* style = FindItem(kCaretStyleText);
    QTreeWidgetItem* height = FindItem(kCaretHeightText);
    QTreeWidgetItem* width = FindItem(kCaretWidthText);
    QTreeWidgetItem* centre = FindItem(kCaretCentreText);
    if (!item || !style || !height || !width || !centre) return;
    // Without this block the values set below could come back here as changes and start the
    // opposite update.
    const QSignalBlocker quiet(m_tree);
    // Only the style choices have the style row as parent; the size rows are its siblings and are
    // handled further down.
    if (item->parent() == style) {
        const int chosen = m_tree->GetRadioIndex(style);
        // A choice that has no preset leaves the size rows as they are.
        if (chosen < 0 || chosen >= kCaretPresetCount) return;
        const CaretPreset& preset = kCaretPresets[chosen];
        m_tree->SetEditText(height, QString::number(preset.height));
        m_tree->SetEditText(width, QString::number(preset.width));
        m_tree->SetCheckBox(centre, preset.centred);
        return;
    }
    if (item == height || item == width || item == centre) {
        // Text that is not a number counts as 0 here, which affects just the style shown; the
        // range check waits for DoDataExchange.
        const int h = m_tree->GetEditText(height).trimmed().toInt();
        const int w = m_tree->GetEditText(width).trimmed().toInt();
        m_tree->SetRadioButtonByIndex(style, CaretStyleOf(h, w, m_tree->GetCheckBox(centre)));
    }
}
