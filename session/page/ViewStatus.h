// The page-state recogniser: after every received chunk each session classifies what its BBS
// shows (menu, list, article, article end, chat room, talk page, editor, title prompt, prompt,
// instant message) from the screen cells and the cursor alone. Everything that automates a BBS
// keys on the pair (BbsPageState, PageSubState) kept here. The same object finds the new-mail
// mark, marks the first new row after an article page scrolled and holds the last captured
// instant message. It never sends anything.
#pragma once

#include "session/page/Message.h"
#include "session/core/PageStates.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CAnsiEmulator;
class CMsgTarget;
struct TermRect;

// What the recogniser asks of its session (the view implements it; every method has a
// harmless default so that tests and replay run without a window).
class IPageStateHost {
public:
    virtual ~IPageStateHost() = default;
    virtual int SiteKind() const { return 1; }  // SiteType 0..5
    virtual int TermWidth() const { return 80; }
    virtual int TermHeight() const { return 24; }
    virtual bool IsOnline() const { return true; }
    virtual int ReplayMode() const { return 0; }       // CVexalView::m_replayMode
    virtual bool HttpUpload() const { return false; }  // the site's "HttpUpload" key
    virtual int SessionId() const { return 0; }
    // What WM_NEW_MAIL carries as wParam (the view).
    virtual std::uintptr_t ViewHandle() const { return 0; }
    // Status-bar pane text; the default writes the main frame's pane.
    virtual void SetStatusText(int pane, const std::string& gbkText);
    // The new-mail mark appeared (true) or went (false). The default sends WM_NEW_MAIL to
    // g_pageStateHooks.mainFrame with wParam ViewHandle() and lParam 1 or 0.
    virtual void NotifyNewMail(bool on);
    // The editor pop-up: CVexalView::m_popEditDlg, whether the editor dialog was shown by the
    // pop-up, and showing or hiding it.
    virtual bool PopEditDlg() const { return false; }
    virtual void SetPopEditDlg(bool) {}
    virtual bool EditDlgShown() const { return false; }
    virtual void ShowEditDlg(bool /*show*/) {}
    virtual void OpenUploadDlg() {}
};

// Program-wide connections the recogniser calls out through; unset members do nothing.
struct PageStateHooks {
    CMsgTarget* mainFrame = nullptr;  // receives WM_NEW_MAIL
    // Script hook "OnGetMessage": true when it filled the message.
    std::function<bool(int sessionId, CMessage& message)> getMessage;
    // Whether the user's script module is loaded (the hook "OnGetStatus" may decide).
    std::function<bool()> scriptModuleLoaded;
    // Script hook "OnGetStatus": false when missing or failed (the pair then reads 0/0).
    std::function<bool(int sessionId, int& state, int& subState)> getStatus;
};
extern PageStateHooks g_pageStateHooks;

// The options the recogniser reads; the view fills them from the option store at connect and
// whenever the options change.
struct PageStateOptions {
    bool siteStatus = true;          // SiteStatus: run the recogniser at all
    bool readflag = true;            // Readflag: mark the first new row of a scrolled page
    bool enablePython = false;       // EnablePython
    bool pythonStatus = false;       // PythonStatus: the script decides the page state
    bool popEditDlgWhenEdit = true;  // PopEditDlgWhenEdit
    bool httpUploadDlg = true;       // HttpUploadDlg
};

class CViewSTatus {
public:
    static constexpr int kSlots = 48;
    static constexpr int kSlotSize = 257;
    static constexpr int kPaneConnection = 125;

    CViewSTatus();
    CViewSTatus(const CViewSTatus&) = delete;
    CViewSTatus& operator=(const CViewSTatus&) = delete;
    virtual ~CViewSTatus();

    // Binds to a session at connect, reconnect, SSH start and replay start: site kind and size
    // from the owner, state 0, a clear snapshot. Nothing happens when either pointer is null.
    void Attach(CAnsiEmulator* emulator, IPageStateHost* owner);

    // The page-state step after a parsed chunk: when the options, the session and the site
    // kind allow it, recognise, pop the editor up or down, report the new-mail mark and open
    // the upload dialog. The view then recomputes its hot area (always).
    void AfterChunk();

    // One recognition pass; returns the new state.
    int Recognize();
    // 1 when the new-mail mark is on screen (and blinking); kept in m_newMail.
    int CheckNewMail();
    int CountScrolledLines();
    void Snapshot(bool clear);

    // The pair as readers see it: 0 while offline or replaying, whatever the fields hold.
    int State() const;
    int SubState() const;

    // Instant messages on screen (every kind but Maple; the Maple form on the last row).
    bool CaptureMessage();
    bool CaptureMapleMessage();

    // ---- screen entry readers ----
    // Reading progress 0..100, or -1 when no article is shown.
    int GetReadPercent() const;
    // The bottom row is the classic pager of PttBBS-like Maple sites: a page number and key
    // hints, no percentage.
    bool ShowsClassicPager() const;
    // Rows 0..2 are an article's header, as the kind's pager draws it on the first page.
    bool ShowsArticleHeader() const;
    // The page number the classic pager shows (1 on an article's first page), or 0.
    int ClassicPagerPage() const;
    // The board name between the last "[" and the next "]" of row 0.
    std::string GetBoardName() const;
    // The menu item under the mouse: its cell span and the keys (at most three bytes) that
    // select it. Rectangle: left column, top line, right column (exclusive), bottom line.
    bool GetMenuItemKeys(int mouseColumn, int line, TermRect& rect, char keys[4]) const;
    // Column of an item label at or left of the start column on the line, 0 when none.
    int FindItemLabel(int startColumn, int line) const;

    PageStateOptions m_options;

    CMessage m_message;
    std::uint32_t m_captureCount = 0;  // messages captured so far (each handled once)
    std::int32_t m_multiLineReply = 0;
    std::uint8_t m_pageTurned = 0;
    std::uint8_t m_uploadPage = 0;
    std::int32_t m_state = 0;
    std::int32_t m_subState = 0;
    std::int32_t m_prevState = 0;
    std::int32_t m_prevSubState = 0;
    std::uint8_t m_digestEntryIsFile = 0;
    std::int32_t m_scrolledLines = 0;
    std::int32_t m_markedLine = -1;
    std::uint8_t m_newMail = 0;
    std::uint8_t m_kbsPreview = 0;
    std::int32_t m_siteKind = 1;
    std::int16_t m_cols = 80;
    std::int16_t m_rows = 24;
    CAnsiEmulator* m_emu = nullptr;
    IPageStateHost* m_view = nullptr;
    const void* m_owner = nullptr;
    std::unique_ptr<char[]> m_snapshot;  // kSlots x kSlotSize
    char m_work[260] = {};

private:
    // One row's text as the row reader gives it (at most 256 characters and a terminator).
    struct Row {
        char text[260];
        int length = 0;
        std::string_view View() const { return {text, std::size_t(length)}; }
    };

    int RecognizeGeneric();
    int RecognizeMaple();
    bool IsBarRow(int k) const;
    int IsListPage();
    bool IsPromptLine() const;
    int GetArticleState();
    bool IsEditorPage() const;
    bool IsChatRoom() const;
    bool IsTalkPage() const;
    int GetMapleListKind();
    bool IsMapleMenu() const;
    bool ShowsBarredListLayout();
    bool CursorOnNumberedEntry() const;
    void FollowUps(std::string& statusText);
    void ClearMark();
    void SetMark(int line);
    bool LastRowDiffersFromSnapshot() const;
    bool SameAsSlot(const Row& row, int slot) const;
    int SnapshotShift(int from) const;
    bool ScrolledUpFromSnapshot() const;

    int CursorRow() const;
    int CursorCol() const;
    int LastRow() const { return m_rows - 1; }
    Row ReadRow(int row) const;
    char CharAt(int column, int line) const;
    char* Slot(int i) const { return m_snapshot.get() + i * kSlotSize; }
};
