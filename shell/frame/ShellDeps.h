// The shell's seams to pieces of other subsystems: dialog translation by the language packs,
// control ids, message boxes, and the hooks through which those pieces join the program's
// start-up and shut-down.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// Translates a dialog from the active language pack (a no-op with the built-in language).
void ShellTranslateDialog(QWidget* dialog, int dialogId);
// Names a dialog control by its control id ("ctl<id>") and gives the id to the language packs.
void ShellControlId(QWidget* control, int id);
// A modal message box with the program's caption; text is UTF-8. Returns the button pressed
// (IDOK, or IDYES/IDNO for a question).
constexpr int IDYES = 6;
constexpr int IDNO = 7;
int ShellMessageBox(QWidget* parent, const char* utf8Text, const char* utf8Caption = nullptr,
                    bool yesNoQuestion = false);
// The same for a refusal: a box with the stop icon and one OK button.
void ShellErrorBox(QWidget* parent, const char* utf8Text, const char* utf8Caption);
// Tests answer message boxes without a window: when set, ShellMessageBox records the text and
// returns *g_messageBoxAnswer.
extern int* g_messageBoxAnswer;
extern std::string g_lastMessageBoxText;
// Tests that look at more than the last text: when set, every text is appended to it too.
extern std::vector<std::string>* g_messageBoxLog;

// Pieces of other subsystems plug into the shell's start-up and shut-down through these hooks;
// an unset hook is skipped. Waits at exit are bounded by the time-out they are given.
struct ShellHooks {
    // Script events without arguments (OnVexalStart, OnVexalClose) and with a session serial
    // (OnSessionClose).
    std::function<void(const char* name)> scriptEvent;
    std::function<void(const char* name, int serial)> scriptEventSerial;
    std::function<void()> initPythonHost;
    std::function<void()> shutdownPythonHost;
    // The update check: start quietly at start-up; at exit ask it to stop and wait at most
    // timeoutMs; true when it ended.
    std::function<void(bool silent)> startUpdateCheck;
    std::function<bool(int timeoutMs)> stopUpdateCheck;
    // Picture downloads: tell every worker to quit and wait at most timeoutMs.
    std::function<bool(int timeoutMs)> stopAllPicDownloads;
    // Once the main frame's first frame is up, before the script host starts (windows that live
    // as long as the frame: the picture window).
    std::function<void(class QWidget* mainFrame)> mainFrameCreated;
    // The options sheet's OK reached the main frame (windows that read options re-read them).
    std::function<void()> optionsApplied;
    // The picture window: show the current picture again (command 32954).
    std::function<void()> showPictures;
    // Accelerators and custom commands (start-up steps 19 and 20).
    std::function<void()> buildAccelerators;
    std::function<void(const std::string& path)> loadCustomCommands;
    // Language: select the pack at start-up.
    std::function<void()> selectLanguage;
    // After the main frame built its menu bar (language pop-up, translation).
    std::function<void(class QMenuBar* menuBar)> menusBuilt;
    // Ids the application's command hook answers (their items stay enabled).
    std::function<bool(int id)> appCommandKnown;
    // Each session view right after its window created it.
    std::function<void(class CVexalView* view)> viewCreated;
    // WM_SCRIPT_INFO: wParam is a heap text the handler frees.
    std::function<std::intptr_t(std::uintptr_t wParam)> scriptInfo;
    // Restart the Python host (the options changed, or the user asked).
    std::function<void()> reinitPythonHost;
    // Runs a Python script file for a session serial (-1: no session).
    std::function<void(const std::string& path, int serial)> runScriptFile;
    // Runs a line of Python code for a session serial (-1: no session; "LockBBS()" around the
    // screen lock).
    std::function<void(const std::string& code, int serial)> runScriptCode;
    // Calls a script function with text arguments, each written as an escaped literal.
    std::function<void(const std::string& function, const std::vector<std::string>& texts,
                       int serial)>
        runScriptCall;
    // True while "EnablePython" is on and the Python host runs.
    std::function<bool()> scriptingActive;
};
extern ShellHooks g_shellHooks;

// Bounded waits at exit.
constexpr int kExitWaitMs = 3000;
