// The key sequences the program sends to a BBS on the user's behalf for instant messages, quick
// leave and file attachments. Pure byte builders: the view sends what they return.
#pragma once

#include <string>
#include <string_view>

constexpr std::size_t kMaxReplyBytes = 960;

// The key that opens the host's reply line: "r", on Maple Ctrl-R.
std::string MessageReplyKey(int siteKind);
// The automatic reply: reply key, the text as it is, "\n" (Maple: "\n\n").
std::string AutoReplyBytes(int siteKind, std::string_view text);
// A reply as it is sent and logged: its first 960 bytes (whole GBK characters).
std::string CutMessageReply(std::string_view reply);
// A reply typed in the dialog: cut to 960 bytes (whole GBK characters), then "\n" (Maple
// "\n\n"). The reply key went out when the dialog opened.
std::string MessageReplyBytes(int siteKind, std::string_view reply);
// Declining to answer: "\n\n\n" on Maple, else "\r".
std::string MessageDeclineBytes(int siteKind);
// What the reply dialog sends for its edit text: CR becomes a blank, LF the byte 0x11.
std::string ReplyEditToWire(std::string_view text);

// Quick leave: what leaves the current page (chat room, talk, editor) followed by the tail
// that logs off (Maple's own, the mail-back variant or the plain one).
std::string QuickAwayMacro(int siteKind, int pageState, bool autoMailBack);

// A file as a Base64 MIME attachment part for the BBS editor. Quotes and line breaks are
// taken out of the name so that they cannot end the header early.
std::string AttachmentMime(std::string_view fileName, std::string_view content);
// The name without its folders and without '"', CR and LF.
std::string AttachmentFileName(std::string_view path);

// Reads a whole file for the attachment paste. On failure errorUtf8 and captionUtf8 hold the
// message box's text and caption, and stop tells a stop icon from an exclamation mark. Only a
// regular file of at most kMaxAttachmentBytes is read.
constexpr std::size_t kMaxAttachmentBytes = 16u << 20;
bool ReadAttachmentFile(const std::string& path, std::string& content, std::string& errorUtf8,
                        std::string& captionUtf8, bool& stop);
