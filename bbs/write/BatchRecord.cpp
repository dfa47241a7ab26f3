/*
 * Holds a batch setup, converts it to and from its fixed-size file image, and plays it as a paced
 * stream of bytes. FromBytes clamps or drops what a file holds, so the expansion and the run can
 * rely on the limits without checking them again. BatchRun expands the template when a counter
 * value begins, splits the result at backslashes, passes each piece through the caller's
 * conversion and hands out one byte per Tick. It reads the record by reference, so an edited
 * variable takes effect with the next counter value.
 */
#include "bbs/write/BatchRecord.h"

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/ByteOrder.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/core/StringIds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

char UpperLetter(char c) {
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    return c >= 'A' && c <= 'Z' ? c : 0;
}

// text cut to at most limit bytes without splitting a double-byte character.
std::string CutAtCharacter(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // cut is the first byte to go. If it is the second half of a character, the first half must go
    // too: "a" plus one double-byte character, cut at 2, leaves just "a".
    std::size_t cut = limit;
    if (DbcsPartAt(cut, text) == 2) --cut;
    text.resize(cut);
    return text;
}

std::int32_t GetI32(const std::uint8_t* p) { return std::int32_t(GetU32(p)); }
void PutI32(std::uint8_t* p, std::int32_t v) { PutU32(p, std::uint32_t(v)); }

std::int32_t CountAt(const std::uint8_t* p) {
    return std::clamp(GetI32(p), -BatchRecord::kCountLimit, BatchRecord::kCountLimit);
}

std::int32_t Coefficient(const std::uint8_t* p) {
    return std::clamp(GetI32(p), -BatchRecord::kCoefficientLimit, BatchRecord::kCoefficientLimit);
}

}  // namespace

const BatchVariable* BatchRecord::Find(char letter) const {
    // A character that is no letter becomes 0, which no stored variable has, so the search ends
    // with null.
    const char upper = UpperLetter(letter);
    for (int i = 0; i < variableCount; ++i)
        if (variables[i].letter == upper) return &variables[i];
    return nullptr;
}

bool BatchRecord::SetVariable(char letter, std::int32_t k, std::int32_t b) {
    const char upper = UpperLetter(letter);
    if (!upper) return false;
    if (auto* existing = const_cast<BatchVariable*>(Find(upper))) {
        existing->k = k;
        existing->b = b;
        return true;
    }
    if (variableCount >= kMaxVariables) return false;
    variables[variableCount++] = BatchVariable{upper, k, b};
    return true;
}

void BatchRecord::DeleteVariable(int index) {
    if (index < 0 || index >= variableCount) return;
    // The ranges overlap, which std::copy allows here because the target starts before the source.
    // Deleting index 1 of 4 moves 2 and 3 to 1 and 2.
    std::copy(variables + index + 1, variables + variableCount, variables + index);
    --variableCount;
}

void BatchRecord::SetTemplate(const std::string& gbk) {
    templ = CutAtCharacter(gbk.substr(0, gbk.find('\0')), kMaxTemplateBytes);
}

void BatchRecord::ToBytes(std::uint8_t* out) const {
    std::memset(out, 0, kByteSize);
    PutI32(out + kOffVariableCount, variableCount);
    for (int i = 0; i < variableCount; ++i) {
        std::uint8_t* v = out + kOffVariables + std::size_t(i) * kVariableSize;
        v[0] = std::uint8_t(variables[i].letter);
        PutI32(v + 4, variables[i].k);
        PutI32(v + 8, variables[i].b);
    }
    PutI32(out + kOffStart, start);
    PutI32(out + kOffEnd, end);
    PutI32(out + kOffPeriod, period);
    std::memcpy(out + kOffTemplate, templ.data(), std::min(templ.size(), kMaxTemplateBytes));
    PutI32(out + kOffCurrent, current);
    PutI32(out + kOffPosition, position);
}

void BatchRecord::FromBytes(const std::uint8_t* in) {
    // A stored count past the table or a letter that is no letter would make the list and
    // the expansion read garbage: only well-formed variables are taken, each letter once.
    const std::int32_t storedCount =
        std::clamp<std::int32_t>(GetI32(in + kOffVariableCount), 0, kMaxVariables);
    // Counting up from zero lets Find see just the variables already taken. Stored letters B, b,
    // 5, D give B and D: the first B wins and the 5 is dropped.
    variableCount = 0;
    for (int i = 0; i < storedCount; ++i) {
        const std::uint8_t* v = in + kOffVariables + std::size_t(i) * kVariableSize;
        const char letter = UpperLetter(char(v[0]));
        if (letter && !Find(letter))
            variables[variableCount++] =
                BatchVariable{letter, Coefficient(v + 4), Coefficient(v + 8)};
    }
    start = CountAt(in + kOffStart);
    end = CountAt(in + kOffEnd);
    period = std::clamp(GetI32(in + kOffPeriod), kMinPeriod, kMaxPeriod);
    const char* text = reinterpret_cast<const char*>(in + kOffTemplate);
    SetTemplate(std::string(text, strnlen(text, kTemplateSize)));
    // One past the end is where a finished batch stops.
    current = std::clamp<std::int32_t>(GetI32(in + kOffCurrent), -kCountLimit, kCountLimit + 1);
    position =
        std::clamp<std::int32_t>(GetI32(in + kOffPosition), 0, std::int32_t(kMaxExpandedBytes));
}

bool SaveBatchRecord(const std::string& path, const BatchRecord& record) {
    std::string bytes(BatchRecord::kByteSize, '\0');
    record.ToBytes(reinterpret_cast<std::uint8_t*>(bytes.data()));
    return WriteFileWhole(path, bytes);
}

bool LoadBatchRecord(const std::string& path, BatchRecord& record, std::string& error) {
    // The reason of an incomplete record, from the string table: "批处理记录文件不完整".
    constexpr int kIncompleteText = 61467;
    // Only a regular file: a FIFO or device chosen in its place is refused, never waited on.
    // A longer file gives its first record's worth, as a read of one record would.
    std::string bytes;
    if (!ReadRegularFile(path, bytes, 1u << 20)) {
        error = LoadLangString(kCannotOpenFileText) + Utf8ToGbk("：" + RegularFileError(errno));
        return false;
    }
    // FromBytes takes no length and reads a whole record, so a short file has to be turned away
    // before it.
    if (bytes.size() < BatchRecord::kByteSize) {
        error = LoadLangString(kIncompleteText);
        return false;
    }
    record.FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return true;
}

std::string ExpandBatchText(const BatchRecord& record, std::int64_t n) {
    std::string text = UnescapeUserText(record.templ);
    text.resize(std::min(text.size(), text.find('\0')));  // "^@" ends the text, as a NUL would
    std::string out;
    // The loop ends only after out has passed the limit or the text is used up. The byte at the
    // limit is then present, and the final cut can tell whether it is the second half of a
    // character.
    for (std::size_t i = 0; i < text.size() && out.size() <= BatchRecord::kMaxExpandedBytes; ++i) {
        const char c = text[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        // A "%" at the very end is dropped. Before anything but "%" or a letter it is dropped too,
        // and the next character stays: "100%5" becomes "1005".
        if (i + 1 >= text.size()) break;
        const char next = text[i + 1];
        if (next == '%') {
            out.push_back('%');
            ++i;
        } else if (UpperLetter(next)) {
            const BatchVariable* v = record.Find(next);
            // With k = 2 and b = 5, run 3 gives 11. The product is computed in 64 bits; at both
            // limits it is about 10^16 and does not overflow.
            out += v ? std::to_string(n * v->k + v->b) : "0";
            ++i;
        }
    }
    return CutAtCharacter(std::move(out), BatchRecord::kMaxExpandedBytes);
}

// ---- the run -------------------------------------------------------------------------------

BatchRun::BatchRun(const BatchRecord& record) : m_record(record), m_current(record.start) {}

void BatchRun::ReadWait() {
    // At most five digits count, so the longest wait is 99999 ticks and a sixth digit is left as
    // text: "\w123456" waits 12345 ticks. No digits means no wait.
    long ticks = 0;
    for (int digits = 0; digits < 5 && m_position < m_text.size(); ++digits, ++m_position) {
        const char c = m_text[m_position];
        if (c < '0' || c > '9') break;
        ticks = ticks * 10 + (c - '0');
    }
    m_waitTicks = ticks;
}

BatchRun::TickResult BatchRun::Tick(const std::function<void(char)>& send) {
    return Tick(send, nullptr);
}

BatchRun::TickResult BatchRun::Tick(const std::function<void(char)>& send, const TextForm& form) {
    if (m_waitTicks > 0) {
        --m_waitTicks;
        return Waited;
    }
    if (m_queuedAt >= m_queued.size()) {
        // Position 0 marks the start of a counter value; once a piece is queued the position is
        // past it, so the text is expanded once per value.
        if (m_position == 0) m_text = ExpandBatchText(m_record, m_current);
        if (m_position < m_text.size() && m_text[m_position] == '\\') {
            ++m_position;
            if (m_position < m_text.size() && m_text[m_position] == 'w') {
                ++m_position;
                ReadWait();
            }
        }
        // The byte after an escape is text even when it is a backslash itself.
        const std::size_t end = m_position < m_text.size()
                                    ? std::min(m_text.find('\\', m_position + 1), m_text.size())
                                    : m_position;
        const std::string_view piece =
            std::string_view(m_text).substr(m_position, end - m_position);
        m_queued = form ? form(piece) : std::string(piece);
        m_queuedAt = 0;
        // m_position moves on by the whole piece at once, while m_queuedAt counts the converted
        // bytes, whose number may differ from the piece's length.
        m_position = end;
    }
    TickResult result = Waited;
    if (m_queuedAt < m_queued.size()) {
        send(m_queued[m_queuedAt++]);
        result = Sent;
    }
    if (m_queuedAt >= m_queued.size() && m_position >= m_text.size()) {
        // The counter moves on in the same tick as the last byte, so Finished can stand for a tick
        // that also sent. The end is tested after a run, so a start above the end still gives one
        // run.
        ++m_current;
        m_position = 0;
        if (m_current > m_record.end) return Finished;
    }
    return result;
}

int BatchRun::Progress() const {
    // At least one run is assumed, so a start above the end cannot cause a division by zero. With
    // counters 1 to 10, standing at 4 gives 3 * 100 / 10 = 30.
    const std::int64_t runs =
        std::max<std::int64_t>(1, std::int64_t(m_record.end) - m_record.start + 1);
    return int(std::clamp<std::int64_t>((m_current - m_record.start) * 100 / runs, 0, 100));
}
