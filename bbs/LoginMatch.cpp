// The auto-login matcher: answers the prompts of a received chunk from the site's table.
#include "bbs/LoginPromptTable.h"

#include "session/Options.h"
#include "session/SiteRecord.h"
#include "session/TextHelpers.h"
#include "session/VexalSock.h"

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

}  // namespace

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

    for (int i = 0; i < EntryCount(); ++i) {
        const LoginPromptEntry& entry = m_entries[i];
        std::string_view prompt = FieldText(entry.m_prompt);
        bool always = !prompt.empty() && prompt[0] == '!';
        if (!allowAll && !always) continue;
        std::string_view search = always ? prompt.substr(1) : prompt;
        if (search.empty()) continue;
        if (FindNoCase(search, text) == 0) continue;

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
            if (connection && !bytes.empty())
                connection->Send(bytes.data(), static_cast<int>(bytes.size()));
            if (marksUser) m_userSent = 1;
        }
        if (entry.m_stop) break;
    }
}
