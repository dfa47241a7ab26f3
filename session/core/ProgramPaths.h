// Where the program lives: the data home that holds every file of the program, the program's
// version, and the helpers that store paths relative to the data home.
//
// The data home (g_programDir) is $VEXAL_HOME when set, else $XDG_DATA_HOME/vexal, else
// ~/.local/share/vexal; it always ends in "/". Every relative path of the program is resolved
// against it, and it is the working directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

extern std::string g_programDir;           // with a trailing "/"
extern std::uint32_t g_programVersion[4];  // major, minor, patch, tweak of the build
extern std::string g_addrInfoIniPath;      // g_programDir + "user/addrinfo.ini"

// The data home by the environment rule above (with trailing "/"), not created.
std::string DataHomeFromEnvironment();
// Fills the three globals, creates the data home (mode 0700) when missing and returns
// g_addrInfoIniPath. Called first at start-up; tests call it again after changing the
// environment.
const std::string& InitProgramPaths();

// Creates the folder with mode 0700, or takes group's and others' access from an existing one
// of ours (what lands in it, logs and traces, can hold passwords). False when it is not a folder.
bool MakePrivateFolder(const std::string& dir);
// Opens a log for writing with mode 0600 (an existing one is made 0600 too); flags add to
// O_WRONLY | O_CLOEXEC: O_APPEND appends to the log, O_TRUNC starts it anew. Whatever else
// stands at the name (a link, a FIFO, a device) is replaced by a new file, never written
// through nor waited on. -1 on error with errno (EISDIR for a folder at the name).
int OpenPrivateFile(const std::string& path, int flags);
// g_programDir + "temp/", made private (MakePrivateFolder).
std::string TempFolder();

// True for a path starting with "/" (or, as stored by old files, with a backslash or a drive
// colon as its second character).
bool IsAbsolutePath(std::string_view path);
// The rest of the path when it lies inside g_programDir, else the path unchanged.
std::string MakeRelativePath(std::string_view path);
// In place: an absolute path stays; any other is prefixed with g_programDir, its backslashes
// (the separators of old settings files) turned into "/".
void MakeAbsolutePath(std::string& path);
std::string AbsolutePath(std::string_view path);
// The part after the last "/", ":" or backslash.
std::string GetFileNamePart(std::string_view path);

// The running program's own file (from /proc/self/exe).
std::string ProgramExecutablePath();
// The build's version for the program's own file; false and zeros for any other file (Linux
// programs carry no version resource).
bool GetFileVersion(const std::string& file, std::uint32_t out[4]);
// Last-write time of the program's file as local "%4d-%02d-%02d %02d:%02d:%02d", empty when
// it cannot be read.
std::string GetExeTimestampText();

// The "bbs" URL scheme: registering writes a desktop entry "vexal-bbs.desktop" with
// MimeType=x-scheme-handler/bbs; into $XDG_DATA_HOME/applications (default
// ~/.local/share/applications) whose command is the program followed by %u (the program's path
// quoted only when it holds a character that needs it), and makes it the default handler with
// xdg-mime when that is installed. When an installed package's "vexal.desktop" (in a folder of
// $XDG_DATA_DIRS) takes bbs:// links for this program already, that entry stays the handler: no
// entry of ours is written, one left by an earlier start goes with its default-handler line,
// and the package's entry is named the default only when the user's list names another
// program. Unregistering removes our entry and our default-handler line. True when the change
// succeeded. programPath empty: this program.
// xdg-mime is not waited for: it runs while the event loop does. toolDone, after a true
// result, hears when the registration is complete: at once when no tool runs, else when
// xdg-mime ends, with whether it succeeded.
bool RegisterBbsProtocol(bool reg, const std::string& programPath = {},
                         const std::function<void(bool ok)>& toolDone = {});
std::string BbsDesktopEntryPath();
