// Our own reader and writer of the program's INI files.
//
// The files are shared with the program's earlier versions and hand edits, so they keep the
// classic profile semantics: section and key names are compared ASCII case-insensitively and
// trimmed (a header's name ends at its last "]"), the first matching section and the first
// matching key in it win, values are raw bytes (GBK) trimmed of blanks with one pair of
// matching outer quotes removed, integers read the leading number (sign and "0x" allowed; no
// digits reads 0; an absent or empty value gives the default). CR LF, LF and a bare CR all end
// a line. Writing replaces the one line of the key in place (every other line stays byte for
// byte, and so does a UTF-8 byte-order mark that the file began with), appends a missing key to
// its section and a missing section to the file, and ends the lines it writes with CR LF. The
// file is written by the safe writer (platform/SafeFile.h): to a temporary file in the same
// folder, synced and renamed over the old one, so a crash never leaves half a file, and a link
// or a FIFO at the name is replaced, never written through; temporaries that a killed write left
// behind are removed by the next write. The application's profile (SetProfilePath) is the one
// exception: a user may keep it as a symbolic link into a dotfiles folder, and it is written
// through that link, its target keeping the mode its user gave it. Only regular files of at most
// 8 MB are read (a FIFO or device reads as unreadable and never blocks; a larger file, which no
// settings file is, reads as unreadable and is said once on standard error).
//
// Never QSettings: its escaping and encoding would break these files.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One line of a document as read: its text and its own line end.
struct IniLine {
    std::string text;  // without its line end
    std::string eol;   // "\r\n", "\n", "\r" or "" (last line without one)
};

class IniFile {
public:
    // A document for path; Load() reads it (a missing file is an empty document).
    explicit IniFile(std::string path);
    // Reads the file; false when it does not exist or cannot be read (the document is then
    // empty). A binary or damaged file reads as whatever lines it holds.
    bool Load();
    // Writes the document atomically, with the mode set for the file (SetFileMode or
    // SetIniFileMode), else the existing file's mode, else 0644 (the target of the settings
    // link keeps its own). False with errno (file unchanged) on error, and always after a Load
    // that found the file but could not read it (errno tells why: EFBIG for one too large), so
    // that an unreadable file is never replaced by a nearly empty one.
    bool Save();
    // Saves only when something was changed since Load/Save.
    bool SaveIfChanged();

    const std::string& Path() const { return m_path; }
    bool Changed() const { return m_changed; }
    void SetFileMode(mode_t mode) { m_mode = mode; }

    bool HasSection(std::string_view section) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    // The value as read (trimmed, quotes removed), or none when the key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // The value, at most bufferSize - 1 bytes when bufferSize is not 0, or the default.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultText = {}, std::size_t bufferSize = 0) const;
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    // In-memory changes; Save() writes them. A value is cut at a line break so that no value
    // can add lines (keys) of its own. Empty names are refused, and so are keys that would read
    // back as another line: with "=" or starting with "[". A section header ends at its last
    // "]", so section names may hold brackets.
    bool SetString(std::string_view section, std::string_view key, std::string_view value);
    bool SetInt(std::string_view section, std::string_view key, int value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);

    // The document's lines as they would be written (after the UTF-8 byte-order mark that
    // the file began with, if it did: Save() keeps it).
    std::string Text() const;

private:
    using Line = IniLine;
    // Index of the header line of the first matching section, or -1.
    int FindSection(std::string_view section) const;
    // Index of the first line of the key within the section starting at header, or -1.
    int FindKey(int header, std::string_view key) const;
    // Index after the last line that belongs to the section starting at header.
    int SectionEnd(int header) const;

    std::string m_path;
    std::vector<Line> m_lines;
    mode_t m_mode = 0;  // 0: registered mode, else existing mode, else 0644
    bool m_changed = false;
    int m_readError = 0;           // why the file that Load found could not be read (0: it could)
    bool m_byteOrderMark = false;  // the file began with one
};

// Reads the leading integer of a profile value: blanks, optional sign, "0x" hexadecimal or
// decimal digits; no digits gives 0.
int ParseProfileInt(std::string_view value);

// Files that hold secrets (scrambled passwords) are always written with this mode.
void SetIniFileMode(const std::string& path, mode_t mode);
mode_t IniFileMode(const std::string& path);  // 0 when none was set

// ---- one-call access in the style of the private-profile functions ----
// Each read sees the file as it is on disk (a parsed copy is kept only for a file that had not
// changed for a few seconds when it was read, and only while its identity, size and
// modification time stay the same); each write rewrites the file atomically.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultText, const std::string& path,
                                    std::size_t bufferSize = 0);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path);
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path);
// The integer as "%d".
bool WriteIniInt(std::string_view section, std::string_view key, int value,
                 const std::string& path);
bool DeletePrivateProfileKey(std::string_view section, std::string_view key,
                             const std::string& path);
bool DeletePrivateProfileSection(std::string_view section, const std::string& path);

// ---- the application's profile (the main settings file, set at start-up) ----
void SetProfilePath(const std::string& path);
const std::string& ProfilePath();
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultText, std::size_t bufferSize = 0);
int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);
bool WriteProfileInt(std::string_view section, std::string_view key, int value);

// Once the program has been asked to end, the single-key writes of the application's profile
// (a dialog closing on the way out stores its place, the tip of the day its position) wait for
// the one save of the whole file at the exit, so that an ending rewrites the file once, at
// whatever moment of the start or the run the request came.
// The waiting writes go into doc (the whole profile about to be saved) and are forgotten.
void TakeHeldProfileWrites(IniFile& doc);
// The exit's save is done: later writes go to the file at once again.
void EndProfileWriteHold();
// Writes what still waits, in one change of the file (an ending that never reached its save).
bool WriteHeldProfileWrites();
