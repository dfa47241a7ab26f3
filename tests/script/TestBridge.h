// A bridge for the script tests: sessions with a screen of rows, options in memory, and
// recorders for everything the module posts. Every UI-thread method checks that it runs on the
// thread that made the bridge, so a module function that forgot to hand its work over shows up
// as a counted violation.
#pragma once

#include "script/PythonHost.h"
#include "script/ScriptBridge.h"
#include "tests/lib/WholeFile.h"
#include "tests/lib/EventWaits.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Gives the Python host a program that exists only in memory. A test makes a CTestBridge on the
// thread that is to count as the UI thread, adds sessions and installs the bridge; module calls
// then read or change plain public fields, which the test looks at afterwards. Status texts go a
// longer way: they are posted to m_frame, so they arrive only once the event loop has run. What
// script threads may change or read while tests change it is guarded by m_lock, and the rest
// belongs to the UI thread.
inline std::atomic<int> g_offThreadCalls{0};
// Set by the constructor of CTestBridge. Before that it is the id of no thread, so each check
// would count as a violation.
inline std::thread::id g_testUiThread;

// Counts instead of failing, so the call still goes through; ScriptHostTest::Stop looks at the
// total.
inline void CheckUiThread() {
    if (std::this_thread::get_id() != g_testUiThread) ++g_offThreadCalls;
}

// Runs the event loop until pred() holds or the time is up.
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
    return WaitFor(pred, timeoutMs);
}

// Waits until pred() holds or the time is up without running the event loop, so that a module
// call queued for this thread stays unanswered.
inline bool WaitWithoutEvents(const std::function<bool()>& pred, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A screen without an emulator: bytes are not interpreted and no hook fires by itself. A test sets
// rows and fields directly, calls the hooks it wants and reads m_sent.
class CTestSession : public CScriptSession {
public:
    CTestSession(int serial, int width = 80, int height = 24) : m_serial(serial), m_width(width) {
        // Rows start as full-width spaces, so RowsText gives complete rows even where SetRow was
        // not called.
        m_rows.assign(size_t(height), std::string(size_t(width), ' '));
    }
    void SetRow(int row, const std::string& text) {
        std::string line = text;
        // Pads or cuts to exactly m_width bytes: "Welcome" becomes 7 letters and 73 spaces at
        // width 80. Width is counted in bytes, so a GBK character takes two.
        line.resize(size_t(m_width), ' ');
        m_rows[size_t(row)] = line;
    }

    int Serial() const override { return m_serial; }
    ScriptSiteInfo Site() const override {
        CheckUiThread();
        return m_site;
    }
    bool IsOnline() const override {
        CheckUiThread();
        return m_online;
    }
    int TermWidth() const override {
        CheckUiThread();
        return m_width;
    }
    int TermHeight() const override {
        CheckUiThread();
        return int(m_rows.size());
    }
    int PageState() const override {
        CheckUiThread();
        // An offline session reports 0 whatever m_state holds; SubState does not look at m_online.
        return m_online ? m_state : 0;
    }
    int SubState() const override {
        CheckUiThread();
        return m_subState;
    }
    std::string RowsText(int first, int last, bool absolute) const override {
        CheckUiThread();
        // Only recorded for a test to look at; the rows returned are the same either way.
        m_lastAbsolute = absolute;
        std::string out;
        // The last row is included, and CR LF stands between rows but not after the last: rows 0
        // to 1 at width 80 give 80 + 2 + 80 = 162 bytes. The caller must keep both ends within the
        // screen.
        for (int r = first; r <= last; ++r) {
            if (r > first) out += "\r\n";
            out += m_rows[size_t(r)];
        }
        return out;
    }
    std::string AttrText(int first, int last) const override {
        // Colours are not modelled: one reset sequence goes before the plain rows. RowsText makes
        // the thread check and also sets m_lastAbsolute to false.
        return "\x1b[0m" + RowsText(first, last, false);
    }
    std::string SelectedText() const override {
        CheckUiThread();
        return m_selection;
    }
    int CaretX() const override {
        CheckUiThread();
        return m_caretX;
    }
    int CaretY() const override {
        CheckUiThread();
        return m_caretY;
    }
    void Send(const std::string& bytes) override {
        CheckUiThread();
        // Recorded without a look at m_online. SessionActionsAndPosts needs this to see that the
        // module itself holds back a send while offline.
        m_sent.push_back(bytes);
        m_awaitingData = true;
    }
    void Disconnect() override {
        CheckUiThread();
        m_online = false;
        ++m_disconnects;
    }
    void Reconnect() override {
        CheckUiThread();
        m_online = true;
        ++m_reconnects;
    }

    int m_serial;
    int m_width;
    std::vector<std::string> m_rows;
    ScriptSiteInfo m_site;
    bool m_online = true;
    int m_state = 0, m_subState = 300;
    std::string m_selection;
    int m_caretX = 0, m_caretY = 0;
    std::vector<std::string> m_sent;
    bool m_awaitingData = false;
    int m_disconnects = 0, m_reconnects = 0;
    mutable bool m_lastAbsolute = false;
};

// Stands in for the main frame: receives WM_SCRIPT_INFO like the real one.
class CTestFrame : public QObject, public CMsgTarget {
public:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_SCRIPT_INFO) return HandleScriptInfoMessage(wParam);
        return 0;
    }
    QObject* MsgObject() override { return this; }
};

class CTestBridge : public CScriptBridge {
public:
    explicit CTestBridge(const std::string& workDir) : m_workDir(workDir) {
        // The latest bridge made decides which thread counts as the UI thread, for CEmuSession's
        // checks too.
        g_testUiThread = std::this_thread::get_id();
    }

    CTestSession& AddSession(int serial) { return Add(std::make_unique<CTestSession>(serial)); }
    // Takes ownership and returns the concrete type, so a test can reach fields that
    // CScriptSession does not have. The reference stays valid when more sessions are added,
    // because the vector holds pointers, and ends with the bridge.
    template <class T>
    T& Add(std::unique_ptr<T> session) {
        // Taken before the move, which leaves session null.
        T& ref = *session;
        m_sessions.push_back(std::move(session));
        return ref;
    }

    // ---- any thread ----
    std::string WorkDir() const override { return m_workDir; }
    ScriptHostOptions HostOptions() const override {
        std::lock_guard<std::mutex> hold(m_lock);
        // The copy is made while the lock is held, so a script thread cannot get half-changed
        // options.
        return m_options;
    }
    void SetOptions(const ScriptHostOptions& options) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_options = options;
    }
    int ConfigInt(const std::string& key) const override {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = m_config.find(key);
        // A key that was not set gives 1, not 0; ModuleFunctionEdgeCases expects this for
        // 'Missing'.
        return it == m_config.end() ? 1 : it->second;
    }
    void PostScriptInfo(const std::string& text) override {
        PostMessage(&m_frame, WM_SCRIPT_INFO, MakeScriptInfoParam(text));
    }
    void PostCommand(int id) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_commands.push_back(id);
    }
    void StartPictureJob(const std::string& url, const std::string& title) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pictures.emplace_back(url, title);
    }

    // ---- UI thread ----
    int SessionCount() const override {
        CheckUiThread();
        return int(m_sessions.size());
    }
    std::optional<int> SessionIdAt(int tab) const override {
        CheckUiThread();
        // Must come before the fallback below: m_active is 0 even when there are no sessions.
        if (m_sessions.empty()) return std::nullopt;
        // A tab outside the list means the active session, so with a single session of serial 1,
        // tab 5 gives 1.
        if (tab < 0 || tab >= int(m_sessions.size())) tab = m_active;
        return m_sessions[size_t(tab)]->Serial();
    }
    CScriptSession* FindSession(int serial) override {
        CheckUiThread();
        // The first match wins if two sessions were added with the same serial.
        for (auto& s : m_sessions)
            if (s->Serial() == serial) return s.get();
        return nullptr;
    }
    CScriptSession* ActiveSession() override {
        CheckUiThread();
        return m_sessions.empty() ? nullptr : m_sessions[size_t(m_active)].get();
    }
    int DefaultTermWidth() const override {
        CheckUiThread();
        return 80;
    }
    int DefaultTermHeight() const override {
        CheckUiThread();
        return 24;
    }
    std::string AntiIdleString() const override {
        CheckUiThread();
        return m_antiIdle;
    }
    void SetAntiIdleString(const std::string& text) override {
        CheckUiThread();
        m_antiIdle = text;
    }
    int IdleTime() const override {
        CheckUiThread();
        return m_idleTime;
    }
    void SetIdleTime(int seconds) override {
        CheckUiThread();
        m_idleTime = seconds;
    }
    void ConnectByName(const std::string& name) override {
        CheckUiThread();
        m_connects.push_back(name);
    }
    void ConnectAddress(const std::string& address, int port) override {
        CheckUiThread();
        m_connects.push_back(address + ":" + std::to_string(port));
    }
    void SetAutoReply(const std::optional<std::string>& text) override {
        CheckUiThread();
        m_autoReply = text;
        // Counted because an empty m_autoReply alone does not tell a reply taken away from one
        // that was not set.
        ++m_autoReplyCalls;
    }
    std::optional<std::string> ChooseFile(const std::string& filter) override {
        CheckUiThread();
        m_lastFilter = filter;
        // Plays the time the dialog is open: a test can fire hooks or let time pass here. The
        // chosen file is read afterwards, so the callback may still change it.
        if (m_whileChoosing) m_whileChoosing();
        return m_chosenFile;
    }
    std::string UnescapeUserString(const std::string& text) const override {
        // Enough of the user-text escapes for the tests: \n, \r and ^X.
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                // The character after a backslash is used up with it, so two backslashes give one.
                // A backslash at the very end of the text is kept.
                char c = text[++i];
                out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
            } else if (text[i] == '^' && i + 1 < text.size()) {
                // ^[ gives 91 - 64 = 27, the escape character.
                out += char(text[++i] - 64);
            } else {
                out += text[i];
            }
        }
        return out;
    }
    void SetStatusText(int pane, const std::string& text) override {
        CheckUiThread();
        m_status.emplace_back(pane, text);
    }

    std::string LastStatus() const {
        return m_status.empty() ? std::string() : m_status.back().second;
    }
    std::vector<int> Commands() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_commands;
    }

    std::string m_workDir;
    // Mutable because the const getters lock it as well.
    mutable std::mutex m_lock;
    ScriptHostOptions m_options;
    std::map<std::string, int> m_config;
    std::vector<int> m_commands;
    std::vector<std::pair<std::string, std::string>> m_pictures;
    std::vector<std::unique_ptr<CScriptSession>> m_sessions;
    // Index into m_sessions. It must stay below their number once there are any, since
    // ActiveSession and SessionIdAt use it unchecked.
    int m_active = 0;
    std::string m_antiIdle = "^@";
    int m_idleTime = 180;
    std::vector<std::string> m_connects;
    std::optional<std::string> m_autoReply;
    int m_autoReplyCalls = 0;
    std::optional<std::string> m_chosenFile;
    std::function<void()> m_whileChoosing;  // the user at the file dialog
    std::string m_lastFilter;
    std::vector<std::pair<int, std::string>> m_status;
    CTestFrame m_frame;
};

// A fresh program folder with a script folder holding the given `globals`.
inline std::string MakeProgramFolder(const std::string& globalsSource) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the six
    // X.
    char pattern[] = "/tmp/vexal-script-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/script");
    std::ofstream(dir + "/script/globals.py") << globalsSource;
    // Ends in a slash, so callers append names directly, as in m_dir + "script/hello.py".
    return dir + "/";
}

// Replaces an existing file and keeps line ends as given. The stream is closed at the end of the
// statement, so the text can be read back at once. The folder must exist already.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Permission bits of a file or folder, -1 when it is missing.
inline int FileMode(const std::string& path) {
    struct stat st {};
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so a folder
    // only its owner may use gives 0700.
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
