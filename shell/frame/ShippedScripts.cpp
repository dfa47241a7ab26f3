/*
 * Fills the user's script folder from the shipped "scripts" folder with the regular files it does
 * not hold yet, creating the target first if needed.
 */
#include "shell/frame/ShippedScripts.h"

#include "session/core/InstalledFiles.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"

#include <filesystem>
#include <string>
#include <system_error>

void CopyShippedScripts(std::string_view ending) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from = fs::path(ShippedResourceFolder()) / "scripts";
    std::string dir = g_options.ScriptDir.empty() ? std::string("script") : g_options.ScriptDir;
    for (char& c : dir)
        if (c == '\\') c = '/';
    // dir cannot be empty here because of the "script" fallback. "my\sub" has become "my/sub" and
    // lands under the program folder, while "/home/x" stays absolute.
    const fs::path to = dir[0] == '/' ? fs::path(dir) : fs::path(g_programDir) / dir;
    if (!fs::is_directory(from, error)) return;
    fs::create_directories(to, error);
    for (const auto& entry : fs::directory_iterator(from, error)) {
        if (!entry.is_regular_file(error) || !entry.path().string().ends_with(ending)) continue;
        const fs::path target = to / entry.path().filename();
        if (!fs::exists(target, error)) fs::copy_file(entry.path(), target, error);
    }
}
