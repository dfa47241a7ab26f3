// The host of the VBScript engine on the main frame: it creates the engine once, feeds it the
// text of a script file (with a few lines of its own in front or behind) and answers the
// engine's calls as its site, with the frame's windows.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class CMainFrame;
struct VbsErrorInfo;

// The VBScript engine was created ("EnableVBS" was on and the engine started).
extern std::uint8_t g_vbsReady;

class CVbsHost {
public:
    explicit CVbsHost(CMainFrame& frame) : m_frame(frame) {}

    // Creates the engine once; false when a step failed.
    bool CreateScriptEngine();
    // The program text becomes the file's lines, each ended by "\n"; false (with a message)
    // when it cannot be read.
    bool LoadScriptFile(const std::string& path);
    // Compiles and runs the program text (GBK) with the VBScript interpreter, the only one
    // there is: kind (1 for .vbs and .txt files, 2 for .js) changes nothing, and a JScript text
    // fails to compile like any other text that is not VBScript. Definitions stay for later
    // runs.
    bool RunScriptText(int kind);
    // Command 32894 and its enable rule.
    void StopScript();
    bool StopScriptEnabled() const;
    // The error box, naming the script's file (m_scriptFileName).
    void OnScriptError(const VbsErrorInfo& error);
    // Command 32891: the link under the mouse (or the selection) to "jc_link.vbs".
    void AddLinkToDownloadTool();
    // The picture link to "viewpic.vbs".
    void RunViewPicScript(const std::string& url);
    // Command 32888 for a file that is no Python script: load it and run it.
    void RunChosenScript(const std::string& path);
    // Creates the engine at frame creation when "EnableVBS" is on.
    void StartVbsHost();
    // The program text of the next run: GBK, or UTF-8 when its file began with the UTF-8
    // byte-order mark (m_scriptTextUtf8); text the host adds goes in through AppendScriptText.
    std::string m_scriptText;
    bool m_scriptTextUtf8 = false;
    void AppendScriptText(const std::string& gbk);
    // Lines the host puts in front of a file (GBK), compiled as a text of their own just before
    // it, so that the errors of the file name its own line numbers. Emptied by LoadScriptFile.
    std::string m_scriptPrelude;
    // The name of the file the program text came from (the error boxes name it), and how many
    // error boxes were shown: a compile error's own box says all there is.
    QString m_scriptFileName;
    int m_scriptErrorsShown = 0;

private:
    // The engine and the site it calls; the engine goes first when the host ends.
    class XScriptSite;
    struct ScriptHost;
    struct ScriptHostDeleter {
        void operator()(ScriptHost* host) const;
    };
    CMainFrame& m_frame;
    std::unique_ptr<ScriptHost, ScriptHostDeleter> m_scriptHost;
};
