// The instant-message log: one file per site and sender in the user's folder, a 200-byte owner
// header and then one 1008-byte CMessage record per message, texts scrambled. Also the
// automatic-reply text in force and the reading side the history dialog uses.
#pragma once

#include "session/page/Message.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kMessageLogHeaderSize = 200;
constexpr std::size_t kMessageLogMaxPath = 299;

// The sender id (or site name) as a piece of a file name: the id comes off the remote screen
// or from a script, so every byte that could leave the user's folder or confuse the file
// system ("/", "\", control bytes, a leading ".") becomes "_". GBK pairs stay whole.
std::string MessageLogNamePart(std::string_view text);
// "<userDir><site>-<sender>.msg", both name parts made safe; empty when it would not fit.
std::string MessageLogPath(std::string_view userDir, std::string_view siteName,
                           std::string_view sender);
// Whether a chosen log file lies in the user's own folder: both paths made canonical (".." and
// links resolved), compared component by component and case-sensitively.
bool IsFileInsideFolder(const std::string& path, const std::string& folder);
// The owner header's text: the folder's last name with the separator before and after it
// ("/name/"); empty when the folder holds fewer than two separators.
std::string MessageLogOwnerText(std::string_view userDir);

// What the history dialog reads.
struct MessageLogContent {
    std::string ownerText;          // unscrambled header text
    std::vector<CMessage> records;  // texts unscrambled, in file order
};
// False when the file cannot be opened, is no regular file, is shorter than its header or
// larger than kMaxMessageLogBytes.
constexpr std::size_t kMaxMessageLogBytes = 64u << 20;
bool ReadMessageLog(const std::string& path, MessageLogContent& out);
// Whether a log belongs to the current user: with a path chosen by the user the owner text
// must occur in the path; for the session's own log the user folder must end with it.
bool MessageLogOwnedBy(const MessageLogContent& log, std::string_view chosenPath,
                       std::string_view userDir);

// "%d %d-%d %d:%d" in local time (year, month, day, hour, minute).
std::string MessageTimeText(std::uint32_t time);
// The export of a whole log: every record as "<time> <Reply|sender>: <text>\n".
std::string MessageLogExportText(const std::vector<CMessage>& records);

// ---- the automatic reply in force ----
// Set while a temporary automatic-reply text is in force (downloads, batch runs, boss mode,
// screen lock, a script): messages are then answered with it and not announced.
extern unsigned char g_autoReplyOn;
// With a text: g_autoReplyOn := 1 and that text is in force; without: off, and the user's
// "ReplyStr" is in force again.
void SetAutoReply(const std::optional<std::string>& text);
// The reply text in force (the temporary one, else "ReplyStr").
std::string AutoReplyText();
// "ReplyStr" was loaded or stored: it is the text in force from now on, in place of a
// temporary one; whether the automatic reply is on stays as it was.
void UseStoredReplyText();
