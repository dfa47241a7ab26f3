// Character-set conversions between the code pages the program meets.
//
// Text in files and on the wire is GBK (code page 936). Some sites send BIG5 (950) or UTF-8;
// widgets and the clipboard want QString. Code pages go through glibc iconv (936 "CP936",
// 950 "CP950", UTF-8, UTF-16LE); simplified/traditional character mapping goes through OpenCC's
// character tables. Bytes that a code page cannot read or write become "?" the way the desktop
// platform's own converters do, never an error: a garbled host must not stop the terminal.
//
// All functions are safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

class QString;

// ---- code pages ----
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);
std::string Big5ToUtf8(std::string_view big5);
std::string Utf8ToBig5(std::string_view utf8);
// UTF-16LE bytes (no byte-order mark) to and from GBK, for copying and pasting UTF-16 text.
std::string GbkToUtf16Le(std::string_view gbk);
std::string Utf16LeToGbk(std::string_view utf16le);

// A text file the user edits with a desktop editor, as GBK: UTF-8, with or without its
// byte-order mark, is read as UTF-8; anything else is taken to be GBK already.
std::string UserTextFileToGbk(std::string_view bytes);

// The widget/clipboard boundary.
QString GbkToQString(std::string_view gbk);
std::string QStringToGbk(const QString& text);
QString Big5ToQString(std::string_view big5);

// "ANSI" is the code page the program runs in: GBK.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// BIG5 bytes read as code page 950 and written as 936 (no character mapping); the result is
// never longer than the input.
void Big5ToGbCodePage(std::string& text);
// GBK bytes read as 936 and written as 950 (no character mapping); the result is never longer
// than the input (a longer one is cut at the input length).
void GbToBig5CodePage(std::string& text);

// Simplified/traditional mapping of GBK text, character for character; each character keeps
// its byte length (a mapped character that GBK cannot hold in the same width stays as it was).
void ToSimplifiedGb(std::string& text);
void ToTraditionalGb(std::string& text);

// The site conversions, in place.
void Big5ToGb(std::string& text);  // 950 to 936, then to simplified
void GbToBig5(std::string& text);  // to traditional, then 936 to 950

// A site's conversions, the one place that says what each number does.
// Display conversion of received text in place: 1 BIG5 to GB, 2 GB to BIG5, 4 UTF-8 to GB;
// 0 and 3 (BIG5 shown as it is) leave it alone. 1 and 2 keep the length; 4 never grows it.
void ApplyDisplayConversion(std::string& text, int conversion);
// Whether that conversion changes anything (1, 2 and 4).
bool DisplayConversionChangesText(int conversion);
// The display conversion a screen really runs. GB shown as BIG5 takes the simplified to
// traditional mapping first, since most simplified characters have no BIG5 code: without
// OpenCC's tables the text is shown as it came, in GB, rather than as rows of "?".
int DisplayConversionInForce(int conversion);
// Whether the screen of a site with this display conversion holds BIG5 bytes (painted,
// copied and looked up as BIG5) rather than GBK.
bool ScreenHoldsBig5(int conversion);
// Input conversion of GBK text the user produced (keys, input method, paste, auto-login
// replies) into what the site reads: 1 BIG5 to GB, 2 GB to BIG5, 3 GB to UTF-8, else as it is.
std::string ApplyInputConversion(std::string_view gbk, int conversion);

// HZ to GBK: "~{" starts and "~}" ends a GB section in which every byte gets its high bit set;
// the markers are removed, other bytes copied.
void HzDecode(std::string& text);

// Whether OpenCC's tables could be opened (without them the mapping leaves text unchanged);
// when not, why (OpenCC's words) in `why`.
bool ChineseMappingAvailable(std::string* why = nullptr);
// The folder OpenCC's tables are read from (the one the build found, unless set here; empty
// goes back to it); the next mapping opens them anew.
void SetChineseMappingFolder(const std::string& folder);
