/*
 * Keeps instant messages in one log file per site and sender, and holds the text of the automatic
 * reply. Save appends a record to the log that MessageLogPath names and starts a new log with a
 * scrambled header naming its owner. ReadMessageLog undoes the scrambling, and MessageLogOwnedBy
 * then compares that owner with the folder or path in use, so it needs a log already read. A
 * temporary reply text, while set, takes precedence over the one in the options.
 */
#include "bbs/message/MessageLog.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include "session/core/Options.h"
#include "session/core/TextHelpers.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

unsigned char g_autoReplyOn = 0;

namespace {

// Empty while the user's own "ReplyStr" is in force.
std::optional<std::string>& TemporaryReply() {
    static std::optional<std::string> text;
    return text;
}

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// The 200-byte header: the owner text scrambled, zeros after it.
std::string OwnerHeader(const std::string& ownerText) {
    // One byte less than the header, so at least one zero follows the text; ReadMessageLog finds
    // its end by the first zero.
    std::string text = ownerText.substr(0, kMessageLogHeaderSize - 1);
    ScrambleText(text);
    text.resize(kMessageLogHeaderSize, '\0');
    return text;
}

}  // namespace

// Makes a site or sender name usable as part of a file name: "../a" becomes "_._a", since a dot is
// replaced only at the start and a slash everywhere among single bytes.
std::string MessageLogNamePart(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A GBK pair is copied whole because its second byte may have the value of a backslash;
        // replacing that would spoil the character. A lead byte at the very end has no partner and
        // becomes "_".
        if (IsGbkLead(c) && i + 1 < text.size()) {
            out.push_back(char(c));
            out.push_back(text[++i]);
            continue;
        }
        const bool unsafe = c < 0x20 || c == 0x7F || c >= 0x80 || c == '/' || c == '\\' ||
                            (out.empty() && c == '.');
        out.push_back(unsafe ? '_' : char(c));
    }
    return out;
}

// The folder is joined as it stands, so userDir must end with "/". A path over the limit gives an
// empty string, which callers take as a failure.
std::string MessageLogPath(std::string_view userDir, std::string_view siteName,
                           std::string_view sender) {
    std::string path(userDir);
    path += MessageLogNamePart(siteName);
    path += '-';
    path += MessageLogNamePart(sender);
    path += ".msg";
    return path.size() <= kMessageLogMaxPath ? path : std::string();
}

// Gives the last folder with both its slashes: "/bbs/user/guest/" becomes "/guest/". The slashes
// keep a folder such as "/myguest/" from matching later. Without a closing slash, or with no other
// before it, the result is empty.
std::string MessageLogOwnerText(std::string_view userDir) {
    if (userDir.empty() || userDir.back() != '/') return {};
    const std::size_t before = userDir.substr(0, userDir.size() - 1).rfind('/');
    if (before == std::string_view::npos) return {};
    return std::string(userDir.substr(before));
}

bool CMessage::Save(std::string_view siteName, std::string_view userDir) const {
    if (userDir.size() < 4) return false;
    const std::string path = MessageLogPath(userDir, siteName, Sender());
    if (path.empty()) return false;
    // Messages are private: a new log is readable by its owner only. A link, a FIFO or a
    // device in the log's place is replaced by a new log, never written through (nor waited
    // on); a new log is made exclusively, so that a copy logging at the same time keeps its own.
    std::string head;
    int fd = OpenRegularForWrite(path, O_WRONLY | O_APPEND);
    // Saved at once, as later calls may overwrite errno.
    const int openError = errno;
    if (fd < 0 && (openError == ENOENT || openError == ELOOP || openError == EINVAL)) {
        const std::string owner = MessageLogOwnerText(userDir);
        // A log without an owner would be refused by MessageLogOwnedBy, so none is created.
        if (owner.empty()) return false;
        fd = openError == ENOENT ? OpenRegularForWrite(path, O_WRONLY | O_CREAT | O_EXCL, 0600)
                                 : OpenNewFileInPlace(path, 0600);
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
        // Stays empty for a log that already exists, so the header is written only once.
        head = OwnerHeader(owner);
    }
    if (fd < 0) return false;
    struct stat st {};
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    auto bytes = ToBytes();
    // Only the text field is scrambled, and in the byte copy, so the message itself stays readable
    // to the caller.
    ScrambleField(reinterpret_cast<char*>(bytes.data() + kOffText), kTextSize);
    bool ok = WriteAllBytes(fd, head) &&
              WriteAllBytes(
                  fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // The clean-up below can change errno, while the caller should see why the write failed.
    const int error = errno;
    // A record cut short (a full disk) would shift every record after it: the log keeps only
    // whole ones.
    if (!ok && ::ftruncate(fd, before) == 0 && before == 0 && !head.empty()) ::unlink(path.c_str());
    // close stands first so that it runs even after a failed write; a failure of close also makes
    // the save fail.
    ok = ::close(fd) == 0 && ok;
    if (!ok) errno = error;
    return ok;
}

// Every failure returns before out is touched, so the caller's earlier content survives it.
bool ReadMessageLog(const std::string& path, MessageLogContent& out) {
    // Only a regular file of a bounded size: a FIFO would hold the program, a device never end.
    std::string data;
    if (!ReadRegularFile(path, data, kMaxMessageLogBytes)) return false;
    if (data.size() < kMessageLogHeaderSize) return false;
    std::string header = data.substr(0, kMessageLogHeaderSize);
    header.resize(::strnlen(header.c_str(), kMessageLogHeaderSize));
    UnscrambleText(header);
    out.ownerText = header;
    out.records.clear();
    // Stops when less than a whole record is left: a header followed by two and a half records
    // gives two.
    for (std::size_t at = kMessageLogHeaderSize; at + CMessage::kByteSize <= data.size();
         at += CMessage::kByteSize) {
        CMessage m = CMessage::FromBytes(reinterpret_cast<const std::uint8_t*>(data.data() + at));
        UnscrambleField(m.m_text, CMessage::kTextSize);
        out.records.push_back(m);
    }
    return true;
}

// A log the user picked must have the owner text somewhere in its path; otherwise userDir has to
// end with it. A header without an owner matches nobody.
bool MessageLogOwnedBy(const MessageLogContent& log, std::string_view chosenPath,
                       std::string_view userDir) {
    if (log.ownerText.empty()) return false;
    if (!chosenPath.empty()) return chosenPath.find(log.ownerText) != std::string_view::npos;
    return userDir.size() >= log.ownerText.size() &&
           userDir.substr(userDir.size() - log.ownerText.size()) == log.ownerText;
}

// Uses local time and does not pad: five past nine reads "9:5".
std::string MessageTimeText(std::uint32_t time) {
    const std::time_t t = std::time_t(time);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d %d-%d %d:%d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

std::string MessageLogExportText(const std::vector<CMessage>& records) {
    std::string out;
    for (const CMessage& m : records) {
        out += MessageTimeText(m.m_time);
        out += ' ';
        out += m.m_direction == 1 ? std::string("Reply") : std::string(m.Sender());
        out += ": ";
        out += m.Text();
        out += '\n';
    }
    return out;
}

// A text turns the automatic reply on and replaces the stored one; nullopt turns it off and drops
// the temporary text.
void SetAutoReply(const std::optional<std::string>& text) {
    g_autoReplyOn = text ? 1 : 0;
    TemporaryReply() = text;
}

// Only the text changes back; g_autoReplyOn keeps its value.
void UseStoredReplyText() { TemporaryReply().reset(); }

std::string AutoReplyText() {
    const std::optional<std::string>& temporary = TemporaryReply();
    // A temporary text that is set but empty still counts and hides the stored one.
    return temporary ? *temporary : g_options.ReplyStr;
}

bool IsFileInsideFolder(const std::string& path, const std::string& folder) {
    namespace fs = std::filesystem;
    // A closing slash would leave an empty last element in the folder's path and upset the
    // comparison below; a lone "/" is kept.
    std::string dirText = folder;
    while (dirText.size() > 1 && dirText.back() == '/') dirText.pop_back();
    if (dirText.empty() || path.empty()) return false;
    std::error_code ec;
    // Resolves links and ".." before comparing, and accepts a file that does not exist yet.
    const fs::path file = fs::weakly_canonical(fs::path(path), ec);
    if (ec) return false;
    const fs::path dir = fs::weakly_canonical(fs::path(dirText), ec);
    if (ec) return false;
    const fs::path rel = file.lexically_relative(dir);
    // For folder /a/b, the file /a/b/c gives "c" and is inside, while /a/bc gives "../bc" and is
    // not, though the texts share a beginning. A "." is the folder itself and does not count.
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}
