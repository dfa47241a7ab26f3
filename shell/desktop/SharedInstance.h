// The block every running copy of the program shares: whether several copies may run, how many
// do, the texts of the two global hot keys and whether one copy has registered them. It is a
// file in the user's private runtime folder (RuntimeFolder.h) mapped shared (mode 0600); its
// bytes keep one fixed layout.
// Each copy holds a shared lock on the file for its whole life, so a start that gets the lock
// exclusively knows no copy is alive (whatever a crash left in the count) and starts afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shared_block {
constexpr std::size_t kAllowMulti = 0;     // 1 byte
constexpr std::size_t kInstanceCount = 4;  // signed 32-bit little-endian
constexpr std::size_t kBossText = 8;       // 52 bytes, NUL-terminated
constexpr std::size_t kBossTextSize = 52;
constexpr std::size_t kSummonText = 60;  // 51 bytes, NUL-terminated
constexpr std::size_t kSummonTextSize = 51;
constexpr std::size_t kHotKeysOwned = 111;  // 1 byte
constexpr std::size_t kSize = 112;
constexpr std::size_t kMaxHotKeyText = 50;
static_assert(kBossText + kBossTextSize == kSummonText);
static_assert(kSummonText + kSummonTextSize == kHotKeysOwned);
static_assert(kHotKeysOwned + 1 == kSize);
static_assert(kMaxHotKeyText < kSummonTextSize);
}  // namespace shared_block

class SharedInstanceBlock {
public:
    SharedInstanceBlock() = default;
    ~SharedInstanceBlock();
    SharedInstanceBlock(const SharedInstanceBlock&) = delete;
    SharedInstanceBlock& operator=(const SharedInstanceBlock&) = delete;

    // Maps the block for the program file programPath (copies of other program files have
    // their own). Where no private runtime folder could be had at all, the block is private to
    // this process.
    // False only when not even that worked; error tells why.
    bool Open(const std::string& programPath, std::string* error = nullptr);
    void Close();
    bool IsOpen() const { return m_bytes != nullptr; }
    // True when this process found no other living copy and reset the block.
    bool WasReset() const { return m_wasReset; }
    const std::string& Path() const { return m_path; }

    bool AllowMulti() const;
    void SetAllowMulti(bool allow);
    std::int32_t InstanceCount() const;
    void SetInstanceCount(std::int32_t count);
    std::string BossHotKeyText() const;
    std::string SummonHotKeyText() const;
    // At most 50 characters are kept, always terminated.
    void SetBossHotKeyText(std::string_view text);
    void SetSummonHotKeyText(std::string_view text);
    bool HotKeysOwned() const;
    void SetHotKeysOwned(bool owned);

    // The image a fresh block starts from.
    static void WriteInitialImage(unsigned char* bytes);

private:
    std::string Text(std::size_t offset, std::size_t size) const;
    void SetText(std::size_t offset, std::size_t size, std::string_view text);

    unsigned char* m_bytes = nullptr;
    bool m_mapped = false;
    int m_fd = -1;
    bool m_wasReset = false;
    std::string m_path;
};

extern SharedInstanceBlock g_sharedInstance;

// This process's place in the count: Count() raises it once, the destructor (or Uncount())
// lowers it again, on every way out of the program.
class InstanceRegistration {
public:
    explicit InstanceRegistration(SharedInstanceBlock& block) : m_block(block) {}
    ~InstanceRegistration() { Uncount(); }
    void Count();
    void Uncount();

private:
    SharedInstanceBlock& m_block;
    bool m_counted = false;
};
