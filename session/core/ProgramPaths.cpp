#include "session/core/ProgramPaths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/IniFile.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#ifndef VEXAL_VERSION_MAJOR
#define VEXAL_VERSION_MAJOR 0
#define VEXAL_VERSION_MINOR 0
#define VEXAL_VERSION_PATCH 0
#define VEXAL_VERSION_TWEAK 0
#endif

std::string g_programDir;
std::uint32_t g_programVersion[4] = {VEXAL_VERSION_MAJOR, VEXAL_VERSION_MINOR, VEXAL_VERSION_PATCH,
                                     VEXAL_VERSION_TWEAK};
std::string g_addrInfoIniPath;

namespace {

std::string EnvValue(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeDir() {
    std::string home = EnvValue("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir.push_back('/');
    return dir;
}

// $XDG_DATA_HOME when it is an absolute path (the base-directory rules ignore relative ones),
// else ~/.local/share.
std::string XdgDataHome() {
    std::string xdg = EnvValue("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg);
    return WithSlash(HomeDir()) + ".local/share/";
}

std::string XdgConfigHome() {
    std::string xdg = EnvValue("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return WithSlash(xdg);
    return WithSlash(HomeDir()) + ".config/";
}

// mkdir -p with mode 0700 for every folder it creates.
bool MakeDirs(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos <= dir.size()) {
        std::size_t slash = dir.find('/', pos);
        partial = dir.substr(0, slash == std::string::npos ? dir.size() : slash);
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

constexpr const char* kDesktopFileName = "vexal-bbs.desktop";
constexpr const char* kBbsMimeType = "x-scheme-handler/bbs";

// The characters that make an argument of a desktop entry's Exec key need quotes. Quotes
// anywhere else are not wanted: desktops that split the key on blanks (Debian's xdg-open for
// window managers without a desktop of their own) take them for part of the program's name.
bool NeedsExecQuotes(const std::string& arg) {
    return arg.empty() || arg.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
}

// One argument of a desktop entry's Exec key: quoted when it needs it, with the characters that
// stay special inside quotes escaped; "%" doubled so that only our own %u is a field code; then
// escaped once more as a desktop-entry string value, which cannot hold a raw line break.
std::string DesktopExecArgument(const std::string& arg) {
    const bool quote = NeedsExecQuotes(arg);
    std::string quoted = quote ? "\"" : "";
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    if (quote) quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\n' || c == '\r' || c == '\t') {
            value += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
            continue;
        }
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

// A desktop tool that hangs is ended after this long.
constexpr int kToolMs = 10000;

// Starts the tool and returns at once; `done` hears from the event loop whether it ran and
// succeeded, once it ends.
void StartTool(const QString& program, const QStringList& args,
               const std::function<void(bool)>& done) {
    auto* process = new QProcess(QCoreApplication::instance());
    auto finish = [process, done](bool ok) {
        process->disconnect();
        process->deleteLater();
        if (done) done(ok);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [finish](int code, QProcess::ExitStatus status) {
                         finish(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [finish](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) finish(false);
                     });
    // The kill brings the finished signal.
    QTimer::singleShot(kToolMs, process, [process] { process->kill(); });
    process->start(program, args);
}

// Removes our desktop entry from the handler lists of mimeapps.list.
bool ForgetDefaultHandler() {
    const std::string path = XdgConfigHome() + "mimeapps.list";
    IniFile list(path);
    if (!list.Load()) return true;
    for (const char* section : {"Default Applications", "Added Associations"}) {
        std::optional<std::string> value = list.Find(section, kBbsMimeType);
        if (!value) continue;
        std::string kept;
        std::size_t pos = 0;
        while (pos <= value->size()) {
            std::size_t semi = value->find(';', pos);
            std::string item =
                value->substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
            if (!item.empty() && item != kDesktopFileName) kept += item + ";";
            if (semi == std::string::npos) break;
            pos = semi + 1;
        }
        if (kept.empty())
            list.DeleteKey(section, kBbsMimeType);
        else
            list.SetString(section, kBbsMimeType, kept);
    }
    return list.SaveIfChanged();
}

// The desktop entry the user's mimeapps.list names first for bbs:// addresses, if any.
std::optional<std::string> DefaultHandler() {
    IniFile list(XdgConfigHome() + "mimeapps.list");
    if (!list.Load()) return std::nullopt;
    const std::optional<std::string> value = list.Find("Default Applications", kBbsMimeType);
    if (!value) return std::nullopt;
    return value->substr(0, value->find(';'));
}

bool IsDefaultHandler() { return DefaultHandler() == kDesktopFileName; }

// The entry an installed package of the program brings (res/linux/vexal.desktop).
constexpr const char* kPackageEntryName = "vexal.desktop";

// The data folders of $XDG_DATA_DIRS (by the base-directory rules, only absolute ones count),
// each with a trailing "/".
std::vector<std::string> XdgDataDirs() {
    std::string list = EnvValue("XDG_DATA_DIRS");
    if (list.empty()) list = "/usr/local/share/:/usr/share/";
    std::vector<std::string> dirs;
    std::size_t pos = 0;
    while (pos <= list.size()) {
        const std::size_t colon = std::min(list.find(':', pos), list.size());
        const std::string dir = list.substr(pos, colon - pos);
        if (!dir.empty() && dir.front() == '/') dirs.push_back(WithSlash(dir));
        pos = colon + 1;
    }
    return dirs;
}

// The program an Exec key starts: its first word without its quotes, looked up on $PATH when it
// names no folder.
std::string ExecProgram(const std::string& exec) {
    std::string word;
    if (!exec.empty() && exec.front() == '"') {
        for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            word += exec[i];
        }
    } else {
        word = exec.substr(0, exec.find_first_of(" \t"));
    }
    if (word.empty() || word.find('/') != std::string::npos) return word;
    return QStandardPaths::findExecutable(QString::fromStdString(word)).toStdString();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// True when an installed package's entry of this program takes bbs:// links: the first
// "vexal.desktop" of the data folders (the one desktops use), not hidden, naming the scheme
// and starting this very program.
bool PackageEntryStarts(const std::string& program) {
    for (const std::string& dir : XdgDataDirs()) {
        IniFile entry(dir + "applications/" + kPackageEntryName);
        if (!entry.Load()) continue;
        const std::string group = "Desktop Entry";
        const std::string types = ";" + entry.GetString(group, "MimeType", "") + ";";
        return entry.GetString(group, "Hidden", "") != "true" &&
               types.find(";" + std::string(kBbsMimeType) + ";") != std::string::npos &&
               SameFile(ExecProgram(entry.GetString(group, "Exec", "")), program);
    }
    return false;
}

// The package's entry takes the links: ours goes, with our lines in mimeapps.list. The
// package's entry is named the default only when the user's list names another program; with
// no default named, desktops find the package's entry by its MimeType.
bool LeaveToPackageEntry(const std::string& ownEntry, const QString& xdgMime,
                         const std::function<void(bool)>& toolDone) {
    const bool removed = ::unlink(ownEntry.c_str()) == 0 || errno == ENOENT;
    if (!ForgetDefaultHandler() || !removed) return false;
    const std::optional<std::string> handler = DefaultHandler();
    if (xdgMime.isEmpty() || !handler || *handler == kPackageEntryName) {
        if (toolDone) toolDone(true);
        return true;
    }
    StartTool(xdgMime,
              {QStringLiteral("default"), QString::fromLatin1(kPackageEntryName),
               QString::fromLatin1(kBbsMimeType)},
              toolDone);
    return true;
}

// True when the file holds exactly these bytes.
bool FileHolds(const std::string& path, const std::string& text) {
    std::string bytes;
    return ReadRegularFile(path, bytes, text.size()) && bytes == text;
}

}  // namespace

std::string DataHomeFromEnvironment() {
    std::string home = EnvValue("VEXAL_HOME");
    if (!home.empty()) return WithSlash(home);
    return XdgDataHome() + "vexal/";
}

const std::string& InitProgramPaths() {
    g_programDir = DataHomeFromEnvironment();
    MakeDirs(g_programDir.substr(0, g_programDir.size() - 1));
    g_programVersion[0] = VEXAL_VERSION_MAJOR;
    g_programVersion[1] = VEXAL_VERSION_MINOR;
    g_programVersion[2] = VEXAL_VERSION_PATCH;
    g_programVersion[3] = VEXAL_VERSION_TWEAK;
    g_addrInfoIniPath = g_programDir + "user/addrinfo.ini";
    return g_addrInfoIniPath;
}

std::string TempFolder() {
    MakePrivateFolder(g_programDir + "temp");
    return g_programDir + "temp/";
}

bool IsAbsolutePath(std::string_view path) {
    return !path.empty() &&
           (path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':'));
}

std::string MakeRelativePath(std::string_view path) {
    // Compared with the letter case as it stands: on Linux two paths that differ in case name
    // two different files.
    if (!g_programDir.empty() && path.size() >= g_programDir.size() &&
        path.compare(0, g_programDir.size(), g_programDir) == 0)
        return std::string(path.substr(g_programDir.size()));
    return std::string(path);
}

void MakeAbsolutePath(std::string& path) {
    if (IsAbsolutePath(path)) return;
    for (char& c : path)
        if (c == '\\') c = '/';
    path.insert(0, g_programDir);
}

std::string AbsolutePath(std::string_view path) {
    std::string p(path);
    MakeAbsolutePath(p);
    return p;
}

std::string GetFileNamePart(std::string_view path) {
    std::size_t cut = path.find_last_of("/:\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string ProgramExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool GetFileVersion(const std::string& file, std::uint32_t out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    char a[PATH_MAX], b[PATH_MAX];
    std::string self = ProgramExecutablePath();
    if (self.empty() || !::realpath(file.c_str(), a) || !::realpath(self.c_str(), b) ||
        std::string(a) != std::string(b))
        return false;
    out[0] = VEXAL_VERSION_MAJOR;
    out[1] = VEXAL_VERSION_MINOR;
    out[2] = VEXAL_VERSION_PATCH;
    out[3] = VEXAL_VERSION_TWEAK;
    return true;
}

std::string GetExeTimestampText() {
    struct stat st {};
    std::string self = ProgramExecutablePath();
    if (self.empty() || ::stat(self.c_str(), &st) != 0) return {};
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%4d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string BbsDesktopEntryPath() { return XdgDataHome() + "applications/" + kDesktopFileName; }

bool RegisterBbsProtocol(bool reg, const std::string& programPath,
                         const std::function<void(bool)>& toolDone) {
    const std::string entry = BbsDesktopEntryPath();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    const auto complete = [&toolDone] {
        if (toolDone) toolDone(true);
        return true;
    };
    if (!reg) {
        bool removed = ::unlink(entry.c_str()) == 0 || errno == ENOENT;
        return ForgetDefaultHandler() && removed && complete();
    }
    const std::string program = programPath.empty() ? ProgramExecutablePath() : programPath;
    if (program.empty()) return false;
    if (PackageEntryStarts(program)) return LeaveToPackageEntry(entry, xdgMime, toolDone);
    if (!MakeDirs(XdgDataHome() + "applications")) return false;
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Vexal\n"
                       "Comment=URL:BBS 协议\n"
                       "Exec=" +
                       DesktopExecArgument(program) +
                       " %u\n"
                       "MimeType=" +
                       std::string(kBbsMimeType) +
                       ";\n"
                       "NoDisplay=true\n"
                       "Terminal=false\n";
    // Every start registers again; when nothing would change, no tool is run (it costs the
    // start-up a child process).
    if (FileHolds(entry, text) && (xdgMime.isEmpty() || IsDefaultHandler())) return complete();
    if (!WriteFileWhole(entry, text)) return false;  // never through a link at its name
    if (xdgMime.isEmpty()) return complete();
    StartTool(xdgMime,
              {QStringLiteral("default"), QString::fromLatin1(kDesktopFileName),
               QString::fromLatin1(kBbsMimeType)},
              toolDone);
    return true;
}
