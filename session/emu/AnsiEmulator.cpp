// The stream side of the emulator: feeding chunks, text runs, the tokenizer, the ZMODEM
// refusal and the repaint at the end of each chunk.
#include "session/emu/AnsiEmulator.h"

#include "session/core/Charset.h"
#include "session/core/DbcsPairs.h"
#include "session/core/SiteRecord.h"

#include <algorithm>

namespace {

constexpr char ESC = 27;
constexpr char CAN = 24;
// The longest sequence that can still complete: ESC "[" 254 parameter bytes, the final,
// "<" 254 body bytes ">". An operating-system sequence may be longer but its content is thrown
// away, so cutting it changes nothing.
constexpr std::size_t kMaxCarry = 1024;

void CopyRaw(EscapeToken& t, const char* from, int length) {
    t.m_raw = from;
    t.m_rawLength = std::min(length, 255);
}

ITerminalHost& NullHost() {
    static ITerminalHost host;
    return host;
}

IEmulatorObserver& NullObserver() {
    static IEmulatorObserver observer;
    return observer;
}

// Number of bytes an incomplete UTF-8 character at the end of the text occupies (0 when the
// text ends on a character boundary or in bytes that can never complete).
std::size_t Utf8TailLength(const char* bytes, std::size_t length) {
    std::size_t back = 0;
    while (back < length && back < 3) {
        const unsigned char c = static_cast<unsigned char>(bytes[length - 1 - back]);
        if ((c & 0xC0) != 0x80) {
            std::size_t need = 0;
            if ((c & 0xE0) == 0xC0)
                need = 2;
            else if ((c & 0xF0) == 0xE0)
                need = 3;
            else if ((c & 0xF8) == 0xF0)
                need = 4;
            return need > back + 1 ? back + 1 : 0;
        }
        ++back;
    }
    return 0;
}

// The conversions that turn each received run into the other character set before it is written.
bool ConvertsRuns(int conversion) {
    return conversion == DisplayBig5ToGb || conversion == DisplayGbToBig5;
}

}  // namespace

void ITerminalHost::ConvertDisplayRun(std::string& run, int conversion) {
    ApplyDisplayConversion(run, conversion);
}

CAnsiEmulator::CAnsiEmulator(ITerminalHost* host, IEmulatorObserver* observer)
    : m_host(host ? host : &NullHost()), m_observer(observer ? observer : &NullObserver()) {
    m_run.reserve(512);
    // Zeroed cells are no default cell: the first erase fills the line, whatever the memory
    // the emulator was made in happened to hold (FillDefaultLine checks only its two ends).
    std::fill(std::begin(m_defaultLine), std::end(m_defaultLine), ScreenCell{});
}

void CAnsiEmulator::SetRunMatcher(std::function<void(std::string_view)> matcher) {
    m_runMatcher = std::move(matcher);
}

void CAnsiEmulator::SetPageStateSource(std::function<int()> source) {
    m_pageState = std::move(source);
}

void CAnsiEmulator::SetObserver(IEmulatorObserver* observer) {
    m_observer = observer ? observer : &NullObserver();
}

void CAnsiEmulator::SetSettings(const EmulatorSettings& settings) {
    m_settings = settings;
    m_settings.termWidth = std::clamp(m_settings.termWidth, 1, CScreenLine::kCells);
    m_settings.termHeight = std::clamp(m_settings.termHeight, 1, 255);
}

ScreenCell CAnsiEmulator::DefaultCell() const {
    ScreenCell c;
    InitDefaultCell(c, m_settings.forceHiLight);
    return c;
}

void CAnsiEmulator::FillDefaultLine() {
    const ScreenCell def = DefaultCell();
    if (m_defaultLine[0] == def && m_defaultLine[CScreenLine::kCells - 1] == def) return;
    std::fill(std::begin(m_defaultLine), std::end(m_defaultLine), def);
}

void CAnsiEmulator::FreeLinks() {
    for (auto& slot : m_links) slot = LinkSlot{};
}

void CAnsiEmulator::Reset() {
    const int rows = Height();
    int capacity = m_settings.maxHistLine;
    if (capacity <= 0) capacity = m_settings.siteType == SiteTelnet ? 65535 : rows;
    m_buffer.m_defaultCell = DefaultCell();
    m_buffer.Resize(rows, std::max(capacity, rows));
    m_attr = DefaultCell();
    FreeLinks();
    m_cursorCol = 0;
    m_cursorRow = 0;
    m_regionTop = 0;
    m_regionBottom = rows - 1;
    m_lastLine = rows - 1;
    // A new stream: nothing of the old one may leak into it.
    m_carry.clear();
    m_utf8Tail.clear();
    m_heldLead = HeldLead{};
    m_zmodemStar = false;
    if (!m_ready) {
        // A chunk was still pending (paused or waiting for a key): drop its rest so that the
        // new connection's data is not held up behind it.
        m_zmodemHold = false;
        m_waitingForKey = 0;
        m_pos = m_size = 0;
        m_ready = 1;
        m_observer->OnChunkDone(m_ownsData);
    }
    m_dirtyFrom = 0;
    m_dirtyTo = rows - 1;
}

void CAnsiEmulator::ClearScreen() {
    FillDefaultLine();
    m_buffer.m_defaultCell = m_defaultLine[0];
    for (int row = 0; row <= m_lastLine; ++row)
        std::copy(std::begin(m_defaultLine), std::end(m_defaultLine), m_buffer.GetLineCells(row));
    m_attr = m_defaultLine[0];
    m_cursorCol = 0;
    m_cursorRow = 0;
    m_savedCol = 0;
    m_savedRow = 0;
    FreeLinks();
    m_carry.clear();
    m_heldLead = HeldLead{};
    m_bellCount = 0;
    m_bellRang = 0;
    m_regionTop = 0;
    m_regionBottom = Height() - 1;
}

void ScreenDamage::Add(int first, int last) {
    if (first >= from && last <= to && first <= last) return;  // already inside
    if (first > last) std::swap(first, last);
    from = std::min(from, first);
    to = std::max(to, last);
    from = std::max(from, to - height + 1);
}

void CAnsiEmulator::AddDirtyRows(int from, int to) {
    ScreenDamage damage{m_dirtyFrom, m_dirtyTo, Height()};
    damage.Add(from, to);
    m_dirtyFrom = damage.from;
    m_dirtyTo = damage.to;
}

void CAnsiEmulator::MarkLinesDirty(int from, int to) {
    if (from > to) std::swap(from, to);
    for (int row = from; row <= to; ++row) m_buffer.SetLineDirty(row, true);
}

bool CAnsiEmulator::TakeRowDirty(int row) {
    if (!m_buffer.InBuffer(row) || !m_buffer.IsLineDirty(row)) return false;
    m_buffer.SetLineDirty(row, false);
    return true;
}

void CAnsiEmulator::ConsumeBell() {
    m_bellRang = 0;
    if (m_bellCount > 0) --m_bellCount;
}

std::string CAnsiEmulator::ConvertUtf8(const char* bytes, int length) {
    std::string in = std::move(m_utf8Tail);
    m_utf8Tail.clear();
    in.append(bytes, std::size_t(length));
    // A character cut by the chunk boundary waits for its remaining bytes.
    const std::size_t tail = Utf8TailLength(in.data(), in.size());
    m_utf8Tail.assign(in, in.size() - tail, tail);
    in.resize(in.size() - tail);

    return Utf8ToAnsi(in);
}

bool CAnsiEmulator::Feed(const char* bytes, int length, bool copy) {
    if (!m_ready) return false;
    m_ready = 0;
    m_ownsData = copy;
    if (length < 0) length = 0;

    // The chunk is parsed where it lies unless it must be joined to a carry-over or converted;
    // whatever is left when parsing stops early is copied (see ProcessData).
    const bool utf8 = m_host->IsOnline() && m_settings.displayConversion == DisplayUtf8ToGb;
    if (m_carry.empty() && !utf8) {
        m_d = bytes;
        m_size = length;
    } else {
        m_data = m_carry;
        m_carry.clear();
        if (utf8)
            m_data += ConvertUtf8(bytes, length);
        else
            m_data.append(bytes, std::size_t(length));
        m_d = m_data.data();
        m_size = int(m_data.size());
    }
    m_pos = 0;
    m_dirtyFrom = m_dirtyTo = m_cursorRow;

    if (m_overlay) m_overlay->BeginChunk(*this, m_settings.bakAutoIp);
    ProcessData();
    return true;
}

bool CAnsiEmulator::ParsingStopped() const {
    return (m_pausedNow && !m_resumeOnce) || m_waitingForKey || m_zmodemHold;
}

void CAnsiEmulator::RefreshHostState() {
    m_pausedNow = m_host->IsPaused();
    m_onlineNow = m_host->IsOnline();
    m_replayNow = m_host->ReplayMode() != 0;
}

void CAnsiEmulator::LineFeed() {
    m_heldLead = HeldLead{};
    if (m_cursorRow == m_regionBottom) {
        m_buffer.ScrollUp(m_regionTop, m_regionBottom, 1);
        AddDirtyRows(m_regionTop, m_regionBottom);
    } else if (m_cursorRow < Height() - 1) {
        SetCursor(m_cursorCol, m_cursorRow + 1);
    }
}

void CAnsiEmulator::ProcessData() {
    if (m_ready) return;  // no chunk pending: nothing to parse and no buffer to hand back
    RefreshHostState();
    while (m_pos < m_size) {
        if (ParsingStopped()) break;
        if ((m_zmodemStar || m_d[m_pos] == '*') && CheckZmodem()) continue;
        int end;
        if (!m_settings.sshBbs && !(m_onlineNow && ConvertsRuns(m_settings.displayConversion))) {
            end = PutRunInPlace();
        } else {
            // The run is converted or matched as a whole before it is written.
            bool clean = true;
            end = ScanTextRun(clean);
            if (clean && end > m_pos)
                PutRun(m_d + m_pos, end - m_pos);
            else if (!clean && !m_run.empty())
                PutRun(m_run.data(), int(m_run.size()));
        }
        m_pos = end;
        if (m_pos >= m_size) break;
        const char c = m_d[m_pos];
        if (c == ESC) {
            int next = m_pos;
            // Most sequences are a single ESC and "[": straight to the CSI reader.
            const TokenResult r = (m_pos + 1 < m_size && m_d[m_pos + 1] == '[')
                                      ? TokenizeCsi(m_pos + 2, next)
                                      : Tokenize(next);
            if (r == TokenResult::Incomplete) {
                const std::size_t n = std::min<std::size_t>(std::size_t(m_size - m_pos), kMaxCarry);
                m_carry.assign(m_d + m_pos, n);
                m_pos = m_size;
                break;
            }
            m_pos = next;
            if (r == TokenResult::Complete) {
                if (m_token.m_final == 'm')
                    SetGraphicRendition(m_token);
                else
                    Execute(m_token);
            }
        } else if (c == '\n') {
            ++m_pos;
            LineFeed();
        } else if (c == '\r') {
            ++m_pos;
            m_cursorCol = 0;
        }
        // otherwise the run was full: go on with the next one
    }
    const bool replaying = m_host->ReplayMode() != 0;
    if (!(m_settings.vxtDraw && replaying)) RepaintNow();
    if (m_pos < m_size) {
        // Parsing resumes later: keep the rest of the chunk, which the caller may reuse.
        if (m_d != m_data.data()) {
            m_data.assign(m_d + m_pos, std::size_t(m_size - m_pos));
            m_d = m_data.data();
            m_size -= m_pos;
            m_pos = 0;
        }
        return;
    }
    FinishChunk();
}

void CAnsiEmulator::FinishChunk() {
    m_ready = 1;
    m_data.clear();
    m_d = m_data.data();
    m_pos = m_size = 0;
    m_observer->OnChunkDone(m_ownsData);
}

void CAnsiEmulator::RepaintNow() {
    const bool replaying = m_host->ReplayMode() != 0;
    ScreenDamage damage{std::max(m_dirtyFrom, 0), m_dirtyTo, Height()};
    damage.settled = !replaying && (!m_host->IsPaused() || m_resumeOnce);
    damage.readPage = damage.settled && m_settings.siteStatus && m_host->IsOnline() &&
                      m_settings.siteType != SiteTelnet;
    m_painting = 1;
    m_observer->OnRowsChanged(damage);
    if (m_resumeOnce) {
        m_resumeOnce = 0;
        m_host->SetPaused(false);
        m_pausedNow = false;
    }
    m_host->RepaintRows(damage.from, damage.to);
    m_dirtyFrom = m_dirtyTo = m_cursorRow;
    m_painting = 0;
}

void CAnsiEmulator::ResumeAfterKey() {
    m_waitingForKey = 0;
    ProcessData();
}

void CAnsiEmulator::OnResumeTimer() {
    m_resumeOnce = 1;
    if (!m_ready)
        ProcessData();
    else {
        m_resumeOnce = 0;
        m_host->SetPaused(false);
    }
}

// ---- text runs ----

int CAnsiEmulator::ScanTextRun(bool& clean) {
    const char* d = m_d;
    const int limit = std::min(m_size, m_pos + CScreenLine::kCells);
    int p = m_pos;
    clean = true;
    for (; p < limit; ++p) {
        const unsigned char c = static_cast<unsigned char>(d[p]);
        if (c >= 32) continue;
        if (c == 27 || c == '\n' || c == '\r') return p;
        if (c == 0 || c == 14 || c == 15) {
            clean = false;
            break;
        }
    }
    if (clean) return p;
    m_run.clear();
    p = m_pos;
    while (p < m_size && m_run.size() < std::size_t(CScreenLine::kCells)) {
        const char c = m_d[p];
        if (c == ESC || c == '\n' || c == '\r') break;
        ++p;
        // SO and SI select character sets the terminal does not have; a NUL is padding.
        if (c == 14 || c == 15 || c == 0) continue;
        m_run.push_back(c);
    }
    return p;
}

void CAnsiEmulator::Wrap(ScreenCell*& cells) {
    m_heldLead = HeldLead{};
    if (m_cursorRow == m_regionBottom) {
        m_buffer.ScrollUp(m_regionTop, m_regionBottom, 1);
        AddDirtyRows(m_regionTop, m_regionBottom);
    } else if (m_cursorRow < Height() - 1) {
        SetCursor(m_cursorCol, m_cursorRow + 1);
    }
    cells = m_buffer.GetLineCells(m_cursorRow);
    m_cursorCol = 0;
    AddDirtyRows(m_cursorRow, m_cursorRow);
}

void CAnsiEmulator::PutText(const char* run, int length) {
    RefreshHostState();
    PutRun(run, length);
}

inline void CAnsiEmulator::PutByte(std::uint8_t c, ScreenCell*& cells, int width, bool telnet) {
    if (c < 7 || c > 9) {
        if (telnet) {
            // Wrap before storing: the character past the last column goes to the next row.
            if (m_cursorCol >= width) Wrap(cells);
            ScreenCell::StoreChar(cells[m_cursorCol], m_attr, c);
            ++m_cursorCol;
        } else if (m_cursorCol < CScreenLine::kCells) {
            ScreenCell::StoreChar(cells[m_cursorCol], m_attr, c);
            if (m_cursorCol == CScreenLine::kCells - 1)
                Wrap(cells);
            else
                ++m_cursorCol;
        }
        return;
    }
    if (c == 8) {
        if (m_cursorCol > 0) --m_cursorCol;
    } else if (c == 7) {
        if (m_settings.beepWhenMsg) m_host->Beep();
        ++m_bellCount;
        m_bellRang = 1;
    } else {
        // TAB: spaces up to the next tab stop of the column actually reached, so that the
        // result does not depend on where a chunk or a run happened to begin.
        const int spaces = 8 - (m_cursorCol % 8);
        for (int k = 0; k < spaces && (telnet || m_cursorCol < CScreenLine::kCells); ++k)
            PutByte(' ', cells, width, telnet);
    }
}

int CAnsiEmulator::PutRunInPlace() {
    const char* d = m_d;
    const int limit = std::min(m_size, m_pos + CScreenLine::kCells);
    const int startRow = m_cursorRow;
    const int width = Width();
    const bool telnet = m_settings.siteType == SiteTelnet;
    // Printable bytes that need no wrap are stored from locals; everything else goes through
    // PutByte with the cursor written back first.
    const int fastEnd = telnet ? width : CScreenLine::kCells - 1;
    const ScreenCell attr = m_attr;
    ScreenCell* cells = nullptr;
    int col = m_cursorCol;
    int p = m_pos;
    for (; p < limit; ++p) {
        const std::uint8_t c = std::uint8_t(d[p]);
        if (c < 32) {
            if (c == 27 || c == '\n' || c == '\r') break;
            // SO and SI select character sets the terminal does not have; a NUL is padding.
            if (c == 0 || c == 14 || c == 15) continue;
        }
        if (!cells) cells = m_buffer.GetLineCells(m_cursorRow);
        if (c >= 32 && col < fastEnd) {
            ScreenCell::StoreChar(cells[col], attr, c);
            ++col;
            continue;
        }
        m_cursorCol = col;
        PutByte(c, cells, width, telnet);
        col = m_cursorCol;
    }
    m_cursorCol = col;
    if (cells) {
        AddDirtyRows(startRow, startRow);
        if (m_settings.vxtDraw && m_replayNow) RepaintNow();
    }
    return p;
}

void CAnsiEmulator::PutRun(const char* run, int length) {
    if (length <= 0) return;
    const char* text = run;
    const bool convert = m_onlineNow && ConvertsRuns(m_settings.displayConversion);
    bool holdLast = false;
    if (convert || m_settings.sshBbs) {
        m_converted.assign(run, std::size_t(length));
        if (convert) holdLast = ConvertRun(m_converted);
        if (m_settings.sshBbs && m_runMatcher) m_runMatcher(m_converted);
        text = m_converted.data();
    }

    const int startRow = m_cursorRow;
    const int width = Width();
    const bool telnet = m_settings.siteType == SiteTelnet;
    ScreenCell* cells = m_buffer.GetLineCells(m_cursorRow);
    const int plain = holdLast ? length - 1 : length;
    for (int i = 0; i < plain; ++i) PutByte(std::uint8_t(text[i]), cells, width, telnet);
    if (holdLast) PutHeldLead(std::uint8_t(text[length - 1]), cells, width, telnet);
    AddDirtyRows(startRow, startRow);
    if (m_settings.vxtDraw && m_replayNow) RepaintNow();
}

// A double-byte character is converted as a whole: its lead byte may end one run (a colour
// change, a chunk boundary or a full run comes between) and its trail begin the next. The lead
// is then written unconverted and remembered; when the next run goes on in the cell after it
// with a trail byte, the pair is converted together and the lead's cell gets its converted
// byte, keeping its own colours (a two-colour character).
bool CAnsiEmulator::ConvertRun(std::string& run) {
    const std::size_t length = run.size();
    bool joined = false;
    if (m_heldLead.byte && m_cursorRow == m_heldLead.row && m_cursorCol == m_heldLead.column + 1 &&
        IsGbkTrailByte(std::uint8_t(run[0]))) {
        run.insert(run.begin(), char(m_heldLead.byte));
        joined = true;
    }
    // An unpaired lead at the end waits for its trail in the next run.
    std::uint8_t parts[2 * CScreenLine::kCells];  // a run holds at most 264 bytes
    bool holdLast = false;
    if (run.size() <= sizeof parts) {
        MarkDbcsParts([&run](std::size_t i) { return run[i]; }, run.size(), parts);
        holdLast = parts[run.size() - 1] == kDbcsLead && IsGbkLeadByte(std::uint8_t(run.back()));
    }
    std::string body = holdLast ? run.substr(0, run.size() - 1) : run;
    const char held = holdLast ? run.back() : 0;
    m_host->ConvertDisplayRun(body, m_settings.displayConversion);
    body.resize(run.size() - (holdLast ? 1 : 0), ' ');
    if (joined) {
        ScreenCell* cells = m_buffer.GetLineCells(m_heldLead.row);
        cells[m_heldLead.column].SetChar(std::uint8_t(body[0]));
        m_buffer.SetLineDirty(m_heldLead.row, true);
        body.erase(0, 1);
    }
    m_heldLead = HeldLead{};
    if (holdLast) body.push_back(held);
    run = std::move(body);
    run.resize(length, ' ');
    return holdLast;
}

void CAnsiEmulator::PutHeldLead(std::uint8_t lead, ScreenCell*& cells, int width, bool telnet) {
    const int row = m_cursorRow, column = m_cursorCol;
    PutByte(lead, cells, width, telnet);
    // Remembered only when it landed in the cell before the cursor; a wrap in between splits
    // the character across rows, where it cannot be joined.
    if (m_cursorRow == row && m_cursorCol == column + 1)
        m_heldLead = HeldLead{lead, row, column};
    else if (telnet && m_cursorCol == 1)
        m_heldLead = HeldLead{lead, m_cursorRow, 0};
}

// ---- tokenizer ----

namespace {

// The byte classes of an escape sequence: "0" to "?" may stand among the parameters, " " to
// "/" between them and the final byte.
bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }

bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }

}  // namespace

CAnsiEmulator::TokenResult CAnsiEmulator::Tokenize(int& next) {
    const char* d = m_d;
    const int start = m_pos;
    int p = m_pos;
    while (p < m_size && d[p] == ESC) ++p;
    if (p >= m_size) return TokenResult::Incomplete;
    const unsigned char c = static_cast<unsigned char>(d[p]);
    if (IsIntermediateByte(c)) return SkipToFinal(p, 0x30, next);
    if (c <= 64 || c >= 123) {
        next = p + 1;
        return TokenResult::Skipped;
    }
    if (c == ']') {
        for (int q = p + 1; q < m_size; ++q) {
            if (d[q] == 7 || d[q] == '\n' || d[q] == '\r') {
                next = q + 1;
                return TokenResult::Skipped;
            }
        }
        return TokenResult::Incomplete;
    }
    EscapeToken& t = m_token;
    if (c == '[') return TokenizeCsi(p + 1, next);
    t.m_paramCount = 0;
    t.m_csi = false;
    t.m_hasBody = false;
    t.m_bodyLength = 0;
    t.m_body[0] = 0;
    t.m_final = c;
    CopyRaw(t, d + start, p + 1 - start);
    next = p + 1;
    return TokenResult::Complete;
}

// An escape sequence that is not ours, from p: parameter and intermediate bytes, then a final
// byte from lowestFinal to "~"; dropped whole. A byte of no sequence ends it unconsumed, and an
// overlong one is dropped where it reached the bound.
CAnsiEmulator::TokenResult CAnsiEmulator::SkipToFinal(int p, unsigned char lowestFinal, int& next) {
    const char* d = m_d;
    const int bound = m_pos + 255;
    const auto byte = [d](int at) { return static_cast<unsigned char>(d[at]); };
    while (p < m_size && p < bound && (IsParameterByte(byte(p)) || IsIntermediateByte(byte(p))) &&
           byte(p) < lowestFinal)
        ++p;
    if (p >= m_size && p < bound) return TokenResult::Incomplete;
    if (p < m_size && p < bound && byte(p) >= lowestFinal && byte(p) <= '~') ++p;
    next = p;
    return TokenResult::Skipped;
}

CAnsiEmulator::TokenResult CAnsiEmulator::TokenizeCsi(int p, int& next) {
    const char* d = m_d;
    const int start = m_pos;
    const int escEnd = start + 1;  // where parsing resumes when only the ESC is dropped
    bool privateMode = false;
    if (p < m_size && d[p] == '?') {
        privateMode = true;
        ++p;
    }
    // Parameters are read while scanning: an empty list is one parameter -1, an empty piece
    // is 0, and only the first 20 count.
    EscapeToken& t = m_token;
    const int paramStart = p;
    int value = 0;
    int count = 0;
    for (; p < m_size; ++p) {
        const unsigned char c = static_cast<unsigned char>(d[p]);
        if (c >= '0' && c <= '9') {
            if (value < 100000000) value = value * 10 + (c - '0');
        } else if (c == ';') {
            if (count < EscapeToken::kMaxParams) t.m_params[count] = value;
            ++count;
            value = 0;
        } else {
            break;
        }
    }
    if (p >= m_size) return TokenResult::Incomplete;
    // Any other parameter byte ("-", ">", ":") or an intermediate (" ", "!", "$") is no final:
    // the sequence runs on to its final byte, and none of it may reach the screen.
    // A control byte or text (a GBK lead byte) is no final either: the broken sequence ends
    // before it, and it is taken as it is.
    if (static_cast<unsigned char>(d[p]) < 0x20 || static_cast<unsigned char>(d[p]) > '~')
        return SkipToFinal(p, 0x40, next);
    if (IsParameterByte(static_cast<unsigned char>(d[p])) ||
        IsIntermediateByte(static_cast<unsigned char>(d[p])))
        return SkipToFinal(p, 0x40, next);
    const int paramLength = p - paramStart;
    const unsigned char final = static_cast<unsigned char>(d[p]);
    ++p;  // past the final
    if (privateMode || paramLength > 254) {
        next = p;
        return TokenResult::Skipped;
    }
    if (paramLength == 0) {
        t.m_params[0] = -1;
        count = 1;
    } else {
        if (count < EscapeToken::kMaxParams) t.m_params[count] = value;
        ++count;
    }
    t.m_paramCount = std::min(count, EscapeToken::kMaxParams);
    t.m_csi = true;
    t.m_final = final;
    t.m_hasBody = false;
    t.m_bodyLength = 0;
    t.m_body[0] = 0;

    if (final == 'U' || final == 'g' || final == 'k') {
        // A body may follow; until the next byte is known the sequence cannot be judged.
        if (p >= m_size) return TokenResult::Incomplete;
        if (d[p] == '<') {
            const int bodyStart = p + 1;
            int q = bodyStart;
            while (q < m_size && d[q] != '>' && q - bodyStart <= 254) ++q;
            if (q - bodyStart > 254) {
                next = escEnd;
                return TokenResult::Skipped;
            }
            if (q >= m_size) return TokenResult::Incomplete;
            t.m_bodyLength = q - bodyStart;
            std::copy(d + bodyStart, d + q, t.m_body);
            t.m_body[t.m_bodyLength] = 0;
            t.m_hasBody = true;
            p = q + 1;
        }
    }
    CopyRaw(t, d + start, p - start);
    next = p;
    return TokenResult::Complete;
}

// ---- ZMODEM refusal ----

bool CAnsiEmulator::CheckZmodem() {
    const char* d = m_d;
    const int p = m_pos;
    if (!m_zmodemStar && d[p] != '*') return false;
    if (d[p] == '*' && p == m_size - 1) {
        m_zmodemStar = true;
        return false;
    }
    if (!m_zmodemStar && d[p + 1] != '*') return false;
    const int q = m_zmodemStar ? p : p + 1;
    m_zmodemStar = false;
    if (q + 3 > m_size || d[q] != '*' || d[q + 1] != CAN || d[q + 2] != 'B') return false;
    int found = -1;
    for (int k = q + 3; k + 1 < m_size; ++k) {
        if (static_cast<unsigned char>(d[k]) == 0x8A &&
            static_cast<unsigned char>(d[k + 1]) == 0x11) {
            found = k;
            break;
        }
    }
    if (found < 0) return false;
    m_pos = found + 2;
    if (m_host->ReplayMode() == 0) {
        const char cancel[8] = {CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN};
        m_host->Send(cancel, 8);
    }
    static const char kNotice[] = " ZModem not supported yet.";
    PutRun(kNotice, int(sizeof kNotice - 1));
    EraseLine(m_cursorRow, m_cursorCol, CScreenLine::kCells);
    m_host->RepaintRows(m_cursorRow, m_cursorRow);
    // The notice stays for 200 ms before the cursor steps back over it; the wait is a timer so
    // that the user-interface thread never sleeps.
    m_zmodemHold = true;
    m_host->SetTimer(ID_TIMER_ZMODEM, 200);
    return true;
}

void CAnsiEmulator::OnZmodemTimer() {
    if (!m_zmodemHold) return;
    m_zmodemHold = false;
    m_cursorCol = std::max(m_cursorCol - 26, 0);
    m_buffer.SetLineDirty(m_cursorRow, true);
    m_host->RepaintRows(m_cursorRow, m_cursorRow);
    if (!m_ready) ProcessData();
}
