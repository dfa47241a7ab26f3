/*
 * Keeps a 112-byte block that copies of one program file share through a mapped file, with plain
 * process memory as the fallback. Open() uses a file lock to decide whether the block is reset,
 * then keeps a shared lock until Close(). The accessors work on fixed offsets in the mapped bytes;
 * without a block they return empty values or do nothing. InstanceRegistration adds this process
 * to the stored count at most once and takes it out again.
 */
#include "shell/desktop/SharedInstance.h"

#include "shell/desktop/RuntimeFolder.h"

#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>

SharedInstanceBlock g_sharedInstance;

namespace sb = shared_block;

namespace {

std::string BlockFilePath(const std::string& programPath) {
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty()) return {};
    // Copies started from the same path compute the same name. With a 64-bit size_t it takes 7 +
    // 16 + 7 = 30 characters, well inside the buffer.
    char name[64];
    std::snprintf(name, sizeof name, "/vexal-%016zx.shared", std::hash<std::string>{}(programPath));
    return folder + name;
}

}  // namespace

SharedInstanceBlock::~SharedInstanceBlock() { Close(); }

void SharedInstanceBlock::WriteInitialImage(unsigned char* bytes) {
    std::memset(bytes, 0, sb::kSize);
    // The lengths leave out the terminator; the memset above supplies it, so it has to come first.
    std::memcpy(bytes + sb::kBossText, "Ctrl+Alt+B", 10);
    std::memcpy(bytes + sb::kSummonText, "Ctrl+Shift+W", 12);
    bytes[sb::kSummonText + sb::kSummonTextSize - 1] = 0x42;
}

bool SharedInstanceBlock::Open(const std::string& programPath, std::string* error) {
    Close();
    m_path = BlockFilePath(programPath);
    if (!m_path.empty()) {
        // No O_TRUNC here: a living copy may be using the contents, and only the lock below tells.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st {};
        if (m_fd >= 0 &&
            (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    if (m_fd >= 0) {
        // No living copy holds its shared lock: whatever the file says is left from the past.
        m_wasReset = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        unsigned char image[sb::kSize];
        WriteInitialImage(image);
        // Only a reset rewrites the file; otherwise the living copies' values stay. Truncating
        // first also drops anything beyond the 112 bytes.
        const bool sized =
            !m_wasReset || (::ftruncate(m_fd, 0) == 0 &&
                            ::pwrite(m_fd, image, sb::kSize, 0) == static_cast<ssize_t>(sb::kSize));
        struct stat st {};
        // A file shorter than the block is refused, because writes past its end would not reach
        // the other copies.
        void* map = sized && ::fstat(m_fd, &st) == 0 && st.st_size >= static_cast<off_t>(sb::kSize)
                        ? ::mmap(nullptr, sb::kSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0)
                        : MAP_FAILED;
        // Trades the exclusive lock for a shared one. Kept exclusive, it would make the next copy
        // wait here until this one ends.
        if (map != MAP_FAILED && ::flock(m_fd, LOCK_SH) == 0) {
            m_bytes = static_cast<unsigned char*>(map);
            m_mapped = true;
            return true;
        }
        if (map != MAP_FAILED) ::munmap(map, sb::kSize);
        ::close(m_fd);
        m_fd = -1;
    }
    // Alone then: a private block still lets this copy run with its own hot keys.
    if (error) *error = m_path.empty() ? "no private runtime folder" : std::strerror(errno);
    m_bytes = new unsigned char[sb::kSize];
    WriteInitialImage(m_bytes);
    m_wasReset = true;
    return true;
}

// m_mapped tells which way the bytes were obtained and so how they are released. Calling it again
// is harmless, since the pointer and descriptor are cleared.
void SharedInstanceBlock::Close() {
    if (m_mapped)
        ::munmap(m_bytes, sb::kSize);
    else
        delete[] m_bytes;
    m_bytes = nullptr;
    m_mapped = false;
    if (m_fd >= 0) ::close(m_fd);  // drops the lock
    m_fd = -1;
}

bool SharedInstanceBlock::AllowMulti() const { return m_bytes && m_bytes[sb::kAllowMulti] != 0; }
void SharedInstanceBlock::SetAllowMulti(bool allow) {
    if (m_bytes) m_bytes[sb::kAllowMulti] = allow ? 1 : 0;
}

std::int32_t SharedInstanceBlock::InstanceCount() const {
    if (!m_bytes) return 0;
    std::uint32_t v = 0;
    // Highest byte first: the stored bytes 02 01 00 00 give 0, 0, 1 and then 1 * 256 + 2 = 258.
    for (int i = 3; i >= 0; --i) v = (v << 8) | m_bytes[sb::kInstanceCount + i];
    return static_cast<std::int32_t>(v);
}

void SharedInstanceBlock::SetInstanceCount(std::int32_t count) {
    if (!m_bytes) return;
    const auto v = static_cast<std::uint32_t>(count);
    for (int i = 0; i < 4; ++i)
        m_bytes[sb::kInstanceCount + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string SharedInstanceBlock::Text(std::size_t offset, std::size_t size) const {
    if (!m_bytes) return {};
    const char* begin = reinterpret_cast<const char*>(m_bytes + offset);
    // The bound keeps a field without a terminator from running into the next one.
    return std::string(begin, ::strnlen(begin, std::min(size, sb::kMaxHotKeyText + 1)));
}

void SharedInstanceBlock::SetText(std::size_t offset, std::size_t size, std::string_view text) {
    if (!m_bytes) return;
    // A 60-character text is cut to 50 in either field; for the boss key the terminator then lands
    // at offset 8 + 50 = 58.
    const std::size_t n = std::min({text.size(), sb::kMaxHotKeyText, size - 1});
    std::memcpy(m_bytes + offset, text.data(), n);
    m_bytes[offset + n] = 0;
}

std::string SharedInstanceBlock::BossHotKeyText() const {
    return Text(sb::kBossText, sb::kBossTextSize);
}
std::string SharedInstanceBlock::SummonHotKeyText() const {
    return Text(sb::kSummonText, sb::kSummonTextSize);
}
void SharedInstanceBlock::SetBossHotKeyText(std::string_view text) {
    SetText(sb::kBossText, sb::kBossTextSize, text);
}
void SharedInstanceBlock::SetSummonHotKeyText(std::string_view text) {
    SetText(sb::kSummonText, sb::kSummonTextSize, text);
}
bool SharedInstanceBlock::HotKeysOwned() const {
    return m_bytes && m_bytes[sb::kHotKeysOwned] != 0;
}
void SharedInstanceBlock::SetHotKeysOwned(bool owned) {
    if (m_bytes) m_bytes[sb::kHotKeysOwned] = owned ? 1 : 0;
}

void InstanceRegistration::Count() {
    if (m_counted) return;
    m_block.SetInstanceCount(m_block.InstanceCount() + 1);
    m_counted = true;
}

void InstanceRegistration::Uncount() {
    if (!m_counted) return;
    const std::int32_t count = m_block.InstanceCount();
    // Stops at zero, as the stored count may have been reset since Count() raised it.
    m_block.SetInstanceCount(count > 0 ? count - 1 : 0);
    m_counted = false;
}
