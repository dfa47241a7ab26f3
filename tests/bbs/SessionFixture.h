// A headless session for the page-state tests: the real emulator, the real recogniser, and a
// host that records what the recogniser asks of its view.
#pragma once

#include "session/page/ViewStatus.h"
#include "session/emu/AnsiEmulator.h"
#include "tests/lib/WholeFile.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Bytes travel from Feed() into m_emu, which reports back through OnRowsChanged(); that runs
// m_status, whose m_state is then read. The setters of the host interface store what they are told
// in public members, so a test can preset the answers and inspect the requests.
class TestSession : public ITerminalHost, public IEmulatorObserver, public IPageStateHost {
public:
    // Attach() comes last, so the recogniser is bound to an emulator that already has its overlay,
    // settings and size.
    explicit TestSession(int kind, int cols = 80, int rows = 24)
        : m_kind(kind), m_cols(cols), m_rows(rows) {
        EmulatorSettings s;
        s.siteType = kind;
        s.termWidth = cols;
        s.termHeight = rows;
        s.beepWhenMsg = false;
        m_emu.SetOverlay(&m_overlay);
        m_emu.SetSettings(s);
        m_emu.Reset();
        m_status.Attach(&m_emu, this);
    }

    // Feeds the bytes in pieces of the given size (0: whole) and returns the state after each
    // piece.
    std::vector<int> Feed(const std::string& bytes, std::size_t piece = 0) {
        // Five bytes in pieces of 2 go in as 2, 2 and 1 and give three states. Empty input gives
        // no state, as the loop never runs.
        std::vector<int> states;
        if (piece == 0) piece = bytes.size();
        for (std::size_t i = 0; i < bytes.size(); i += piece) {
            m_emu.Feed(bytes.substr(i, piece));
            states.push_back(m_status.m_state);
        }
        return states;
    }
    // Cuts are ascending byte offsets; one that would make an empty piece is skipped. Ten bytes
    // with cuts 3, 3, 7, 12 go in as 0-3, 3-7 and 7-10. Unlike Feed(), empty input still yields
    // one state.
    std::vector<int> FeedAt(const std::string& bytes, const std::vector<std::size_t>& cuts) {
        std::vector<int> states;
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            if (cut <= from || cut >= bytes.size()) continue;
            m_emu.Feed(bytes.substr(from, cut - from));
            states.push_back(m_status.m_state);
            from = cut;
        }
        m_emu.Feed(bytes.substr(from));
        states.push_back(m_status.m_state);
        return states;
    }

    // The emulator's host and IPageStateHost share these two.
    bool IsOnline() const override { return m_online; }
    int ReplayMode() const override { return m_replay; }
    // Texts for other panes are dropped, so m_statusTexts holds the connection pane's history
    // alone.
    void SetStatusText(int pane, const std::string& text) override {
        if (pane == CViewSTatus::kPaneConnection) m_statusTexts.push_back(text);
    }

    // IEmulatorObserver
    void OnRowsChanged(ScreenDamage& damage) override {
        // Without readPage the recogniser does not run and m_state keeps its earlier value.
        if (damage.readPage) m_status.AfterChunk();
    }

    // IPageStateHost
    int SiteKind() const override { return m_kind; }
    int TermWidth() const override { return m_cols; }
    int TermHeight() const override { return m_rows; }
    bool HttpUpload() const override { return m_httpUpload; }
    int SessionId() const override { return 7; }
    void NotifyNewMail(bool on) override { m_mailNotices.push_back(on); }
    bool PopEditDlg() const override { return m_popEdit; }
    void SetPopEditDlg(bool on) override { m_popEdit = on; }
    bool EditDlgShown() const override { return m_editShown; }
    // Keeps the latest value for EditDlgShown() and the whole sequence, so a repeated show can be
    // told from a single one.
    void ShowEditDlg(bool show) override {
        m_editShown = show;
        m_editShows.push_back(show);
    }
    void OpenUploadDlg() override { ++m_uploadsOpened; }

    int m_kind;
    int m_cols;
    int m_rows;
    bool m_online = true;
    int m_replay = 0;
    bool m_httpUpload = false;
    bool m_popEdit = false;
    bool m_editShown = false;
    int m_uploadsOpened = 0;
    std::vector<std::string> m_statusTexts;
    std::vector<bool> m_mailNotices;
    std::vector<bool> m_editShows;
    CScreenOverlay m_overlay;  // where the recogniser's read mark is shown, as a session owns one
    // Members are destroyed in reverse order: m_status goes before the emulator it is attached to,
    // and the emulator before its overlay. Keep the three in this order.
    CAnsiEmulator m_emu{this, this};
    CViewSTatus m_status;
};

// Kind 3 and "articles" give "/bbs/screens/k3_articles.ans" below the test data directory.
inline std::string ReadScreenDump(int kind, const std::string& name) {
    const std::string path = std::string(VEXAL_TEST_DATA) + "/bbs/screens/k" +
                             std::to_string(kind) + "_" + name + ".ans";
    return ReadWholeFile(path);
}
