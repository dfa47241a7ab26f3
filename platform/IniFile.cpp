#include "platform/IniFile.h"

#include "platform/RegularFile.h"
#include "platform/TerminationRequest.h"
#include "platform/SafeFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

// The parsed copies kept by the one-call functions (below); a document that writes its file
// drops the copy of that file.
void DropCached(const std::string& path);

// Line ends as strings to copy (assigning literals trips a false alarm of GCC 12's -Wrestrict).
const std::string kLf = "\n";
const std::string kCr = "\r";
const std::string kCrLf = "\r\n";
const std::string kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string KeyLine(std::string_view key, std::string_view value) {
    std::string line(key);
    line.push_back('=');
    line.append(value);
    return line;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// "[name]" -> name (trimmed); none for a line that is not a section header. The name ends at
// the line's last closing bracket, so that a name may hold brackets of its own (a site named
// "[::1]:2323"); anything after that bracket is ignored, as the classic reader does.
bool SectionHeaderName(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    std::size_t close = line.rfind(']');
    name =
        Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// "key = value" -> key and raw value; false for a line without "=".
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(line.substr(0, eq));
    value = line.substr(eq + 1);
    return true;
}

std::string CleanValue(std::string_view raw) {
    raw = Trim(raw);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front())
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

std::string_view CutAtLineBreak(std::string_view value) {
    std::size_t cut = value.find_first_of("\r\n");
    return cut == std::string_view::npos ? value : value.substr(0, cut);
}

bool ValidName(std::string_view name) {
    name = Trim(name);
    return !name.empty() && name.find_first_of("\r\n") == std::string_view::npos;
}

std::mutex g_modeLock;
std::map<std::string, mode_t>& ModeTable() {
    static std::map<std::string, mode_t> table;
    return table;
}

std::string ParentDir(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a write of the settings file replaces: a symbolic link (the file kept in a dotfiles
// folder and linked in) is followed to its target, so that the link itself stays. Empty for a
// loop.
std::string LinkTarget(const std::string& path) {
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        ssize_t n = ::readlink(target.c_str(), buf, sizeof buf);
        if (n < 0) return target;  // not a link (or missing): the path itself
        std::string link(buf, static_cast<std::size_t>(n));
        target = link.front() == '/' ? link : ParentDir(target) + "/" + link;
    }
    return {};
}

// The application's profile is the one file a user may keep as a link on purpose; at every
// other name a link is replaced like anything else someone put there.
bool WrittenThroughLink(const std::string& path) { return !path.empty() && path == ProfilePath(); }

// The whole file put in place by the safe writer, with the folder made when missing; the
// temporaries that killed writes of this file left behind go first.
bool AtomicWrite(const std::string& path, const std::string& data, mode_t mode) {
    const std::string dir = ParentDir(path);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 && ::mkdir(dir.c_str(), 0700) != 0) return false;
    RemoveLeftTemporaries(dir, BaseName(path));
    return WriteFileWholeWithMode(path, data, mode);
}

// No settings file of the program comes near this size. A larger one is something else put
// in its place (a log, a disk image), and reading it would cost seconds and its size in memory.
constexpr std::size_t kMaxIniFileBytes = 8u << 20;

// Said once for each such file on standard error, the program's log.
void SayTooLarge(const std::string& path) {
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> guard(lock);
    if (!said.insert(path).second) return;
    std::fprintf(stderr,
                 "Vexal: %s is larger than %zu MB, which no settings file is: it is not read, "
                 "and left as it is\n",
                 path.c_str(), kMaxIniFileBytes >> 20);
    std::fflush(stderr);
}

// The line starting at pos; CR LF, LF and a bare CR (old Mac editors) each end a line, and the
// line keeps its own end so that rewriting the file changes no other line.
IniLine NextLine(const std::string& data, std::size_t& pos) {
    IniLine line;
    std::size_t end = data.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
        line.text = data.substr(pos);
        pos = data.size();
        return line;
    }
    line.text = data.substr(pos, end - pos);
    if (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n')
        line.eol = kCrLf;
    else
        line.eol = data[end] == '\r' ? kCr : kLf;
    pos = end + line.eol.size();
    return line;
}

// False when the file is missing (error ENOENT or ENOTDIR) or cannot be read (any other
// error). Only a regular file is read (a FIFO or a device in its place would block the program
// or answer forever), and only one of a size a settings file can have.
bool ReadWholeFile(const std::string& path, std::string& out, int& error) {
    error = 0;
    if (ReadRegularFile(path, out, kMaxIniFileBytes)) return true;
    error = errno;
    if (error == EFBIG) SayTooLarge(path);
    return false;
}

}  // namespace

int ParseProfileInt(std::string_view value) {
    std::size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Accumulate in unsigned 32-bit arithmetic and wrap, as the classic reader does: no
    // overflow can occur, and "0xFFFFFFFF" reads as -1.
    std::uint32_t result = 0;
    for (; i < value.size(); ++i) {
        char c = value[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        result = result * base + digit;
    }
    if (negative) result = 0u - result;
    return static_cast<std::int32_t>(result);
}

void SetIniFileMode(const std::string& path, mode_t mode) {
    std::lock_guard<std::mutex> lock(g_modeLock);
    ModeTable()[path] = mode;
}

mode_t IniFileMode(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_modeLock);
    auto it = ModeTable().find(path);
    return it == ModeTable().end() ? 0 : it->second;
}

// ---- IniFile ----

IniFile::IniFile(std::string path) : m_path(std::move(path)) {}

bool IniFile::Load() {
    m_lines.clear();
    m_changed = false;
    m_byteOrderMark = false;
    std::string data;
    int error = 0;
    const bool read = ReadWholeFile(m_path, data, error);
    m_readError = error == ENOENT || error == ENOTDIR ? 0 : error;  // a missing file is new
    if (!read) return false;
    std::size_t pos = 0;
    // A UTF-8 byte-order mark written by some editors must not hide the first section; it is
    // kept apart and written back, so that a write changes no byte but the key's line.
    if (data.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        m_byteOrderMark = true;
        pos = kByteOrderMark.size();
    }
    while (pos < data.size()) m_lines.push_back(NextLine(data, pos));
    return true;
}

std::string IniFile::Text() const {
    std::string out;
    for (const Line& l : m_lines) out += l.text + l.eol;
    return out;
}

bool IniFile::Save() {
    if (m_readError || m_path.empty()) {
        errno = m_readError ? m_readError : ENOENT;
        return false;
    }
    const std::string target = WrittenThroughLink(m_path) ? LinkTarget(m_path) : m_path;
    if (target.empty()) {
        errno = ELOOP;
        return false;
    }
    // The file at the end of the settings link is the user's own, kept elsewhere: it keeps the
    // mode its user gave it. Files of ours get theirs, or keep the one they have.
    const bool linked = target != m_path;
    struct stat st {};
    const bool exists =
        (linked ? ::stat(target.c_str(), &st) : ::lstat(target.c_str(), &st)) == 0 &&
        S_ISREG(st.st_mode);
    mode_t mode = exists && linked ? (st.st_mode & 07777) : 0;
    if (!mode) mode = m_mode ? m_mode : IniFileMode(m_path);
    if (!mode) mode = exists ? (st.st_mode & 07777) : 0644;
    DropCached(m_path);
    if (!AtomicWrite(target, m_byteOrderMark ? kByteOrderMark + Text() : Text(), mode))
        return false;
    m_changed = false;
    return true;
}

bool IniFile::SaveIfChanged() { return !m_changed || Save(); }

int IniFile::FindSection(std::string_view section) const {
    section = Trim(section);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view name;
        if (SectionHeaderName(m_lines[i].text, name) && EqualNoCase(name, section))
            return static_cast<int>(i);
    }
    return -1;
}

int IniFile::SectionEnd(int header) const {
    std::size_t i = static_cast<std::size_t>(header) + 1;
    std::string_view name;
    while (i < m_lines.size() && !SectionHeaderName(m_lines[i].text, name)) ++i;
    return static_cast<int>(i);
}

int IniFile::FindKey(int header, std::string_view key) const {
    key = Trim(key);
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (SplitKeyLine(m_lines[static_cast<std::size_t>(i)].text, k, v) && EqualNoCase(k, key))
            return i;
    }
    return -1;
}

bool IniFile::HasSection(std::string_view section) const { return FindSection(section) >= 0; }

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
    return Find(section, key).has_value();
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    int header = FindSection(section);
    if (header < 0) return std::nullopt;
    int line = FindKey(header, key);
    if (line < 0) return std::nullopt;
    std::string_view k, v;
    SplitKeyLine(m_lines[static_cast<std::size_t>(line)].text, k, v);
    return CleanValue(v);
}

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view defaultText, std::size_t bufferSize) const {
    std::optional<std::string> v = Find(section, key);
    std::string out = v ? *v : std::string(defaultText);
    if (bufferSize && out.size() > bufferSize - 1) out.resize(bufferSize - 1);
    return out;
}

int IniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    std::optional<std::string> v = Find(section, key);
    if (!v || v->empty()) return defaultValue;
    return ParseProfileInt(*v);
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& l : m_lines) {
        std::string_view name;
        if (SectionHeaderName(l.text, name)) names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    int header = FindSection(section);
    if (header < 0) return names;
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        std::string_view k, v;
        if (SplitKeyLine(m_lines[static_cast<std::size_t>(i)].text, k, v) && !k.empty())
            names.emplace_back(k);
    }
    return names;
}

bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
    // Names that would read back as something else are refused: a key with "=" or starting
    // with "[" (the line would be a section header). A section's header ends at its last "]",
    // so any section name without a line break reads back as written.
    if (!ValidName(section) || !ValidName(key) || Trim(key).find('=') != std::string_view::npos ||
        Trim(key).front() == '[')
        return false;
    section = Trim(section);
    key = Trim(key);
    value = CutAtLineBreak(value);
    int header = FindSection(section);
    if (header < 0) {
        // A new section goes at the end, after a line end for a last line that has none.
        if (!m_lines.empty() && m_lines.back().eol.empty()) m_lines.back().eol = kCrLf;
        std::string header(1, '[');
        header.append(section).push_back(']');
        m_lines.push_back({std::move(header), kCrLf});
        m_lines.push_back({KeyLine(key, value), kCrLf});
        m_changed = true;
        return true;
    }
    int line = FindKey(header, key);
    if (line >= 0) {
        Line& l = m_lines[static_cast<std::size_t>(line)];
        std::string_view k, v;
        SplitKeyLine(l.text, k, v);
        std::string text = KeyLine(k, value);
        if (text != l.text) {
            l.text = std::move(text);
            m_changed = true;
        }
        if (l.eol.empty() && static_cast<std::size_t>(line) + 1 < m_lines.size()) l.eol = kCrLf;
        return true;
    }
    // Append after the section's last non-empty line, so blank separator lines stay last.
    int end = SectionEnd(header);
    int at = end;
    while (at > header + 1 && Trim(m_lines[static_cast<std::size_t>(at - 1)].text).empty()) --at;
    if (m_lines[static_cast<std::size_t>(at - 1)].eol.empty())
        m_lines[static_cast<std::size_t>(at - 1)].eol = kCrLf;
    m_lines.insert(m_lines.begin() + at, Line{KeyLine(key, value), kCrLf});
    m_changed = true;
    return true;
}

bool IniFile::SetInt(std::string_view section, std::string_view key, int value) {
    return SetString(section, key, std::to_string(value));
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    int header = FindSection(section);
    if (header < 0) return false;
    int line = FindKey(header, key);
    if (line < 0) return false;
    m_lines.erase(m_lines.begin() + line);
    m_changed = true;
    return true;
}

bool IniFile::DeleteSection(std::string_view section) {
    int header = FindSection(section);
    if (header < 0) return false;
    m_lines.erase(m_lines.begin() + header, m_lines.begin() + SectionEnd(header));
    m_changed = true;
    return true;
}

// ---- one-call access ----

namespace {

// A parsed copy of each file read through the one-call functions, used while the file on disk
// is the same one (device, inode, size and nanosecond modification time unchanged). Writes
// through this layer replace the file (new inode) and drop the copy.
struct CachedFile {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime {};
    std::shared_ptr<const IniFile> doc;
};

// File times have a coarse grain (a kernel tick, a second on some file systems), so a file
// changed twice within one grain with the same size looks unchanged. A copy is therefore
// trusted only when the file had been left alone for a while before it was read.
constexpr time_t kSettledSeconds = 2;

bool Settled(const struct timespec& mtime, const struct timespec& readAt) {
    return mtime.tv_sec + kSettledSeconds < readAt.tv_sec;
}
std::mutex g_cacheLock;
std::map<std::string, CachedFile>& Cache() {
    static std::map<std::string, CachedFile> cache;
    return cache;
}

std::shared_ptr<const IniFile> ReadDoc(const std::string& path) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    std::lock_guard<std::mutex> lock(g_cacheLock);
    auto& cache = Cache();
    if (exists) {
        auto it = cache.find(path);
        if (it != cache.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
            it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
            it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
            return it->second.doc;
    }
    auto doc = std::make_shared<IniFile>(path);
    doc->Load();
    if (exists && Settled(st.st_mtim, now))
        cache[path] = CachedFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim, doc};
    else
        cache.erase(path);
    return doc;
}

void DropCached(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    Cache().erase(path);
}

std::mutex g_writeLock;

template <typename Change>
bool ChangeFile(const std::string& path, Change change) {
    std::lock_guard<std::mutex> lock(g_writeLock);
    IniFile doc(path);
    doc.Load();
    if (!change(doc)) return false;
    DropCached(path);
    return doc.SaveIfChanged();
}

std::string& AppProfile() {
    static std::string path;
    return path;
}

struct HeldWrite {
    std::string section, key, value;
};
std::vector<HeldWrite> g_heldWrites;  // under g_writeLock
bool g_holdEnded = false;

// Holds the write when it is one of the profile's made after the request to end. The signal
// handler sets the request at once, so a write made before the event loop has answered it
// waits too.
bool HeldForExit(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& path) {
    if (!g_terminationRequested || path.empty() || path != AppProfile()) return false;
    std::lock_guard<std::mutex> lock(g_writeLock);
    if (g_holdEnded) return false;
    g_heldWrites.push_back({std::string(section), std::string(key), std::string(value)});
    return true;
}

// Puts the waiting writes into doc and forgets them; the caller holds g_writeLock.
void ApplyHeldWrites(IniFile& doc) {
    for (const HeldWrite& w : g_heldWrites) doc.SetString(w.section, w.key, w.value);
    g_heldWrites.clear();
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultText, const std::string& path,
                                    std::size_t bufferSize) {
    return ReadDoc(path)->GetString(section, key, defaultText, bufferSize);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::string& path) {
    return ReadDoc(path)->GetInt(section, key, defaultValue);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& path) {
    if (HeldForExit(section, key, value, path)) return true;
    return ChangeFile(path, [&](IniFile& doc) { return doc.SetString(section, key, value); });
}

bool WriteIniInt(std::string_view section, std::string_view key, int value,
                 const std::string& path) {
    return WritePrivateProfileString(section, key, std::to_string(value), path);
}

bool DeletePrivateProfileKey(std::string_view section, std::string_view key,
                             const std::string& path) {
    return ChangeFile(path, [&](IniFile& doc) { return doc.DeleteKey(section, key); });
}

bool DeletePrivateProfileSection(std::string_view section, const std::string& path) {
    return ChangeFile(path, [&](IniFile& doc) { return doc.DeleteSection(section); });
}

void SetProfilePath(const std::string& path) { AppProfile() = path; }

const std::string& ProfilePath() { return AppProfile(); }

std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultText, std::size_t bufferSize) {
    return GetPrivateProfileString(section, key, defaultText, AppProfile(), bufferSize);
}

int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, AppProfile());
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value) {
    return WritePrivateProfileString(section, key, value, AppProfile());
}

bool WriteProfileInt(std::string_view section, std::string_view key, int value) {
    return WriteIniInt(section, key, value, AppProfile());
}

void TakeHeldProfileWrites(IniFile& doc) {
    std::lock_guard<std::mutex> lock(g_writeLock);
    ApplyHeldWrites(doc);
}

void EndProfileWriteHold() {
    std::lock_guard<std::mutex> lock(g_writeLock);
    g_holdEnded = true;
}

bool WriteHeldProfileWrites() {
    EndProfileWriteHold();
    {
        std::lock_guard<std::mutex> lock(g_writeLock);
        if (g_heldWrites.empty()) return true;
    }
    return ChangeFile(AppProfile(), [](IniFile& doc) {
        ApplyHeldWrites(doc);
        return true;
    });
}
