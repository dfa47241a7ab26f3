/*
 * Builds the byte strings for message replies, quick leave and attachments, and reads the file an
 * attachment is made from. The site kind picks the keys and line ends, Maple having its own. The
 * builders keep no state and send nothing. For an attachment, ReadAttachmentFile supplies the
 * content that AttachmentMime then encodes.
 */
#include "bbs/message/BbsMacros.h"
#include "platform/RegularFile.h"

#include "session/page/EntryParsers.h"
#include "session/page/ViewStatus.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "session/core/StringIds.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

std::string LineEnd(int siteKind) { return siteKind == SiteMaple ? "\n\n" : "\n"; }

// The first max bytes of text, never ending on half a GBK pair.
std::string CutGbk(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    // One byte more than max, for the terminating zero: the result is read back as a C string.
    std::vector<char> buffer(max + 1);
    CopyGbkCut(buffer.data(), text, max);
    return std::string(buffer.data());
}

}  // namespace

std::string MessageReplyKey(int siteKind) { return siteKind == SiteMaple ? "\x12" : "r"; }

// The text is not cut here, unlike a typed reply in MessageReplyBytes.
std::string AutoReplyBytes(int siteKind, std::string_view text) {
    return MessageReplyKey(siteKind) + std::string(text) + LineEnd(siteKind);
}

std::string CutMessageReply(std::string_view reply) { return CutGbk(reply, kMaxReplyBytes); }

std::string MessageReplyBytes(int siteKind, std::string_view reply) {
    // The line end is added after the cut and does not count towards the limit: a full reply of
    // 960 bytes goes out as 961, on Maple as 962.
    return CutMessageReply(reply) + LineEnd(siteKind);
}

std::string MessageDeclineBytes(int siteKind) { return siteKind == SiteMaple ? "\n\n\n" : "\r"; }

std::string ReplyEditToWire(std::string_view text) {
    std::string out(text);
    // Replaced byte for byte, so the length stays: "a", CR, LF, "b" becomes "a", blank, 0x11, "b".
    for (char& c : out) {
        if (c == '\r')
            c = ' ';
        else if (c == '\n')
            c = '\x11';
    }
    return out;
}

std::string QuickAwayMacro(int siteKind, int pageState, bool autoMailBack) {
    const bool maple = siteKind == SiteMaple;
    std::string leave;
    switch (pageState) {
    case PageChatRoom: leave = maple ? "/bye\n\n" : "\x04"; break;
    case PageTalk: leave = maple ? std::string("\x03\x03\n\n") : std::string("\x04"); break;
    case PageEditor:
        // The literal is split because "\x18a" would be read as one hex escape that takes in the
        // letter.
        leave = "\x18"
                "a\n\n";
        break;
    default: break;
    }
    std::string tail;
    // Seven left-arrow sequences come before every tail. On a page with no case above, leave is
    // empty and the macro begins with them.
    for (int i = 0; i < 7; ++i) tail += "\x1b[D";
    // Maple is tested first, so autoMailBack makes no difference there.
    if (maple)
        tail += "\ry\r\r\r\r";
    else if (autoMailBack)
        tail += "\n\nM\n\n\n";
    else
        tail += "\n\n\n\n\n";
    return leave + tail;
}

std::string AttachmentFileName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string out;
    for (char c : name)
        if (c != '"' && c != '\r' && c != '\n') out.push_back(c);
    return out;
}

std::string AttachmentMime(std::string_view fileName, std::string_view content) {
    const std::string name = AttachmentFileName(fileName);
    std::string out;
    out += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
    out += "Content-Transfer-Encoding: base64\r\n";
    out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
    const std::string base64 = Base64Encode(content);
    std::size_t at = 0;
    // Full lines of 76 characters, then the rest: 200 characters give 76, 76 and 48. When the
    // length is a multiple of 76 the rest is empty.
    for (; at + 76 <= base64.size(); at += 76) out.append(base64, at, 76).append("\r\n");
    out.append(base64, at, std::string::npos);
    out += "\r\n\r\n";
    return out;
}

bool ReadAttachmentFile(const std::string& path, std::string& content, std::string& errorUtf8,
                        std::string& captionUtf8, bool& stop) {
    // The captions and reasons, from the string table.
    constexpr int kEmptyFile = 61434, kFileError = 61435, kPartlyRead = 61436, kReadError = 61437;
    stop = false;
    // Only a regular file of a size the editor can take: a FIFO would hold the program.
    if (!ReadRegularFile(path, content, kMaxAttachmentBytes)) {
        // Taken at once, before the string calls below can change errno.
        const int why = errno;
        if (why == EIO) {
            errorUtf8 = LoadLangUtf8(kPartlyRead) + path;
            captionUtf8 = LoadLangUtf8(kReadError);
            stop = true;
        } else {
            errorUtf8 = RegularFileError(why);
            captionUtf8 = LoadLangUtf8(kCannotOpenFileText);
        }
        return false;
    }
    // An empty file was read without error but still counts as a failure, shown with the
    // exclamation icon since stop stays false.
    if (content.empty()) {
        errorUtf8 = LoadLangUtf8(kEmptyFile);
        captionUtf8 = LoadLangUtf8(kFileError);
        return false;
    }
    return true;
}
