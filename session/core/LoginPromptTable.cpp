#include "session/core/LoginPromptTable.h"

#include "session/core/ByteOrder.h"

#include <algorithm>
#include <vector>
#include <string>
#include <cstring>

#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"

namespace {

void CopyCut(char* field, std::size_t size, std::string_view text) {
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

std::string_view Text(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, 0, size);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size};
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

struct DefaultRow {
    const char* prompt;  // UTF-8 source text; the table holds GBK
    const char* reply;
    bool stop;
};

constexpr DefaultRow kTelnetDefaults[] = {
    {"incorrect", "%e", true},    {"Last login", "", true}, {"login:", "%U\\n", true},
    {"Password:", "%C\\n", true}, {"#", "%e", true},        {"$", "%e", true},
};

// A site may show any number of "press any key to continue" pages before its menu, and the
// page that names the last log-in may wait for a key of its own (KBS: a welcome page, the
// last log-in, then one more page; YTHT two pages, then the last log-in): each takes its key,
// and the scan ends there, so that a page naming both is answered once. The menu ends the
// log-in.
constexpr DefaultRow kBbsDefaults[] = {
    {"错误", "%e", true},           {"请输入帐号", "%U\\n", true}, {"请输入代号", "%U\\n", true},
    {"请输入密码:", "%C\\n", true}, {"继续", "\\n", true},         {"上次连线时间", "\\n", true},
    {"主菜单", "%e", true},         {"主选单", "%e", true},
};

constexpr std::size_t kContinueRow = 4;  // "继续" in kBbsDefaults

template <std::size_t N>
std::vector<std::string> ToGbk(const DefaultRow (&rows)[N]) {
    std::vector<std::string> prompts;
    for (const DefaultRow& r : rows) prompts.push_back(Utf8ToGbk(r.prompt));
    return prompts;
}

// The prompts in GBK, converted once: every new record loads a default set.
const std::vector<std::string>& GbkPrompts(const DefaultRow* rows) {
    static const std::vector<std::string> telnet = ToGbk(kTelnetDefaults);
    static const std::vector<std::string> bbs = ToGbk(kBbsDefaults);
    return rows == kTelnetDefaults ? telnet : bbs;
}

}  // namespace

void LoginPromptEntry::ToBytes(std::uint8_t* out) const {
    std::memcpy(out + kOffPrompt, m_prompt, kPromptSize);
    std::memcpy(out + kOffReply, m_reply, kReplySize);
    PutU32(out + kOffStop, m_stop);
}

void LoginPromptEntry::FromBytes(const std::uint8_t* in) {
    std::memcpy(m_prompt, in + kOffPrompt, kPromptSize);
    std::memcpy(m_reply, in + kOffReply, kReplySize);
    m_stop = GetU32(in + kOffStop);
}

int LoginPromptTable::EntryCount() const { return std::clamp<int>(m_count, 0, kMaxEntries); }

void LoginPromptTable::Clear() { m_count = 0; }

void LoginPromptTable::Remove(int index) {
    int count = EntryCount();
    if (index < 0 || index >= count) return;
    for (int i = index; i + 1 < count; ++i) m_entries[i] = m_entries[i + 1];
    m_entries[count - 1] = LoginPromptEntry{};
    m_count = count - 1;
}

int LoginPromptTable::AddOrReplace(std::string_view prompt, std::string_view reply, bool stop) {
    prompt = prompt.substr(0, std::min(prompt.size(), LoginPromptEntry::kPromptSize - 1));
    int count = EntryCount();
    int slot = count;
    for (int i = 0; i < count; ++i) {
        if (EqualNoCase(Text(m_entries[i].m_prompt, LoginPromptEntry::kPromptSize), prompt)) {
            slot = i;
            break;
        }
    }
    if (slot == kMaxEntries) return 0;
    LoginPromptEntry& e = m_entries[slot];
    CopyCut(e.m_prompt, LoginPromptEntry::kPromptSize, prompt);
    CopyCut(e.m_reply, LoginPromptEntry::kReplySize, reply);
    e.m_stop = stop ? 1 : 0;
    if (slot == count) m_count = count + 1;
    return 1;
}

void LoginPromptTable::LoadDefaults(int mode) {
    m_count = 0;
    auto add = [this](const auto& rows) {
        const std::vector<std::string>& prompts = GbkPrompts(rows);
        for (std::size_t i = 0; i < std::size(rows); ++i)
            AddOrReplace(prompts[i], rows[i].reply, rows[i].stop);
    };
    if (mode == kModeTelnet) {
        add(kTelnetDefaults);
    } else if (mode >= 1 && mode <= 5) {
        add(kBbsDefaults);
        // The Maple line's menu is none of the set's, and its "continue" ends article pages
        // too: there the first such page ends the log-in, or its key would go on answering them.
        if (mode == SiteMaple) AddOrReplace(GbkPrompts(kBbsDefaults)[kContinueRow], "\\n%e", false);
    }
}

void LoginPromptTable::ToBytes(std::uint8_t* out) const {
    for (int i = 0; i < kMaxEntries; ++i)
        m_entries[i].ToBytes(out + kOffEntries + std::size_t(i) * LoginPromptEntry::kByteSize);
    PutU32(out + kOffOwner, 0);
    PutU32(out + kOffUserSent, m_userSent);
    std::memcpy(out + kOffReserved, m_reserved, kReservedSize);
    PutU32(out + kOffCount, static_cast<std::uint32_t>(m_count));
}

void LoginPromptTable::FromBytes(const std::uint8_t* in) {
    for (int i = 0; i < kMaxEntries; ++i)
        m_entries[i].FromBytes(in + kOffEntries + std::size_t(i) * LoginPromptEntry::kByteSize);
    m_userSent = GetU32(in + kOffUserSent);
    std::memcpy(m_reserved, in + kOffReserved, kReservedSize);
    m_count = static_cast<std::int32_t>(GetU32(in + kOffCount));
}
