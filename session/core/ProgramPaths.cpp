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

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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

// One argument of a desktop entry's Exec key: quoted, with the characters that stay special
// inside quotes escaped, then escaped once more as a desktop-entry string value; "%" doubled
// so that only our own %u is a field code.
std::string DesktopExecArgument(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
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

// True when mimeapps.list already names our desktop entry first for bbs:// addresses.
bool IsDefaultHandler() {
    IniFile list(XdgConfigHome() + "mimeapps.list");
    if (!list.Load()) return false;
    const std::optional<std::string> value = list.Find("Default Applications", kBbsMimeType);
    return value && value->substr(0, value->find(';')) == kDesktopFileName;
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
    if (program.empty() || !MakeDirs(XdgDataHome() + "applications")) return false;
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
