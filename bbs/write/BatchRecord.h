// The batch sender's data: the ".vbat" record (a template, its variables, the run counter's
// range and the pace), the template's expansion for one value of the run counter, and the run
// that types the expansions one byte per tick. No widgets: the dialog drives it from its timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A template variable "%X": its value for run n is n * k + b.
struct BatchVariable {
    char letter = 'B';
    std::int32_t k = 0;
    std::int32_t b = 0;
};

// The stored ".vbat" image, little-endian, exactly kByteSize bytes; reserved parts are zeros.
struct BatchRecord {
    static constexpr std::size_t kByteSize = 1284;
    static constexpr std::size_t kOffReserved = 0;  // 4 + 4 texts of 100 + a login table of 444
    static constexpr std::size_t kReservedSize = 848;
    static constexpr std::size_t kOffVariableCount = 848;
    static constexpr std::size_t kOffVariables = 852;
    static constexpr std::size_t kVariableSize = 12;  // letter, 3 zero bytes, k, b
    static constexpr std::size_t kOffStart = 1164;
    static constexpr std::size_t kOffEnd = 1168;
    static constexpr std::size_t kOffPeriod = 1172;
    static constexpr std::size_t kOffTemplate = 1176;
    static constexpr std::size_t kTemplateSize = 100;
    static constexpr std::size_t kOffCurrent = 1276;
    static constexpr std::size_t kOffPosition = 1280;

    static constexpr int kMaxVariables = 26;
    static constexpr std::size_t kMaxTemplateBytes = 98;
    static constexpr std::int32_t kMinPeriod = 10;
    static constexpr std::int32_t kMaxPeriod = 50000;
    static constexpr std::size_t kMaxExpandedBytes = 299;
    // The run counter (start, end, current) and the coefficients k and b lie within plus or
    // minus these: eight digits, so that n * k + b stays far inside what is computed with.
    static constexpr std::int32_t kCountLimit = 99999999;
    static constexpr std::int32_t kCoefficientLimit = 99999999;

    int variableCount = 0;
    BatchVariable variables[kMaxVariables];
    std::int32_t start = 1;
    std::int32_t end = 10;
    std::int32_t period = 100;
    std::string templ;          // GBK bytes, at most kMaxTemplateBytes, no NUL
    std::int32_t current = 0;   // run counter of a running batch
    std::int32_t position = 0;  // place in the expanded text of a running batch

    // The variable of that letter (a lower-case letter counts as its upper case), or null.
    const BatchVariable* Find(char letter) const;
    // Gives an existing letter the new k and b, else appends it; a full table takes no new
    // letter. False when nothing changed.
    bool SetVariable(char letter, std::int32_t k, std::int32_t b);
    // Removes the variable at index; the following ones move up.
    void DeleteVariable(int index);
    // The template up to its first NUL, cut to kMaxTemplateBytes (never mid-character).
    void SetTemplate(const std::string& gbk);

    void ToBytes(std::uint8_t* out) const;
    // Reads kByteSize bytes. Every field comes out within its range whatever the bytes hold:
    // the count within 0..26, only variables with a letter A..Z (lower case raised), k and b,
    // the run counter and the period within their ranges, the template cut at its NUL or at
    // kMaxTemplateBytes (never mid-character), the running place within the expansion.
    void FromBytes(const std::uint8_t* in);
};

static_assert(BatchRecord::kOffVariableCount ==
              BatchRecord::kOffReserved + BatchRecord::kReservedSize);
static_assert(BatchRecord::kReservedSize == 4 + 4 * 100 + 444);
static_assert(BatchRecord::kOffVariables == BatchRecord::kOffVariableCount + 4);
static_assert(BatchRecord::kOffStart ==
              BatchRecord::kOffVariables + BatchRecord::kMaxVariables * BatchRecord::kVariableSize);
static_assert(BatchRecord::kOffEnd == BatchRecord::kOffStart + 4);
static_assert(BatchRecord::kOffPeriod == BatchRecord::kOffEnd + 4);
static_assert(BatchRecord::kOffTemplate == BatchRecord::kOffPeriod + 4);
static_assert(BatchRecord::kOffCurrent == BatchRecord::kOffTemplate + BatchRecord::kTemplateSize);
static_assert(BatchRecord::kOffPosition == BatchRecord::kOffCurrent + 4);
static_assert(BatchRecord::kByteSize == BatchRecord::kOffPosition + 4);
static_assert(BatchRecord::kMaxTemplateBytes < BatchRecord::kTemplateSize);

// Writes the record's image to path; false when the file cannot be written.
bool SaveBatchRecord(const std::string& path, const BatchRecord& record);
// Reads a record from path into record. A file that cannot be opened or is shorter than a
// record changes nothing and gives false with the reason in error (GBK); bytes past the
// record are ignored.
bool LoadBatchRecord(const std::string& path, BatchRecord& record, std::string& error);

// The template for run n: user-text escapes made bytes ("\w" stays), "%X" the value of
// variable X (0 when there is none), "%%" one "%", any other "%" dropped; cut at
// kMaxExpandedBytes.
std::string ExpandBatchText(const BatchRecord& record, std::int64_t n);

// One batch in progress: run counter from start to end, one byte of the run's expansion per
// tick, "\w<digits>" waits that many ticks.
class BatchRun {
public:
    enum TickResult { Waited, Sent, Finished };

    // The run reads the record as it stands at each run's start: it must outlive the run.
    explicit BatchRun(const BatchRecord& record);
    explicit BatchRun(BatchRecord&&) = delete;
    // One timer tick; sends at most one byte through send. Finished once the run after the
    // last one would begin (the batch is over).
    TickResult Tick(const std::function<void(char)>& send);
    // The same, with the text between pauses put in the form the session sends (its line ends
    // and input conversion) before its bytes go out one a tick: a character converted alone,
    // byte by byte, would come out as garbage.
    using TextForm = std::function<std::string(std::string_view)>;
    TickResult Tick(const std::function<void(char)>& send, const TextForm& form);
    // (run counter - start) * 100 / runs, as the progress bar shows it.
    int Progress() const;
    std::int64_t Current() const { return m_current; }
    std::size_t Position() const { return m_position; }

private:
    void ReadWait();

    const BatchRecord& m_record;
    std::int64_t m_current;
    std::size_t m_position = 0;
    std::string m_text;
    std::string m_queued;  // the piece being sent, in the session's form
    std::size_t m_queuedAt = 0;
    long m_waitTicks = 0;
};
