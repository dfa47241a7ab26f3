// Event hooks: functions of the user's module `globals` that the program calls by name.
//
// Every hook is called from the user-interface thread through CallScriptHook, which runs it on
// the host's Python thread and waits for it (script/PythonThread.h). A hook that is
// missing, raises, returns None or returns a result of the wrong shape counts as not handled,
// and the caller then does what it does without scripts. The typed helpers at the bottom are
// what the view and the main frame call.
#pragma once

#include <initializer_list>
#include <string>

// What a hook's result is turned into, per hook name; CallScriptHook fills the member that
// belongs to the hook it calls.
struct ScriptHookResult {
    // "OnGetStatus": (state[, sub-state])
    int state = 0;
    int subState = 0;
    bool hasSubState = false;
    // "OnKeyDown": (handled,)
    int handled = 0;
    // "OnGetMessage": (sender, text); sender at most 19 bytes, text cut to 963
    std::string sender;
    std::string message;
    // "GetArticleTitle": (text1, text2)
    std::string title1;
    std::string title2;
    // "OnParseURL": (text[, start, length, kind, hasTip, tip, text2, isPicture])
    struct Url {
        std::string text;  // at most 400 bytes
        int start = 0;     // offset of the first cell from the mouse cell, -239..0
        int length = 0;    // cells, 1..240 (0 when the tuple ended before it)
        int kind = 0;      // 0..3
        bool hasTip = false;
        std::string tip;    // at most 15 bytes, only when hasTip
        std::string text2;  // cut to 15 bytes
        bool isPicture = false;
        int itemCount = 0;  // how many items the tuple had
    } url;
};

// Calls the hook `name` with integer arguments. True when the hook ran and gave a usable
// result; with a result record the result is converted for that hook name.
bool CallScriptHook(const char* name, const int* args, int count, ScriptHookResult* result);

inline bool CallScriptHook(const char* name, std::initializer_list<int> args,
                           ScriptHookResult* result = nullptr) {
    return CallScriptHook(name, args.begin(), int(args.size()), result);
}

// True when hooks run at all: the host is up, `globals` is loaded and EnablePython is on.
bool ScriptingActive();
// True when scripting is active and `globals` defines a callable of this name (for the script
// calls the program makes by name, which should fall back when the user left one out).
bool ScriptHasFunction(const char* name);

// ---- typed helpers for the places that fire hooks ----

// OnKeyDown: true when the script consumed the key.
bool ScriptKeyDown(int serial, int virtualKey, int repeat, int flags);
// OnGetStatus: the pair that replaces the recognised one; (0, 0) when the hook is missing,
// fails or gives something else.
void ScriptGetStatus(int serial, int& state, int& subState);
// GetArticleTitle: "text1:text2", or empty when the hook gave nothing.
std::string ScriptArticleTitle();
