// The terminal emulator: turns the host's byte stream into cells of its screen buffer, keeps
// the in-band links and offers the screen readers every other part of the program uses.
// One emulator lives inside each session view and runs on the user-interface thread.
#pragma once

#include "session/emu/ScreenBuffer.h"
#include "session/emu/ScreenOverlay.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// View timers the emulator asks for; the view owns the timer table and, when one fires,
// kills it and calls CAnsiEmulator::OnResumeTimer / OnZmodemTimer.
constexpr std::uint32_t ID_TIMER_RESUME = 3013;
constexpr std::uint32_t ID_TIMER_ZMODEM = 3014;
// The longest pause a host may ask for with CSI n M; animations use far shorter ones, and a
// huge n would otherwise freeze the screen for days.
constexpr int kMaxPauseMs = 5000;

// A rectangle of cells as the view keeps its hot area and selection: rows top..bottom,
// columns from left up to right. Empty when left == right and top == bottom.
struct TermRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool IsEmpty() const { return left == right && top == bottom; }
    // Whether the cell lies inside, the rows top..bottom in order: as a block, columns
    // left..right-1 of every row; as a stream, the text from left on the top row to right-1 on
    // the bottom row. An empty rectangle holds no cell.
    bool HoldsCell(int column, int row, bool block) const {
        if (row < top || row > bottom) return false;
        if (block || top == bottom) return column >= left && column < right;
        if (row == top) return column >= left;
        if (row == bottom) return column < right;
        return true;
    }
    bool operator==(const TermRect& o) const = default;
};

// What the emulator needs to know of the site and the options; the view fills it at connect
// (and again when the options change). Sizes take effect at the next Reset.
struct EmulatorSettings {
    int termWidth = 80;         // W, 40..256
    int termHeight = 24;        // H, 12..48
    int siteType = 1;           // SiteType: 0 plain telnet, 1..5 BBS kinds (2 Maple)
    int displayConversion = 0;  // 0 none, 1 BIG5->GB, 2 GB->BIG5, 3 BIG5 as is, 4 UTF-8->GB
    int maxHistLine = 0;        // ring slots ("MaxHistLine"); 0 takes the site kind's default
    bool sshBbs = false;        // site key "SSHbbs": runs are offered to the auto-login matcher
    // options
    bool forceHiLight = false;  // ForceHiLight: the default attribute is bold
    bool enableM = true;        // EnableM: honour the CSI n M pause
    bool beepWhenMsg = true;    // BeepWhenMsg
    bool vxtDraw = false;       // VxtDraw: repaint after every run while replaying
    bool selectStay = false;    // SelectStay
    bool showIpAuto = false;    // ShowIPAuto
    bool bakAutoIp = true;      // BakAutoIP
    bool siteStatus = true;     // SiteStatus: run the page-state step after a chunk
};

// What the emulator needs of whoever shows the terminal: its online, replay and pause state,
// timers, the bell, the answers it sends and the repaint of changed rows. Every method has a
// harmless default so that the emulator runs on its own (tests, benchmarks, the connecting
// screen before a view exists).
class ITerminalHost {
public:
    virtual ~ITerminalHost() = default;

    virtual bool IsOnline() const { return false; }
    virtual int ReplayMode() const { return 0; }     // CVexalView::m_replayMode
    virtual bool IsPaused() const { return false; }  // CVexalView::m_paused
    virtual void SetPaused(bool) {}
    virtual void SetTimer(std::uint32_t /*id*/, int /*ms*/) {}
    virtual void Beep() {}
    // Bytes the emulator answers with (the ZMODEM refusal); nothing is sent while replaying.
    virtual int Send(const char* /*bytes*/, int length) { return length; }
    // Repaint rows from..to (screen rows) and clear their repaint flags.
    virtual void RepaintRows(int /*from*/, int /*to*/) {}
    // Display conversions 1 and 2 of a text run, in place, same length; the default runs the
    // site conversions of the character-set module.
    virtual void ConvertDisplayRun(std::string& run, int conversion);
};

// What one parse pass changed, told to the observer just before the rows are repainted. The
// host's step after the pass (the page recogniser, the hot area, the selection, the IP marks)
// may widen the rows with Add; the emulator then repaints from..to.
struct ScreenDamage {
    int from = 0;
    int to = 0;
    int height = 24;  // screen rows: a repaint never spans more, the newest rows are kept
    // The pass ended neither replaying nor paused: the mouse pointer follows the new screen.
    bool settled = false;
    // Settled, online on a BBS kind with the page-state step on: the page may be recognised.
    bool readPage = false;

    // Widens the rows to repaint by rows first..last (in either order).
    void Add(int first, int last);
};

// What the emulator tells whoever shows it: what a pass changed, an erased screen, the status
// line and the end of each chunk. The defaults let the emulator run without one.
class IEmulatorObserver {
public:
    virtual ~IEmulatorObserver() = default;

    // A parse pass has ended (or, while replaying with VxtDraw, a run was written).
    virtual void OnRowsChanged(ScreenDamage& /*damage*/) {}
    // The screen was erased (the long-line overlay closes).
    virtual void OnScreenErased() {}
    virtual void SetStatusText(int /*pane*/, const std::string& /*text*/) {}
    // A chunk has been parsed to its end. ownCopy is false when it was the socket's receive
    // buffer, which goes back to the socket; post WM_DATA_READY when more chunks are queued.
    virtual void OnChunkDone(bool /*ownCopy*/) {}
};

struct LinkSlot {
    static constexpr int kValueSize = 100;
    std::uint8_t m_inUse = 0;
    // What the markup's key was: a link ("href"), a reply button ("reply"), a command ("command").
    enum Kind : std::uint8_t { kNone = 0, kHref = 1, kReply = 2, kCommand = 3 };
    std::uint8_t m_kind = kNone;
    char m_value[kValueSize] = {};
};

// One escape sequence as read by the tokenizer.
struct EscapeToken {
    static constexpr int kMaxParams = 20;
    // ESC .. final byte or end of body (at most 255 bytes); it points into the data being
    // parsed and is valid only while the token is executed.
    const char* m_raw = "";
    int m_rawLength = 0;
    int m_paramCount = 0;  // an empty parameter list is one parameter of -1
    int m_params[kMaxParams] = {};
    bool m_hasBody = false;
    bool m_csi = false;  // began ESC "["
    std::uint8_t m_final = 0;
    char m_body[255] = {};  // between the angle brackets, at most 254 bytes
    int m_bodyLength = 0;

    int First() const { return m_paramCount > 0 ? m_params[0] : 0; }
};

class CAnsiEmulator {
public:
    static constexpr int kLinkSlots = 256;

    // Either may be null: the emulator then runs with the harmless defaults.
    explicit CAnsiEmulator(ITerminalHost* host = nullptr, IEmulatorObserver* observer = nullptr);
    CAnsiEmulator(const CAnsiEmulator&) = delete;
    CAnsiEmulator& operator=(const CAnsiEmulator&) = delete;
    // The observer changes with the window that shows the session (null: the defaults).
    void SetObserver(IEmulatorObserver* observer);

    // Sizes are bounded to what a line and the row bookkeeping hold (1..256 columns, 1..255 rows).
    void SetSettings(const EmulatorSettings& settings);
    const EmulatorSettings& Settings() const { return m_settings; }
    // The site's auto-login matcher, offered every text run of an SSH BBS session after its
    // display conversion; none by default.
    void SetRunMatcher(std::function<void(std::string_view run)> matcher);
    // Where the article-title reader learns the recogniser's page state (0 without one).
    void SetPageStateSource(std::function<int()> source);
    // What the readers show over the host's cells (null: the host's cells alone); its owner
    // keeps it alive while the emulator reads it. Each Feed lets it drop what the host undoes.
    void SetOverlay(CScreenOverlay* overlay) { m_overlay = overlay; }
    CScreenOverlay* Overlay() const { return m_overlay; }

    // ---- stream ----
    // At connect, SSH start and replay: blank screen of the site's size, default attribute.
    void Reset();
    // Takes one chunk. Returns false (and takes nothing) while an earlier chunk is still being
    // parsed (paused or waiting); the caller keeps the chunk queued. The emulator always parses
    // its own copy; copy only tells the observer, at the end, whose buffer it was.
    bool Feed(const char* bytes, int length, bool copy = true);
    bool Feed(std::string_view bytes) { return Feed(bytes.data(), int(bytes.size()), true); }
    // The parse loop; also run by the pause timer and by ResumeAfterKey.
    void ProcessData();
    // Timer 3013 fired: one pass runs although the view is paused.
    void OnResumeTimer();
    // Timer 3014 fired: the ZMODEM refusal notice has been shown long enough.
    void OnZmodemTimer();
    void MarkLinesDirty(int from, int to);
    void NormalizeBlankCells();

    // ---- screen readers (rows are screen rows: there is no scroll-back); they show the
    // overlay's cells where it has any ----
    int GetRowText(char* out, int row, int count = 0, int start = 0) const;
    std::string GetRowText(int row, int count = 0, int start = 0) const;
    // Rows first..last (-1: first), W characters each, joined by CR LF; nothing is written
    // (out stays untouched, result 0) when a row is outside the buffer. out holds (W+3) x rows.
    int GetRowsText(char* out, int first, int last = -1) const;
    std::string GetRowsText(int first, int last = -1) const;
    // out holds 257 bytes. Without trimming returns 255; with trimming the length left after
    // cutting trailing spaces.
    int GetLineChars(char* out, int row, bool trim) const;
    bool IsRowBlank(int row) const;
    std::string GetArticleTitle() const;
    // 0 single-byte (or outside 0..255), 1 lead byte of a GBK pair, 2 trail byte.
    int GetDbcsPart(int column, int row) const;
    int FindWordBoundary(int column, int row, bool leftward, int mode) const;

    // ---- cells, cursor, links and repaint flags ----
    // The first Reset has made the screen; until then every row reads as the fallback line.
    bool IsScreenReady() const { return m_buffer.m_ready; }
    // The row's 256 cells as shown, or the fallback line's for a row outside the screen; read
    // only, and good until the screen or its overlay next changes.
    ScreenRowView RowCells(int row) const {
        return ScreenRowView(ShownCells(row), CScreenLine::kCells);
    }
    const ScreenCell& Cell(int column, int row) const { return ShownCells(row)[column]; }
    // The host's own line at a screen row (null outside the screen), as the overlay keys it.
    const CScreenLine* ScreenLine(int row) const { return m_buffer.Line(row); }
    bool IsRowDirty(int row) const { return m_buffer.IsLineDirty(row); }
    // The painter's question: true when the row is to be repainted; its flag is cleared.
    bool TakeRowDirty(int row);
    // Heap bytes the screen holds (memory reports).
    std::size_t ScreenBytes() const { return m_buffer.MemoryBytes(); }
    int CursorCol() const { return m_cursorCol; }
    int CursorRow() const { return m_cursorRow; }
    int LastLine() const { return m_lastLine; }
    // The attribute text is written with (bytes 1 to 4 of the cell).
    const ScreenCell& Attribute() const { return m_attr; }
    // Link slot 0..kLinkSlots-1; a cell names slot n by link index n + 1.
    const LinkSlot& Link(int slot) const { return m_links[slot]; }

    // ---- stream state ----
    // No chunk is in progress: Feed takes the next one.
    bool IsReady() const { return m_ready != 0; }
    // True while parsing waits for the ZMODEM notice timer.
    bool IsHeld() const { return m_zmodemHold; }
    // Parsing stopped at a replay marker until a key is pressed.
    bool IsWaitingForKey() const { return m_waitingForKey != 0; }
    // A key was pressed: a replay waiting at a marker goes on.
    void ResumeAfterKey();
    // True while the repaint at the end of a chunk runs.
    bool IsPainting() const { return m_painting != 0; }
    // TerminalMode 0..3: the site's at connect; the socket raises it to full before every
    // received chunk, so lower levels apply only to text fed otherwise.
    int Level() const { return m_level; }
    void SetLevel(int level) { m_level = level; }
    void UseFullLevel() { m_level = kFullLevel; }
    static constexpr int kFullLevel = 3;
    // A BEL arrived (or a late SGR above 100 marked one); the recogniser captures a message.
    bool BellRang() const { return m_bellRang != 0; }
    int BellCount() const { return m_bellCount; }
    // The recogniser captured the message one bell announced.
    void ConsumeBell();

    int Width() const { return m_settings.termWidth; }
    int Height() const { return m_settings.termHeight; }

private:
    // Tests plant cells behind the painter's back through this one door.
    friend struct EmulatorTestAccess;

    int m_bellCount = 0;
    std::uint8_t m_bellRang = 0;
    std::uint8_t m_resumeOnce = 0;
    std::uint8_t m_ready = 1;
    std::uint8_t m_waitingForKey = 0;
    int m_cursorCol = 0;
    int m_cursorRow = 0;
    int m_level = kFullLevel;  // TerminalMode 0..3
    std::uint8_t m_painting = 0;
    ScreenCell m_attr = ScreenCell::Blank();
    LinkSlot m_links[kLinkSlots];
    CScreenBuffer m_buffer;
    int m_lastLine = 23;
    int m_regionTop = 0;
    int m_regionBottom = 23;
    int m_savedCol = 0;
    int m_savedRow = 0;
    int m_dirtyFrom = 0;
    int m_dirtyTo = 0;
    EscapeToken m_token;

    enum class TokenResult { Complete, Incomplete, Skipped };

    ITerminalHost* m_host;
    IEmulatorObserver* m_observer;
    CScreenOverlay* m_overlay = nullptr;
    std::function<void(std::string_view)> m_runMatcher;
    std::function<int()> m_pageState;
    EmulatorSettings m_settings;
    std::string m_data;         // own copy of the chunk when it cannot be parsed in place
    const char* m_d = nullptr;  // the bytes being parsed: the caller's chunk or m_data
    bool m_ownsData = true;
    int m_pos = 0;
    int m_size = 0;
    std::string m_carry;        // incomplete escape sequence held for the next chunk
    std::string m_utf8Tail;     // incomplete UTF-8 character held for the next chunk
    bool m_zmodemStar = false;  // a "*" ended the last chunk
    bool m_zmodemHold = false;
    std::string m_run;        // text run buffer, reused
    std::string m_converted;  // a run after display conversion
    // The unconverted lead byte a converted run ended with, and its cell.
    struct HeldLead {
        std::uint8_t byte = 0;
        int row = 0;
        int column = 0;
    } m_heldLead;
    // Host state read once per parse pass: nothing inside a pass changes it but the emulator.
    bool m_pausedNow = false;
    bool m_onlineNow = false;
    bool m_replayNow = false;
    ScreenCell m_defaultLine[CScreenLine::kCells];  // a line of default cells, copied on erase

    // ---- executor: only the parser runs it; a host changes the screen by what it sends ----
    void Execute(const EscapeToken& token);
    void SetCursor(int column, int row);
    void SetCursorPosition(const EscapeToken& token);
    void EraseDisplay(int n);
    void EraseLine(int row, int column, int count);
    void DeleteChars(int n);
    void SetGraphicRendition(const EscapeToken& token);
    // Full clear (CSI 2 J): blank screen, home, links freed, carry-over dropped, bells cleared.
    void ClearScreen();
    // Writes a text run at the cursor with the current attribute.
    void PutText(const char* run, int length);
    // An in-band link or button: its text written with the link's slot in every cell.
    void PutMarkup(const EscapeToken& token);

    // A row's cells as readers see them: the overlay's where it annotates the row.
    const ScreenCell* ShownCells(int row) const {
        if (m_overlay && !m_overlay->IsEmpty())
            if (const ScreenCell* shown = m_overlay->Shown(m_buffer.Line(row))) return shown;
        return m_buffer.GetLineText(row);
    }
    ScreenCell DefaultCell() const;
    void AddDirtyRows(int from, int to);
    bool ParsingStopped() const;
    void RefreshHostState();
    void FillDefaultLine();
    bool CheckZmodem();
    // Finds the text run at the parse position and returns where it ends. When the run needs
    // no bytes dropped it is the data itself (clean); otherwise it is copied into m_run.
    int ScanTextRun(bool& clean);
    void PutRun(const char* run, int length);
    // Display conversion of a run in place (same length); true when its last byte is a lead
    // held unconverted for the next run.
    bool ConvertRun(std::string& run);
    void PutHeldLead(std::uint8_t lead, ScreenCell*& cells, int width, bool telnet);
    // Writes the text run at the parse position straight from the data (no conversion, no
    // auto-login matcher); returns where the run ended.
    int PutRunInPlace();
    void PutByte(std::uint8_t c, ScreenCell*& cells, int width, bool telnet);
    TokenResult Tokenize(int& next);
    TokenResult TokenizeCsi(int start, int& next);
    TokenResult SkipToFinal(int p, unsigned char lowestFinal, int& next);
    void LineFeed();
    void Wrap(ScreenCell*& cells);
    void RepaintNow();
    void FinishChunk();
    void ReplayMarker(const EscapeToken& token);
    void FreeLinks();
    std::string ConvertUtf8(const char* bytes, int length);
    bool IsWordChar(int column, int row) const;
    std::uint8_t CharAt(int column, int row) const;
};
