// Every hook through which a lower layer reaches the pieces above it, listed in one place with
// who fills it. A caller skips an empty hook without a word, so a piece that forgot to plug in
// shows only as a feature that quietly does nothing; this list lets a test name it instead.
#pragma once

#include <string>
#include <vector>

// Who fills a hook.
enum class HookFill {
    ByPieces,  // InstallProgramPieces: empty after it, a piece forgot to plug in
    ByOwner,   // the main frame or the application, itself, for as long as it lives
    Default,   // nobody: empty keeps a behaviour of its own, and tests put theirs in
    Nobody,    // nothing in the program fills it, so the caller's empty path is what runs
};

// The hooks that InstallProgramPieces fills and that are empty, each named by its table and
// slot ("ShellHooks.viewCreated", "CVexalView::s_scriptEvent"). Empty once every piece is in.
std::vector<std::string> UnsetProgramHooks();
