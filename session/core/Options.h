// The system options: one program-wide value per key of the main settings file
// "user/Vexal.ini". Each member of g_options bears the name of its key. LoadOptions fills them
// with defaults and range checks; SaveOptions writes them back. Strings are GBK bytes kept byte
// for byte; path options hold absolute paths in memory and are stored relative to the data home
// when they lie inside it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class IniFile;
class QWidget;

struct VexalOptions {
    VexalOptions();  // every option at its default

    // ---- section "Setup" ----
    bool RepeatUserName;
    int RecvBufLen;
    bool IsAutoReply;
    bool MsgRecord;
    bool MsgPlayWave;
    bool MsgPopup;
    bool BeepWhenMsg;
    bool PopupOnMsg;
    std::string MsgWaveFile;
    std::string MailWaveFile;
    bool AutoLockBBS;
    bool MinWhenLeave;
    int AutoProtectTime;
    std::string Hotkey;  // summon hot key text, "Ctrl+Shift+W"
    int ControlPort;
    bool NoFocusNoCursor;
    bool AntiIdle;
    int IdleTime;
    int Timer;
    std::string AntiIdleStr;
    std::string ReplyStr;
    bool UseMouse;
    bool URLNoMouse;
    bool HideMouse;
    bool SiteStatus;
    bool CaptureMouse;
    bool MinToTray;
    int MsgNo;
    bool ChildDefaultMax;
    bool TryFullScreenWhenMax;
    bool AutoSize;
    bool AutoMailBack;
    bool EnablePython;
    bool PythonLog;
    bool PythonStatus;
    bool AnsiLog;
    bool AutoLast;
    bool SiteReport;
    bool MenuFavTop;
    bool ShowUserMenu;
    bool MenuVisible;
    bool AltShowMenu;
    bool CaptionButtons;
    bool ShowCenter;
    bool ForceHiLight;
    bool Readflag;
    int MouseMenu;
    bool ClickUser;
    int TabWidMin;
    bool TabFullName;
    bool TabUserName;
    int KeybarWidth;
    int KeybarHeight;
    bool FullScreenBar;
    bool CursorPos;
    bool SearchBox;
    bool WebLong;
    std::string HomePage;
    bool UseGoogle;
    bool ShowIP;
    bool ShowIPAuto;
    bool AutoFromIP;
    bool BakAutoIP;
    bool FilterQueryIP;
    std::string IPWryDatFile;
    bool ShowPic;
    bool ViewPicWithVBS;
    bool bCtrlViewPic;
    int PicHoverTime;
    int PicLoadTimeOut;
    bool PicDrag;
    bool LoadPicThread;
    std::string PicDlgColor;
    bool GetPicInfo;
    int PicTimeOut;
    bool PicTip;
    bool PicNoBorder;
    bool PicHide;
    bool AutoRetryPic;
    bool EmptyPicCache;
    bool PicDlgInfo;
    bool UrlWithConfirm;
    bool URLStrip;
    std::string UrlProg;
    std::string Plink;
    std::string LoginFlag;
    std::string LoginFlag1;
    bool ViewDrag;
    bool HttpUploadDlg;
    int BlinkTimeOut;
    int CARET_H;
    int CARET_W;
    bool CaretCenter;
    bool CaretBlink;
    std::string FtpProg;
    int DownTool;
    bool AutoURLHeader;
    bool PopEditDlgWhenEdit;
    bool AutoSaveEdit;
    bool EditIME;
    bool IMEChar;
    int gbCharSet;
    int big5CharSet;
    bool PasteConfirm;
    bool AutoCopy;
    bool AnsiCP;
    bool CopyUnicode;
    bool PasteUnicode;
    bool SelectRect;
    bool CopyNoReturn;
    int WrapLen;
    bool CopyRectNoReturn;
    bool UploadAllow;
    std::string KeyTableFile;
    std::string ScriptDir;
    bool NoAskWhenClose;
    bool NoAskClose;
    std::string ArticleSaveExt;
    int DLDlgWidth;
    int DLDlgHeight;
    bool EnableVBS;
    int TermWidth;
    int TermHeight;
    int FixedSysSize;
    int CharScale;
    int CharHWRatio;
    bool TA_CENTER;
    std::string EFont;
    std::string Font;
    bool MONOSPACE;
    bool FixFont;
    int FixFontSize;
    int FontQuality;
    bool BoldFont;
    int BoldWeight;
    bool SelectStay;
    bool SelBackHi;
    bool SelAntiHalf;
    bool EnableM;
    bool AutoUpdate;
    bool CtrlCCopy;
    bool CtrlVPaste;
    bool AllowSameSiteName;
    bool AddrFullName;
    int AskDlg;
    int DownTimeout;
    bool VxtDraw;
    bool AutoSaveConfig;
    int Alpha;
    bool Transparent;
    bool AllowMulti;
    bool NotRegBBSProto;
    bool DownloadWithHTML;
    std::string BarVer;
    // The account SSH BBS sites ("SSHbbs") log in with; a setting rather than built in.
    std::string SSHbbsAccount;
    // The web pages of the help menu (help, tips, questions, home, forum, contact); settings
    // rather than built in, so that no command opens a host that does not exist. An empty
    // address greys its command.
    std::string HelpUrl;
    std::string TipsUrl;
    std::string FaqUrl;
    std::string WebSiteUrl;
    std::string ForumUrl;
    std::string ContactUrl;

    // ---- section "Boss" ----
    bool OldBossKey;
    int BossKeyStyle;
    bool NewBossKey;
    bool BossExec;
    std::string BossHotkey;  // boss hot key text, "Ctrl+Alt+B"
    std::string BossExecFile;

    // ---- section "WordWarp" ----
    bool AutoWarp;
    int WarpNumber;
    bool WarpAutoPara;
    bool WarpPlusSpace;
    bool WarpAlwaysAsk;
};

extern VexalOptions g_options;

// The layout version of the bars written as BarVer.
inline constexpr const char* kBarLayoutVersion = "3.259";

// Pieces above the session core take part in loading and saving through these hooks.
struct OptionHooks {
    // After the hot-key texts were read: parse them, compare with the current keys, update
    // the shared block and broadcast control code 3 as needed.
    std::function<void(const std::string& bossText, const std::string& summonText)> hotKeysLoaded;
    // The hot-key texts to write (from the shared block); unset: the texts in g_options.
    std::function<void(std::string& bossText, std::string& summonText)> hotKeysToSave;
    // The multi-instance switch to write (from the shared block); unset: the one in g_options.
    std::function<void(bool& allowMulti)> allowMultiToSave;
    // The automatic reply in force is set to the loaded ReplyStr.
    std::function<void(const std::string& reply)> replyLoaded;
    // Further sections written by SaveOptions into the same file ("WinState", "User").
    std::function<void(IniFile& file)> saveExtraSections;
    // The wrap settings sheet a paste shows first (true after OK, the options then changed);
    // unset: the paste goes on with the options as they are.
    std::function<bool(QWidget* parent)> askWrapSettings;
};
extern OptionHooks g_optionHooks;

// The main settings file: g_programDir + "user/Vexal.ini".
std::string OptionsFilePath();
// Reads every option from the file (default: the main settings file). A missing, empty,
// damaged or binary file gives the defaults; the file is never written by loading.
void LoadOptions(const std::string& path = {});
// Writes every option back in one atomic rewrite (mode 0600: the file also holds the scrambled
// auto-login password). False when the file could not be written.
bool SaveOptions(const std::string& path = {});

// The first port of the instance control range. The range is that port and the 19 above it, so
// the first port lies in 1025..65516; a value outside is moved to the nearer end. Loading,
// start-up and the options tree all use this one rule.
constexpr int kControlPortMin = 1025;
constexpr int kControlPortMax = 65516;
int CheckedControlPort(int value);

// The anti-idle text holds at most this many characters, whether typed on the option page,
// set by a script or read from the settings file: it goes out on every idle tick and is kept
// on one settings line.
constexpr int kMaxAntiIdleChars = 512;
// gbk cut to kMaxAntiIdleChars characters, never inside a double-byte character.
std::string BoundAntiIdleText(std::string gbk);

// A key of section "Setup" of the settings file `file` as the program reads it: a number or
// switch option of the program gives the value the program takes (its default when the file
// holds none, the default or the nearer bound for a value outside its range, 0 or 1 for a
// switch); any other key its stored number, 1 when absent. Keys match in any letter case.
int SetupIntAsRead(std::string_view key, const std::string& file);

// The short form of the report shown when a host closes the connection; a switch of the
// running program only, never loaded or saved.
extern bool g_simpleCloseReport;

// The built-in automatic-reply text (GBK).
std::string DefaultReplyText();
