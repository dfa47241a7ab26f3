/*
 * Holds the program's options in g_options and carries them to and from an ini file, driven by one
 * table in which each row ties a section and key to a VexalOptions member, a default and a range.
 * The constructor fills in the raw defaults. LoadOptions then reads the rows one by one, applies
 * the rules that go beyond a single row, and hands the finished values to the hooks. SaveOptions
 * goes the other way: it corrects a few values, calls the hooks, and writes the rows over the
 * file's present content. SetupIntAsRead uses the same table to look up one number without
 * touching g_options.
 */
#include "session/core/Options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"

// Holds the defaults until LoadOptions runs. It is constructed before main, which works because
// Table() keeps its rows in a function-local static that is built on the first call.
VexalOptions g_options;
// Callbacks into other parts of the program. Each one is tested before it is called here, so an
// unset hook is simply skipped.
OptionHooks g_optionHooks;
bool g_simpleCloseReport = false;

namespace {

// Selects which member pointer of a row is used and how the value is converted. Read treats the
// three text kinds alike; a Path becomes absolute only through its own ResolvePath call in
// ApplyLoadRules, so a new Path row needs a call there as well.
enum class Kind {
    Bool,
    Int,
    String,
    Path,      // stored relative to the data home, absolute in memory
    PathAsIs,  // stored relative to the data home, used as written (program names on PATH)
};

// What a value outside [lo, hi] becomes: the default, or the nearer bound.
enum class OutOfRange { None, Default, Clamp };

struct OptionDesc {
    const char* section;
    const char* key;
    Kind kind;
    bool VexalOptions::*boolMember = nullptr;
    int VexalOptions::*intMember = nullptr;
    std::string VexalOptions::*textMember = nullptr;
    // Serves Bool rows too, where non-zero means true.
    int defaultInt = 0;
    const char* defaultText = "";  // UTF-8 in the source; the option holds GBK
    // Looked at for Int rows only; with None, lo and hi are ignored.
    OutOfRange check = OutOfRange::None;
    int lo = 0;
    int hi = 0;
};

// Needs no range: Read turns any non-zero number into true.
OptionDesc B(const char* s, const char* k, bool VexalOptions::*m, int def) {
    OptionDesc d{s, k, Kind::Bool};
    d.boolMember = m;
    d.defaultInt = def;
    return d;
}

// Without a check argument any integer is accepted, as for CARET_W, whose default is negative.
OptionDesc I(const char* s, const char* k, int VexalOptions::*m, int def,
             OutOfRange check = OutOfRange::None, int lo = 0, int hi = 0) {
    OptionDesc d{s, k, Kind::Int};
    d.intMember = m;
    d.defaultInt = def;
    d.check = check;
    d.lo = lo;
    d.hi = hi;
    return d;
}

// `kind` must be one of the text kinds, because textMember is the only pointer set here.
OptionDesc T(const char* s, const char* k, std::string VexalOptions::*m, const char* def,
             Kind kind = Kind::String) {
    OptionDesc d{s, k, kind};
    d.textMember = m;
    d.defaultText = def;
    return d;
}

constexpr const char* kSetup = "Setup";
constexpr const char* kBoss = "Boss";
constexpr const char* kWarp = "WordWarp";
constexpr auto kDef = OutOfRange::Default;

using O = VexalOptions;

// Every option: its section, key, type, default and check. The checks beyond the documented
// ones (receive buffer, timer periods, font sizes, opacity, indices into fixed lists) correct
// values that would stall or break the program, the same way the documented checks do.
const std::vector<OptionDesc>& Table() {
    // Rows are read and written in this order, but no row may rely on another; dependencies
    // between options belong in ApplyLoadRules, which runs after the last row. A default must lie
    // within its own lo..hi, since SetDefault and Checked both hand it out untested.
    static const std::vector<OptionDesc> table = {
        B(kSetup, "RepeatUserName", &O::RepeatUserName, 1),
        I(kSetup, "RecvBufLen", &O::RecvBufLen, 40961, kDef, 1024, 16 * 1024 * 1024),
        B(kSetup, "IsAutoReply", &O::IsAutoReply, 1),
        B(kSetup, "MsgRecord", &O::MsgRecord, 0),
        B(kSetup, "MsgPlayWave", &O::MsgPlayWave, 1),
        B(kSetup, "MsgPopup", &O::MsgPopup, 1),
        B(kSetup, "BeepWhenMsg", &O::BeepWhenMsg, 1),
        B(kSetup, "PopupOnMsg", &O::PopupOnMsg, 1),
        T(kSetup, "MsgWaveFile", &O::MsgWaveFile, "", Kind::Path),
        T(kSetup, "MailWaveFile", &O::MailWaveFile, "", Kind::Path),
        B(kSetup, "AutoLockBBS", &O::AutoLockBBS, 0),
        B(kSetup, "MinWhenLeave", &O::MinWhenLeave, 1),
        I(kSetup, "AutoProtectTime", &O::AutoProtectTime, 1800, kDef, 0, 0x7FFFFFFF),
        T(kSetup, "Hotkey", &O::Hotkey, "Ctrl+Shift+W"),
        I(kSetup, "ControlPort", &O::ControlPort, 47503, OutOfRange::Clamp, kControlPortMin,
          kControlPortMax),
        B(kSetup, "NoFocusNoCursor", &O::NoFocusNoCursor, 1),
        B(kSetup, "AntiIdle", &O::AntiIdle, 1),
        I(kSetup, "IdleTime", &O::IdleTime, 120, kDef, 1, 0x7FFFFFFF),
        I(kSetup, "Timer", &O::Timer, 1, kDef, 0, 0x7FFFFFFF),
        T(kSetup, "AntiIdleStr", &O::AntiIdleStr, "^@"),
        T(kSetup, "ReplyStr", &O::ReplyStr, ""),
        B(kSetup, "UseMouse", &O::UseMouse, 1),
        B(kSetup, "URLNoMouse", &O::URLNoMouse, 0),
        B(kSetup, "HideMouse", &O::HideMouse, 1),
        B(kSetup, "SiteStatus", &O::SiteStatus, 1),
        B(kSetup, "CaptureMouse", &O::CaptureMouse, 1),
        B(kSetup, "MinToTray", &O::MinToTray, 1),
        I(kSetup, "MsgNo", &O::MsgNo, 100),
        B(kSetup, "ChildDefaultMax", &O::ChildDefaultMax, 1),
        B(kSetup, "TryFullScreenWhenMax", &O::TryFullScreenWhenMax, 0),
        B(kSetup, "AutoSize", &O::AutoSize, 0),
        B(kSetup, "AutoMailBack", &O::AutoMailBack, 1),
        B(kSetup, "EnablePython", &O::EnablePython, 1),
        B(kSetup, "PythonLog", &O::PythonLog, 0),
        B(kSetup, "PythonStatus", &O::PythonStatus, 0),
        B(kSetup, "AnsiLog", &O::AnsiLog, 0),
        B(kSetup, "AutoLast", &O::AutoLast, 1),
        B(kSetup, "SiteReport", &O::SiteReport, 1),
        B(kSetup, "MenuFavTop", &O::MenuFavTop, 1),
        B(kSetup, "ShowUserMenu", &O::ShowUserMenu, 1),
        B(kSetup, "MenuVisible", &O::MenuVisible, 1),
        B(kSetup, "AltShowMenu", &O::AltShowMenu, 0),
        B(kSetup, "CaptionButtons", &O::CaptionButtons, 1),
        B(kSetup, "ShowCenter", &O::ShowCenter, 1),
        B(kSetup, "ForceHiLight", &O::ForceHiLight, 0),
        B(kSetup, "Readflag", &O::Readflag, 1),
        I(kSetup, "MouseMenu", &O::MouseMenu, 0, kDef, 0, 4),
        B(kSetup, "ClickUser", &O::ClickUser, 1),
        I(kSetup, "TabWidMin", &O::TabWidMin, 100, kDef, 0, 0x7FFFFFFF),
        B(kSetup, "TabFullName", &O::TabFullName, 1),
        B(kSetup, "TabUserName", &O::TabUserName, 1),
        I(kSetup, "KeybarWidth", &O::KeybarWidth, 45, kDef, 1, 0x7FFFFFFF),
        I(kSetup, "KeybarHeight", &O::KeybarHeight, 24, kDef, 1, 0x7FFFFFFF),
        B(kSetup, "FullScreenBar", &O::FullScreenBar, 0),
        B(kSetup, "CursorPos", &O::CursorPos, 1),
        B(kSetup, "SearchBox", &O::SearchBox, 1),
        B(kSetup, "WebLong", &O::WebLong, 1),
        T(kSetup, "HomePage", &O::HomePage, "https://www.example.com/"),
        B(kSetup, "UseGoogle", &O::UseGoogle, 1),
        B(kSetup, "ShowIP", &O::ShowIP, 1),
        B(kSetup, "ShowIPAuto", &O::ShowIPAuto, 0),
        B(kSetup, "AutoFromIP", &O::AutoFromIP, 0),
        B(kSetup, "BakAutoIP", &O::BakAutoIP, 1),
        B(kSetup, "FilterQueryIP", &O::FilterQueryIP, 1),
        T(kSetup, "IPWryDatFile", &O::IPWryDatFile, "CoralWry.dat", Kind::Path),
        B(kSetup, "ShowPic", &O::ShowPic, 1),
        B(kSetup, "ViewPicWithVBS", &O::ViewPicWithVBS, 0),
        B(kSetup, "bCtrlViewPic", &O::bCtrlViewPic, 0),
        I(kSetup, "PicHoverTime", &O::PicHoverTime, 500, kDef, 0, 0x7FFFFFFF),
        I(kSetup, "PicLoadTimeOut", &O::PicLoadTimeOut, 3000, kDef, 0, 0x7FFFFFFF),
        B(kSetup, "PicDrag", &O::PicDrag, 1),
        B(kSetup, "LoadPicThread", &O::LoadPicThread, 0),
        T(kSetup, "PicDlgColor", &O::PicDlgColor, "0"),
        B(kSetup, "GetPicInfo", &O::GetPicInfo, 1),
        I(kSetup, "PicTimeOut", &O::PicTimeOut, 5, kDef, 1, 0x7FFFFFFF),
        B(kSetup, "PicTip", &O::PicTip, 1),
        B(kSetup, "PicNoBorder", &O::PicNoBorder, 0),
        B(kSetup, "PicHide", &O::PicHide, 1),
        B(kSetup, "AutoRetryPic", &O::AutoRetryPic, 1),
        B(kSetup, "EmptyPicCache", &O::EmptyPicCache, 1),
        B(kSetup, "PicDlgInfo", &O::PicDlgInfo, 0),
        B(kSetup, "UrlWithConfirm", &O::UrlWithConfirm, 0),
        B(kSetup, "URLStrip", &O::URLStrip, 1),
        T(kSetup, "UrlProg", &O::UrlProg, "", Kind::PathAsIs),
        T(kSetup, "Plink", &O::Plink, "plink", Kind::PathAsIs),
        T(kSetup, "LoginFlag", &O::LoginFlag, "上次连线时间"),
        T(kSetup, "LoginFlag1", &O::LoginFlag1, "Last login:"),
        B(kSetup, "ViewDrag", &O::ViewDrag, 1),
        B(kSetup, "HttpUploadDlg", &O::HttpUploadDlg, 1),
        I(kSetup, "BlinkTimeOut", &O::BlinkTimeOut, 600, kDef, 50, 0x7FFFFFFF),
        I(kSetup, "CARET_H", &O::CARET_H, 2),
        I(kSetup, "CARET_W", &O::CARET_W, -5),
        B(kSetup, "CaretCenter", &O::CaretCenter, 0),
        B(kSetup, "CaretBlink", &O::CaretBlink, 1),
        T(kSetup, "FtpProg", &O::FtpProg, "", Kind::PathAsIs),
        I(kSetup, "DownTool", &O::DownTool, 0, kDef, 0, 9),
        B(kSetup, "AutoURLHeader", &O::AutoURLHeader, 1),
        B(kSetup, "PopEditDlgWhenEdit", &O::PopEditDlgWhenEdit, 1),
        B(kSetup, "AutoSaveEdit", &O::AutoSaveEdit, 1),
        B(kSetup, "EditIME", &O::EditIME, 0),
        B(kSetup, "IMEChar", &O::IMEChar, 0),
        I(kSetup, "gbCharSet", &O::gbCharSet, 134, kDef, 0, 255),
        I(kSetup, "big5CharSet", &O::big5CharSet, 136, kDef, 0, 255),
        B(kSetup, "PasteConfirm", &O::PasteConfirm, 1),
        B(kSetup, "AutoCopy", &O::AutoCopy, 0),
        B(kSetup, "AnsiCP", &O::AnsiCP, 0),
        B(kSetup, "CopyUnicode", &O::CopyUnicode, 0),
        B(kSetup, "PasteUnicode", &O::PasteUnicode, 0),
        B(kSetup, "SelectRect", &O::SelectRect, 0),
        B(kSetup, "CopyNoReturn", &O::CopyNoReturn, 0),
        I(kSetup, "WrapLen", &O::WrapLen, 0, kDef, 0, 0x7FFFFFFF),
        B(kSetup, "CopyRectNoReturn", &O::CopyRectNoReturn, 0),
        B(kSetup, "UploadAllow", &O::UploadAllow, 1),
        T(kSetup, "KeyTableFile", &O::KeyTableFile, "user/mycmds.txt", Kind::Path),
        T(kSetup, "ScriptDir", &O::ScriptDir, "script", Kind::Path),
        B(kSetup, "NoAskWhenClose", &O::NoAskWhenClose, 1),
        B(kSetup, "NoAskClose", &O::NoAskClose, 0),
        T(kSetup, "ArticleSaveExt", &O::ArticleSaveExt, "txt"),
        I(kSetup, "DLDlgWidth", &O::DLDlgWidth, 0, kDef, 0, 0x7FFFFFFF),
        I(kSetup, "DLDlgHeight", &O::DLDlgHeight, 0, kDef, 0, 0x7FFFFFFF),
        B(kSetup, "EnableVBS", &O::EnableVBS, 1),
        I(kSetup, "TermWidth", &O::TermWidth, 80, kDef, 40, 256),
        I(kSetup, "TermHeight", &O::TermHeight, 24, kDef, 12, 48),
        I(kSetup, "FixedSysSize", &O::FixedSysSize, 16, kDef, 4, 200),
        I(kSetup, "CharScale", &O::CharScale, 10, kDef, 1, 100),
        I(kSetup, "CharHWRatio", &O::CharHWRatio, 2, kDef, 0, 10),
        B(kSetup, "TA_CENTER", &O::TA_CENTER, 0),
        T(kSetup, "EFont", &O::EFont, ""),
        T(kSetup, "Font", &O::Font, ""),
        B(kSetup, "MONOSPACE", &O::MONOSPACE, 0),
        B(kSetup, "FixFont", &O::FixFont, 0),
        I(kSetup, "FixFontSize", &O::FixFontSize, 16, kDef, 4, 200),
        I(kSetup, "FontQuality", &O::FontQuality, 5, kDef, 0, 6),
        B(kSetup, "BoldFont", &O::BoldFont, 0),
        I(kSetup, "BoldWeight", &O::BoldWeight, 700, kDef, 1, 1000),
        B(kSetup, "SelectStay", &O::SelectStay, 0),
        B(kSetup, "SelBackHi", &O::SelBackHi, 0),
        B(kSetup, "SelAntiHalf", &O::SelAntiHalf, 1),
        B(kSetup, "EnableM", &O::EnableM, 1),
        B(kSetup, "AutoUpdate", &O::AutoUpdate, 1),
        B(kSetup, "CtrlCCopy", &O::CtrlCCopy, 0),
        B(kSetup, "CtrlVPaste", &O::CtrlVPaste, 1),
        B(kSetup, "AllowSameSiteName", &O::AllowSameSiteName, 0),
        B(kSetup, "AddrFullName", &O::AddrFullName, 1),
        I(kSetup, "AskDlg", &O::AskDlg, 3, kDef, -1, 3),
        I(kSetup, "DownTimeout", &O::DownTimeout, 100, kDef, 10, 0x7FFFFFFF),
        B(kSetup, "VxtDraw", &O::VxtDraw, 0),
        B(kSetup, "AutoSaveConfig", &O::AutoSaveConfig, 1),
        I(kSetup, "Alpha", &O::Alpha, 255, kDef, 16, 255),
        B(kSetup, "Transparent", &O::Transparent, 0),
        B(kSetup, "AllowMulti", &O::AllowMulti, 0),
        B(kSetup, "NotRegBBSProto", &O::NotRegBBSProto, 0),
        B(kSetup, "DownloadWithHTML", &O::DownloadWithHTML, 0),
        T(kSetup, "BarVer", &O::BarVer, kBarLayoutVersion),
        T(kSetup, "SSHbbsAccount", &O::SSHbbsAccount, "bbs"),
        T(kSetup, "HelpUrl", &O::HelpUrl, ""),
        T(kSetup, "TipsUrl", &O::TipsUrl, ""),
        T(kSetup, "FaqUrl", &O::FaqUrl, ""),
        T(kSetup, "WebSiteUrl", &O::WebSiteUrl, ""),
        T(kSetup, "ForumUrl", &O::ForumUrl, ""),
        T(kSetup, "ContactUrl", &O::ContactUrl, ""),

        B(kBoss, "OldBossKey", &O::OldBossKey, 0),
        I(kBoss, "BossKeyStyle", &O::BossKeyStyle, 0),
        B(kBoss, "NewBossKey", &O::NewBossKey, 0),
        B(kBoss, "BossExec", &O::BossExec, 0),
        T(kBoss, "BossHotkey", &O::BossHotkey, "Ctrl+Alt+B"),
        T(kBoss, "BossExecFile", &O::BossExecFile, "", Kind::PathAsIs),

        B(kWarp, "AutoWarp", &O::AutoWarp, 1),
        I(kWarp, "WarpNumber", &O::WarpNumber, 76, OutOfRange::Clamp, 10, 255),
        B(kWarp, "WarpAutoPara", &O::WarpAutoPara, 1),
        B(kWarp, "WarpPlusSpace", &O::WarpPlusSpace, 1),
        B(kWarp, "WarpAlwaysAsk", &O::WarpAlwaysAsk, 1),
    };
    return table;
}

// Both bounds are inclusive. A stored TermWidth of 300 lies outside 40..256 and gives its default
// 80, while a WarpNumber of 300 is clamped to 255 and one of 5 to 10.
int Checked(const OptionDesc& d, int v) {
    if (d.check == OutOfRange::None || (v >= d.lo && v <= d.hi)) return v;
    if (d.check == OutOfRange::Default) return d.defaultInt;
    // Only Clamp rows with a value outside the range get this far, so a value not below lo must be
    // above hi.
    return v < d.lo ? d.lo : d.hi;
}

// Sets the bare table value: paths are still relative and ReplyStr is still empty until
// ApplyLoadRules has run.
void SetDefault(VexalOptions& o, const OptionDesc& d) {
    switch (d.kind) {
    case Kind::Bool: o.*d.boolMember = d.defaultInt != 0; break;
    case Kind::Int: o.*d.intMember = d.defaultInt; break;
    default: o.*d.textMember = Utf8ToGbk(d.defaultText); break;
    }
}

// The row's default is passed as the fallback for a missing key, so a load resets options the file
// does not mention instead of keeping their earlier values.
void Read(VexalOptions& o, const OptionDesc& d, const IniFile& file) {
    switch (d.kind) {
    // A stored 2 or -1 counts as true and is written back as 1.
    case Kind::Bool: o.*d.boolMember = file.GetInt(d.section, d.key, d.defaultInt) != 0; break;
    case Kind::Int: o.*d.intMember = Checked(d, file.GetInt(d.section, d.key, d.defaultInt)); break;
    // The default is converted first, so that the option holds GBK whichever source it comes from.
    default: o.*d.textMember = file.GetString(d.section, d.key, Utf8ToGbk(d.defaultText)); break;
    }
}

void Write(const VexalOptions& o, const OptionDesc& d, IniFile& file) {
    switch (d.kind) {
    case Kind::Bool: file.SetInt(d.section, d.key, o.*d.boolMember ? 1 : 0); break;
    // Written unchecked: an out-of-range number set at run time reaches the file and is corrected
    // by the next Read. SaveOptions corrects the terminal size beforehand.
    case Kind::Int: file.SetInt(d.section, d.key, o.*d.intMember); break;
    case Kind::String: file.SetString(d.section, d.key, o.*d.textMember); break;
    // Both path kinds end up here, so a new text kind that is not a path needs a case of its own.
    default: file.SetString(d.section, d.key, MakeRelativePath(o.*d.textMember)); break;
    }
}

// stat follows symbolic links, so a link to a regular file counts. A directory, or a path that
// cannot be examined, gives false.
bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty value gives the default, which is then made absolute like any stored value.
void ResolvePath(std::string& value, const std::string& emptyDefault) {
    if (value.empty()) value = emptyDefault;
    MakeAbsolutePath(value);
}

// Rules that need finished values or more than one option. The results stay in the options and are
// saved like any others.
void ApplyLoadRules(VexalOptions& o) {
    // The table's default for this text is empty, so a missing key and a blank one both end up
    // with the built-in reply.
    if (o.ReplyStr.empty()) o.ReplyStr = DefaultReplyText();
    ResolvePath(o.MsgWaveFile, "CONTACT.WAV");
    // The exact text "0" is kept as it is; it has to be tested before the call, which would handle
    // it as a relative file name.
    if (o.MailWaveFile != "0") ResolvePath(o.MailWaveFile, "CONTACT.WAV");
    ResolvePath(o.IPWryDatFile, "CoralWry.dat");
    // Must follow the ResolvePath above: stat on a relative name would look in the current working
    // directory. Without the data file both address displays are switched off.
    if (!FileExists(o.IPWryDatFile)) o.ShowIP = o.ShowIPAuto = false;
    // The two Windows FTP clients looked for at fixed places do not exist here: without a
    // configured program, ftp links go to the desktop's handler.
    if (o.FtpProg.empty()) o.FtpProg = std::string(1, '0');
    ResolvePath(o.KeyTableFile, "user/mycmds.txt");
    // Strips every trailing separator of either style, so "script//" becomes "script". A lone "/"
    // is stripped to nothing and then takes the default below. The empty test comes first because
    // back() on an empty string is undefined.
    while (!o.ScriptDir.empty() && (o.ScriptDir.back() == '\\' || o.ScriptDir.back() == '/'))
        o.ScriptDir.pop_back();
    ResolvePath(o.ScriptDir, "script");
}

}  // namespace

// Every new object starts from the table's defaults, not only g_options.
VexalOptions::VexalOptions() {
    for (const OptionDesc& d : Table()) SetDefault(*this, d);
}

// The same clamp as the ControlPort row, for a value that does not come through the table; both
// limits are themselves allowed.
int CheckedControlPort(int value) {
    return value < kControlPortMin   ? kControlPortMin
           : value > kControlPortMax ? kControlPortMax
                                     : value;
}

// Returned in GBK, the encoding the text options hold, so it can be assigned to ReplyStr directly.
std::string DefaultReplyText() {
    return Utf8ToGbk("[Vexal自动回复] 我现在有事离开，请过一会儿再与我联系");
}

// Reads one number from the file with the default and check LoadOptions would use. "termwidth"
// stored as 300 gives 80, and "IsAutoReply" stored as 5 gives 1.
int SetupIntAsRead(std::string_view key, const std::string& file) {
    const auto sameKey = [key](const OptionDesc& d) {
        // The lengths must be equal before the loop, which indexes both strings by the same count.
        // Rows of the other sections never match.
        if (std::string_view(d.section) != kSetup || std::strlen(d.key) != key.size()) return false;
        // The casts matter: tolower is undefined for a negative char other than EOF.
        for (std::size_t i = 0; i < key.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(d.key[i])) !=
                std::tolower(static_cast<unsigned char>(key[i])))
                return false;
        // A text row of that name does not count as found, so its key is handled like an unknown
        // one.
        return d.kind == Kind::Bool || d.kind == Kind::Int;
    };
    const std::vector<OptionDesc>& table = Table();
    const auto found = std::find_if(table.begin(), table.end(), sameKey);
    // A key without a numeric row has no default or range to apply: it falls back to 1 and is
    // returned unchecked.
    if (found == table.end()) return GetPrivateProfileInt(kSetup, key, 1, file);
    const int stored = GetPrivateProfileInt(kSetup, key, found->defaultInt, file);
    return found->kind == Kind::Bool ? (stored != 0 ? 1 : 0) : Checked(*found, stored);
}

// The name is appended without a separator, so g_programDir has to end in one. The directory is
// set up on first need, which lets this run before any other start-up code has done so.
std::string OptionsFilePath() {
    if (g_programDir.empty()) InitProgramPaths();
    return g_programDir + "user/Vexal.ini";
}

// Limits the text to kMaxAntiIdleChars characters, not bytes, without cutting a double-byte
// character in half. Shorter text comes back unchanged.
std::string BoundAntiIdleText(std::string gbk) {
    std::size_t at = 0;
    for (int chars = 0; at < gbk.size() && chars < kMaxAntiIdleChars; ++chars) {
        const auto lead = static_cast<unsigned char>(gbk[at]);
        // A lead byte in 0x81..0xFE takes the following byte with it. For "a", C4 E3, "b" the
        // position goes 0, 1, 3, 4, which is three characters. A lead byte at the very end
        // advances by one only, so `at` never passes the size and the resize below can only
        // shorten.
        at += lead >= 0x81 && lead <= 0xFE && at + 1 < gbk.size() ? 2 : 1;
    }
    gbk.resize(at);
    return gbk;
}

// An empty path means the usual options file. The order matters: rows first, then the rules across
// options, then the hooks, which therefore see final values.
void LoadOptions(const std::string& path) {
    const std::string file = path.empty() ? OptionsFilePath() : path;
    // Whoever writes the file next (the window state, the user section) keeps it private.
    SetIniFileMode(file, 0600);
    IniFile ini(file);
    ini.Load();
    for (const OptionDesc& d : Table()) Read(g_options, d, ini);
    ApplyLoadRules(g_options);
    // Moving the option into the by-value parameter and assigning the result back is well defined,
    // as the call is complete before the assignment starts.
    g_options.AntiIdleStr = BoundAntiIdleText(std::move(g_options.AntiIdleStr));
    if (g_optionHooks.hotKeysLoaded)
        g_optionHooks.hotKeysLoaded(g_options.BossHotkey, g_options.Hotkey);
    if (g_optionHooks.replyLoaded) g_optionHooks.replyLoaded(g_options.ReplyStr);
}

// Works on g_options itself, so the corrections below also hold for the running program. Returns
// the result of the final Save.
bool SaveOptions(const std::string& path) {
    const std::string file = path.empty() ? OptionsFilePath() : path;
    VexalOptions& o = g_options;
    // Repeats the bounds and defaults of the TermWidth and TermHeight rows; change both places
    // together.
    if (o.TermWidth < 40 || o.TermWidth > 256) o.TermWidth = 80;
    if (o.TermHeight < 12 || o.TermHeight > 48) o.TermHeight = 24;
    // The file gets the current layout version, whatever version was loaded.
    o.BarVer = kBarLayoutVersion;
    // These hooks run before the rows are written, so what they leave in the options is what gets
    // stored.
    if (g_optionHooks.hotKeysToSave) g_optionHooks.hotKeysToSave(o.BossHotkey, o.Hotkey);
    if (g_optionHooks.allowMultiToSave) g_optionHooks.allowMultiToSave(o.AllowMulti);

    IniFile ini(file);
    // The present content is loaded first because the file also holds entries that no row covers;
    // writing from an empty IniFile would drop them.
    ini.Load();
    for (const OptionDesc& d : Table()) {
        // Comparing member pointers picks out the row without comparing key names. With an empty
        // reply the stored text is left alone instead of being overwritten by a blank.
        if (d.textMember == &VexalOptions::ReplyStr && o.ReplyStr.empty()) continue;
        Write(o, d, ini);
    }
    // Comes after the rows, so a hook that sets the same key has the last word over them.
    if (g_optionHooks.saveExtraSections) g_optionHooks.saveExtraSections(ini);
    // Held writes are merged only when the target is the profile file itself, not when saving to
    // some other path, and they must be in before Save. The paths are compared as plain text.
    if (file == ProfilePath()) TakeHeldProfileWrites(ini);
    // The file also holds the scrambled auto-login password of the program user.
    ini.SetFileMode(0600);
    return ini.Save();
}
