// The auto-login matcher: answers the prompts of a received chunk from the site's table.
#include "session/core/LoginPromptTable.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "session/net/VexalSock.h"

#include <algorithm>
#include <string>

namespace {

bool HasPlaceholder(std::string_view reply, char letter) {
    for (std::size_t i = 0; i + 1 < reply.size(); ++i)
        if (reply[i] == '%' && (reply[i + 1] == letter || reply[i + 1] == letter - 'A' + 'a'))
            return true;
    return false;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The text an entry looks for: its prompt without the leading "!".
std::string_view SearchText(const LoginPromptEntry& entry) {
    std::string_view prompt = FieldText(entry.m_prompt);
    return !prompt.empty() && prompt[0] == '!' ? prompt.substr(1) : prompt;
}

}  // namespace

void LoginPromptTable::ForgetAnswers() {
    m_userSent = 0;
    m_answeredEntry = -1;
}

void LoginPromptTable::MatchReceived(const char* received, int length, CVexalSock* connection,
                                     bool allowAll) {
    // Every received chunk comes here: a table with nothing to match costs no copy.
    if (!received || length < 0 || EntryCount() < 1 || !m_owner) return;
    std::string text;
    text.reserve(static_cast<std::size_t>(length) + 1);
    text.assign(received, static_cast<std::size_t>(length));
    if (m_owner && this == &m_owner->m_autoLogin)
        ApplyDisplayConversion(text, m_owner->m_display.m_displayConversion);
    const int shown = static_cast<int>(text.size());
    text.push_back('\0');
    MatchAndReply(text.data(), shown, connection, allowAll);
}

void LoginPromptTable::MatchAndReply(char* received, int length, CVexalSock* connection,
                                     bool allowAll) {
    if (EntryCount() < 1 || !m_owner || !received || length < 0) return;
    received[length] = '\0';
    // The search uses the explicit length: a telnet CR NUL inside the chunk must not hide
    // the prompts that follow it.
    std::string_view text(received, static_cast<std::size_t>(length));
    const SiteRecord& site = *m_owner;
    if (site.User().empty() && site.Password().empty()) allowAll = false;
    const std::string port = std::to_string(site.m_port);
    const bool bbsTable = this == &site.m_autoLogin;

    // Until the host reacts to the last answer, the prompt it answered is not answered again:
    // a host that draws its prompt twice before it reads the answer would otherwise get the
    // answer twice, the second in the next field. The host reacted where the chunk clears the
    // screen or shows another prompt of the table (the next field, an error); only the
    // answered prompt drawn after that is a new question.
    const int waiting = m_answeredEntry;
    std::size_t reactedAt = text.size();
    if (waiting >= 0) {
        reactedAt = std::min(reactedAt, text.find("\x1b[2J"));
        for (int i = 0; i < EntryCount(); ++i) {
            const std::string_view other = SearchText(m_entries[i]);
            const std::size_t at = i == waiting || other.empty() ? 0 : FindNoCase(other, text);
            if (at != 0) reactedAt = std::min(reactedAt, at - 1);
        }
        if (reactedAt < text.size()) m_answeredEntry = -1;
    }
    for (int i = 0; i < EntryCount(); ++i) {
        const LoginPromptEntry& entry = m_entries[i];
        const bool always = FieldText(entry.m_prompt).substr(0, 1) == "!";
        if (!allowAll && !always) continue;
        const std::string_view search = SearchText(entry);
        if (search.empty()) continue;
        if (FindNoCase(search, text) == 0) continue;
        if (i == waiting && FindNoCase(search, text.substr(reactedAt)) == 0)
            continue;   // drawn again before the host reacted

        std::string_view reply = FieldText(entry.m_reply);
        if (!reply.empty()) {
            bool marksUser = false;
            if (!g_options.RepeatUserName && HasPlaceholder(reply, 'U')) {
                if (m_userSent & 0xFF) continue;  // skipped entirely: no stop test either
                marksUser = true;
            }
            if (HasPlaceholder(reply, 'E')) m_count = 0;
            std::string bytes = UnescapeUserText(reply);
            ReplaceAll(bytes, "%E", "");
            ReplaceAll(bytes, "%e", "");
            ReplaceAll(bytes, "%a", site.Host());
            ReplaceAll(bytes, "%A", site.Host());
            ReplaceAll(bytes, "%p", port);
            ReplaceAll(bytes, "%P", port);
            ReplaceAll(bytes, "%u", site.User());
            ReplaceAll(bytes, "%U", site.User());
            ReplaceAll(bytes, "%c", site.Password());
            ReplaceAll(bytes, "%C", site.Password());
            if (bbsTable) bytes = ApplyInputConversion(bytes, site.m_display.m_inputConversion);
            if (connection && !bytes.empty())
                connection->Send(bytes.data(), static_cast<int>(bytes.size()));
            if (marksUser) m_userSent = 1;
            m_answeredEntry = i;
        }
        if (entry.m_stop) break;
    }
}
