// Small program-wide functions on GBK text: the escaped form of user texts, stripping escape
// sequences from screen text, case-insensitive search, trimming, field and address splitting,
// key combinations, interface strings, the password scrambler, Base64 and the font-face check.
//
// Text is GBK bytes in std::string / std::string_view; results that may hold NUL bytes are
// counted strings and must be sent with their length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QString;

// ---- user texts ----
// Turns a stored user text into the bytes sent to a host: backslash escapes (\n \r \t \e \a
// \b \\ \" \' \? \% \^), caret control codes (^@ .. ^_, ^a .. ^z), unescaped double quotes
// dropped. Reads up to the first NUL of the input; "^@" yields a NUL inside the result.
std::string UnescapeUserText(std::string_view text);
std::string UnescapeUserString(const std::string& text);

// The text made printable for the status bar: CR "\r", LF "\n", ESC "\x1b", space "_",
// Ctrl-L "^L".
std::string EscapeControlText(std::string_view text);

// ---- screen text ----
// Removes escape sequences (ESC up to the first byte of "ABCDGHIJKLMPRUfghjklmnprsuy@"; a
// cursor-forward ESC [ n C becomes n spaces), then trims spaces and tabs from the end of every
// line and joins the lines with CR LF. The result may be longer than the input.
std::string StripAnsi(std::string_view text);
void StripAnsiInPlace(std::string& text);

// ---- search, compare, trim ----
// 1-based position of needle in haystack, ASCII case ignored, GBK pairs compared whole and
// matches only at character starts; 0 when none, or when the needle is empty or longer.
std::size_t FindNoCase(std::string_view needle, std::string_view haystack);
// 0 when text begins with prefix (ASCII case ignored), else the comparison's sign.
int StartsWithNoCase(std::string_view text, std::string_view prefix);
// Removes trailing spaces, tabs, CR and LF; returns the new length.
std::size_t TrimRightInPlace(std::string& text);
std::size_t TrimRightInPlace(char* buffer);
// 0: single-byte or outside the text; 1: lead byte of a GBK pair; 2: trail byte.
int DbcsPartAt(std::size_t position, std::string_view text);
// Lines of text: one per line break (CR, LF, CR LF) plus one for the end; a break at the very
// first byte counts only with countEmpty; stops at maxLines; 0 for -1 or an empty text.
int CountLines(std::string_view text, int maxLines, bool countEmpty);

// ---- fields and addresses ----
// The field from start up to the next delimiter not preceded by a backslash, trimmed of white
// space into out; returns the index after the delimiter (length + 1 at the end).
std::size_t NextDelimitedField(std::string_view text, std::string& out, char delimiter,
                               std::size_t start);
// Splits "scheme://host:port". An IPv6 literal (only hex digits, ":" and ".", more than one
// ":") stays whole with result 0. Otherwise scheme gets the part before "://" (else it is left
// empty), text keeps the host and the result is the decimal port after the first ":" (0 when
// missing, not a number or above 65535); a host of an IPv6 literal in brackets loses them and
// its port is the one after the closing bracket.
int ParseHostPort(std::string& text, std::string& scheme);
// The host part of an address (after "@" followed by a digit, else after "://", else from the
// start) cut at NUL, "/", ":" or "@" (at most 17 bytes into hostOut) and its dotted decimal
// parts counted: the count, -1 for a part with other characters, -2 for "a.b.c.*".
int CountIpv4Parts(std::string_view text, std::string* hostOut = nullptr);
// Exactly four decimal parts 0..255 within the first 15 characters, starting with a digit.
bool IsDottedIpv4(std::string_view text);

// ---- key combinations ----
// Reads "ctrl+shift+alt+X": at most four fields; "alt", "ctrl", "shift" set flags; a single
// letter (upper-cased) or digit is the key; a longer name must be known to the key-name table.
// Anything else makes the whole text invalid: key 0 and false.
bool ParseKeySpec(std::string_view text, int& key, bool& ctrl, bool& alt, bool& shift,
                  char delimiter = '+');
// The key-name table lives with the accelerator manager; it plugs its lookup in here
// (name -> virtual key, 0 when unknown). Without it only letters and digits are keys.
void SetKeyNameLookup(std::function<int(std::string_view name)> lookup);

// The text of a string-table id: the active language pack's entry when one answers (its
// two-character "\n" sequences become line feeds), else the built-in text; empty when unknown.
std::string LoadLangString(int id);
// The same text as widgets take it, and as UTF-8 (what the message-box helpers take).
QString LoadLangQString(int id);
std::string LoadLangUtf8(int id);
// Built-in texts are GBK; pieces register their own ids at start (UTF-8 source text).
void AddBuiltinString(int id, std::string_view utf8Text);
std::string BuiltinString(int id);
// The ids of every built-in string (the language-pack tool exports them all).
std::vector<int> BuiltinStringIds();
// The language-pack layer plugs in its lookup: the raw value of key "<id>" of section
// "String" of the active pack, or empty while the built-in language is active.
void SetLanguageStringLookup(std::function<std::string(int id)> lookup);

// ---- scrambler for stored passwords and logs ----
// A fixed reversible byte substitution of the program's own, in place up to the first NUL;
// NUL maps only to itself, so length and terminator stay. Hides text from a casual look, no
// protection.
void ScrambleText(std::string& text);
void UnscrambleText(std::string& text);
void ScrambleText(char* buffer);
void UnscrambleText(char* buffer);
// Over a fixed field (stops at the field's end when it is not terminated).
void ScrambleField(char* field, std::size_t size);
void UnscrambleField(char* field, std::size_t size);

// ---- Base64, RFC 4648 with "=" padding ----
std::string Base64Encode(const void* bytes, std::size_t count);
inline std::string Base64Encode(std::string_view bytes) { return Base64Encode(bytes.data(), bytes.size()); }

// ---- fonts ----
// Windows character-set numbers the options and sites use.
constexpr int kAnsiCharset = 0;
constexpr int kDefaultCharset = 1;
constexpr int kGb2312Charset = 134;
constexpr int kChineseBig5Charset = 136;
// Whether fontconfig knows at least one font of that family (GBK face name) covering the
// character set's language; faces of 32 bytes or more give false. The faces found are kept in
// FontFaceList() until the next check.
bool FontExists(int charset, std::string_view face);
const std::vector<std::string>& FontFaceList();
