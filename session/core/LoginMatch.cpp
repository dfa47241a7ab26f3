// The auto-login matcher: answers the prompts of a received chunk from the site's table.
#include "session/core/LoginPromptTable.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"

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
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The text an entry looks for: its prompt without the leading "!".
std::string_view SearchText(const LoginPromptEntry& entry) {
    std::string_view prompt = FieldText(entry.m_prompt);
    return !prompt.empty() && prompt[0] == '!' ? prompt.substr(1) : prompt;
}

constexpr std::size_t npos = std::string_view::npos;

// Where `needle` first occurs at or after `from` (a character boundary), or npos.
std::size_t FindFrom(std::string_view needle, std::string_view text, std::size_t from) {
    const std::size_t at = from < text.size() ? FindNoCase(needle, text.substr(from)) : 0;
    return at == 0 ? npos : from + at - 1;
}

// Parameters of a cursor position that all name row or column 1 (or leave it out).
bool IsHome(std::string_view params) {
    int value = 0;
    for (char c : params) {
        value = c == ';' ? 0 : value * 10 + (c - '0');
        if (value > 1) return false;
    }
    return true;
}

// The start of the control sequence "ESC [ digits-and-semicolons" that ends just before
// `end`, no earlier than `from`; npos when none does.
std::size_t SequenceStartBefore(std::string_view text, std::size_t end, std::size_t from) {
    std::size_t at = end;
    while (at > from && ((text[at - 1] >= '0' && text[at - 1] <= '9') || text[at - 1] == ';')) --at;
    if (at < from + 2 || text[at - 2] != '\x1b' || text[at - 1] != '[') return npos;
    return at - 2;
}

// Where the host wipes its whole screen at or after `from`: CSI 2 J, or CSI J right after the
// cursor went home (the clear of the Maple family), else npos. CSI J elsewhere only erases
// what lies below a prompt and leaves the prompt standing. A chunk holds thousands of
// sequences and few "J"s: the search goes from each "J" back to its sequence.
std::size_t ScreenClearAt(std::string_view text, std::size_t from) {
    for (std::size_t j = text.find('J', from); j != npos; j = text.find('J', j + 1)) {
        const std::size_t at = SequenceStartBefore(text, j, from);
        if (at == npos) continue;
        const std::string_view params = text.substr(at + 2, j - at - 2);
        if (params == "2") return at;
        if (!params.empty() && params != "0") continue;
        if (at == 0 || text[at - 1] != 'H') continue;
        const std::size_t home = SequenceStartBefore(text, at - 1, from);
        if (home != npos && IsHome(text.substr(home + 2, at - 1 - home - 2))) return at;
    }
    return npos;
}

// Where the host shows, at or after `from`, that it has moved on: a screen clear or a prompt
// of the table other than entry `except`; npos when it has not.
std::size_t ReactionAt(const LoginPromptTable& table, std::string_view text, std::size_t from,
                       int except) {
    std::size_t first = ScreenClearAt(text, from);
    for (int i = 0; i < table.EntryCount(); ++i) {
        const std::string_view other = SearchText(table.m_entries[i]);
        if (i != except && !other.empty()) first = std::min(first, FindFrom(other, text, from));
    }
    return first;
}

// Entry `index`'s prompt was drawn and left again within the chunk: the host moved on after
// the last place it shows the prompt.
bool IsHistory(const LoginPromptTable& table, std::string_view text, int index) {
    const std::string_view search = SearchText(table.m_entries[index]);
    std::size_t end = npos;
    for (std::size_t at = FindFrom(search, text, 0); at != npos; at = FindFrom(search, text, end))
        end = at + search.size();
    return end != npos && ReactionAt(table, text, end, index) != npos;
}

// After `at` in the text: blanks and control sequences skipped, as a field's colours and
// cursor moves come before its text.
std::size_t SkipBlanksAndSequences(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (text[at] == ' ' || text[at] == '\t') {
            ++at;
        } else if (text[at] == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
            std::size_t end = at + 2;
            while (end < text.size() &&
                   ((text[end] >= '0' && text[end] <= '9') || text[end] == ';'))
                ++end;
            if (end >= text.size()) return end;
            at = end + 1;
        } else {
            break;
        }
    }
    return at;
}

bool IsNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The end of the account's name where the field of the prompt that ends at `promptEnd` shows
// it already: on the prompt's line, after its last colon, past blanks and colours. npos when
// the field is empty or holds something else.
std::size_t FilledFieldEnd(std::string_view text, std::size_t promptEnd, std::string_view user) {
    if (user.empty()) return npos;
    std::size_t lineEnd = text.find_first_of("\r\n", promptEnd);
    if (lineEnd == npos) lineEnd = text.size();
    const std::string_view line = text.substr(promptEnd, lineEnd - promptEnd);
    const std::size_t ascii = line.rfind(':');
    const std::size_t wide = line.rfind("\xA3\xBA");  // the full-width colon
    std::size_t field = promptEnd;
    if (ascii != npos && (wide == npos || ascii > wide))
        field += ascii + 1;
    else if (wide != npos)
        field += wide + 2;
    field = SkipBlanksAndSequences(text, field);
    const std::size_t end = field + user.size();
    if (end > lineEnd || FindNoCase(user, text.substr(field, user.size())) != 1) return npos;
    return end < lineEnd && IsNameChar(text[end]) ? npos : end;
}

// Where the text shows a user-name prompt of the table with the account's name already in its
// field, as a host draws its log-in form back once the log-in goes through (PttBBS): the end
// of the last such field, or npos.
std::size_t FilledNameFieldEnd(const LoginPromptTable& table, std::string_view text,
                               std::string_view user) {
    std::size_t found = npos;
    for (int i = 0; i < table.EntryCount(); ++i) {
        const std::string_view search = SearchText(table.m_entries[i]);
        if (search.empty() || !HasPlaceholder(FieldText(table.m_entries[i].m_reply), 'U')) continue;
        for (std::size_t at = FindFrom(search, text, 0); at != npos;
             at = FindFrom(search, text, at + search.size())) {
            const std::size_t end = FilledFieldEnd(text, at + search.size(), user);
            if (end != npos) found = found == npos ? end : std::max(found, end);
        }
    }
    return found;
}

// Entry `index`'s prompt, where the text shows it last, has the account's name in its field.
bool LastPromptFilled(const LoginPromptTable& table, std::string_view text, int index,
                      std::string_view user) {
    const std::string_view search = SearchText(table.m_entries[index]);
    std::size_t last = npos;
    for (std::size_t at = FindFrom(search, text, 0); at != npos;
         at = FindFrom(search, text, at + search.size()))
        last = at;
    return last != npos && FilledFieldEnd(text, last + search.size(), user) != npos;
}

// Whether the password prompt of entry `index` stands in the host's drawing of its filled-in
// form: after the filled name field with no screen clear between, or, when the last chunk
// ended inside such a drawing, before the first screen clear of this one.
bool InFilledForm(const LoginPromptTable& table, std::string_view text, int index,
                  std::size_t filledAt, bool formOpen) {
    const std::string_view search = SearchText(table.m_entries[index]);
    const std::size_t firstClear = ScreenClearAt(text, 0);
    if (formOpen && FindFrom(search, text, 0) < firstClear) return true;
    if (filledAt == npos) return false;
    const std::size_t prompt = FindFrom(search, text, filledAt);
    return prompt != npos && ScreenClearAt(text, filledAt) > prompt;
}

// What the shown text says of the table's password prompts (an entry that types the password):
// one is the question the text leaves, or the host moved on (a clear, any prompt), or neither.
LoginReplyChannel::PasswordPrompt PasswordNews(const LoginPromptTable& table,
                                               std::string_view text) {
    for (int i = 0; i < table.EntryCount(); ++i) {
        const std::string_view search = SearchText(table.m_entries[i]);
        if (!search.empty() && HasPlaceholder(FieldText(table.m_entries[i].m_reply), 'C') &&
            FindNoCase(search, text) != 0 && !IsHistory(table, text, i))
            return LoginReplyChannel::PasswordPrompt::Asked;
    }
    return ReactionAt(table, text, 0, -1) != npos ? LoginReplyChannel::PasswordPrompt::Gone
                                                  : LoginReplyChannel::PasswordPrompt::NoNews;
}

}  // namespace

void LoginPromptTable::ForgetAnswers() {
    m_userSent = 0;
    m_answeredEntry = -1;
    m_filledFormOpen = false;
    m_passwordSent = false;
    m_loginAnswers = 0;
}

void LoginPromptTable::MatchReceived(const char* received, int length,
                                     LoginReplyChannel* connection, bool allowAll) {
    // Every received chunk comes here: the chunk is searched where it lies, and copied only
    // when the site's display conversion changes it.
    if (!received || length < 0 || EntryCount() < 1 || !m_owner) return;
    std::string_view text(received, static_cast<std::size_t>(length));
    const bool bbsTable = this == &m_owner->m_autoLogin;
    std::string converted;
    if (bbsTable && DisplayConversionChangesText(m_owner->m_display.m_displayConversion)) {
        converted.assign(text);
        ApplyDisplayConversion(converted, m_owner->m_display.m_displayConversion);
        text = converted;
    }
    // Before any answer goes out: the answer to a password prompt is itself a password.
    if (bbsTable && connection) connection->NotePasswordPrompt(PasswordNews(*this, text));
    MatchText(text, connection, allowAll);
}

void LoginPromptTable::MatchAndReply(char* received, int length, LoginReplyChannel* connection,
                                     bool allowAll) {
    if (EntryCount() < 1 || !m_owner || !received || length < 0) return;
    received[length] = '\0';
    // The search uses the explicit length: a telnet CR NUL inside the chunk must not hide
    // the prompts that follow it.
    MatchText(std::string_view(received, static_cast<std::size_t>(length)), connection, allowAll);
}

void LoginPromptTable::MatchText(std::string_view text, LoginReplyChannel* connection,
                                 bool allowAll) {
    if (EntryCount() < 1 || !m_owner) return;
    const SiteRecord& site = *m_owner;
    if (site.User().empty() && site.Password().empty()) allowAll = false;
    const std::string port = std::to_string(site.m_port);
    const bool bbsTable = this == &site.m_autoLogin;

    // Until the host reacts to the last answer, the prompt it answered is not answered again:
    // a host that draws its prompt twice before it reads the answer would otherwise get the
    // answer twice, the second in the next field. The host reacted where the chunk clears the
    // screen or shows another prompt of the table (the next field, an error); only the
    // answered prompt drawn after that is a new question.
    const std::size_t filledAt = bbsTable ? FilledNameFieldEnd(*this, text, site.User()) : npos;
    const bool formOpen = m_filledFormOpen;
    const bool passwordSent = m_passwordSent;
    m_filledFormOpen = filledAt != npos ? ScreenClearAt(text, filledAt) == npos
                                        : formOpen && ScreenClearAt(text, 0) == npos;
    const int waiting = m_answeredEntry;
    std::size_t reactedAt = text.size();
    if (waiting >= 0) {
        reactedAt = std::min(reactedAt, ReactionAt(*this, text, 0, waiting));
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
            continue;  // drawn again before the host reacted

        std::string_view reply = FieldText(entry.m_reply);
        if (!reply.empty()) {
            bool marksUser = false;
            if (!g_options.RepeatUserName && HasPlaceholder(reply, 'U')) {
                if (m_userSent & 0xFF) continue;  // skipped entirely: no stop test either
                marksUser = true;
            }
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
            // A chunk can carry a whole screen the host drew and left again (its log-in screen
            // redrawn with the answers filled in, then cleared for the welcome page): a prompt
            // that a screen clear or another prompt follows is no longer asked, and answering
            // it would type into the next page. An entry that sends nothing still acts there:
            // an error text before the prompt drawn again must end the log-in, or a wrong
            // password would be sent over and over.
            if (!bytes.empty() && IsHistory(*this, text, i)) continue;
            // The host drawing its form back with the name filled in shows the password
            // prompt too, answered already: typed again it would land in the menus.
            if (HasPlaceholder(reply, 'C') && passwordSent &&
                InFilledForm(*this, text, i, filledAt, formOpen))
                continue;
            if (bbsTable && HasPlaceholder(reply, 'U') &&
                LastPromptFilled(*this, text, i, site.User()))
                continue;
            if (HasPlaceholder(reply, 'E') || (!always && ++m_loginAnswers >= kMaxLoginAnswers))
                m_count = 0;
            if (bbsTable) bytes = ApplyInputConversion(bytes, site.m_display.m_inputConversion);
            if (connection && !bytes.empty())
                connection->Send(bytes.data(), static_cast<int>(bytes.size()));
            if (marksUser) m_userSent = 1;
            if (HasPlaceholder(reply, 'U')) m_passwordSent = false;
            if (HasPlaceholder(reply, 'C')) m_passwordSent = true;
            m_answeredEntry = i;
        }
        if (entry.m_stop) break;
    }
}
