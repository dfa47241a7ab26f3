// What the view asks of the BBS layers above it: what a click on the current page would do,
// the keys that move the host's editor cursor, and the bytes and log of the instant messages,
// quick leave and attachment paste. The view declares the questions; the BBS layer answers
// them (InstallBbsViewDuties) when the program starts. Without answers the view finds no hot
// areas on the page and sends no macros.
#pragma once

#include "session/page/HotAreas.h"

#include <string>
#include <string_view>

class CMessage;

class ViewBbsDuties {
public:
    // ---- hot areas ----
    virtual bool FindPageHotArea(const HotAreaPage& page, int column, int row,
                                 HotAreaResult& out) const = 0;
    virtual std::string EditorCursorKeys(int column, int row, int cursorCol, int cursorRow,
                                         int cols, int rows, bool dbcsWrap) const = 0;

    // ---- instant messages ----
    // A temporary automatic reply is in force (messages are answered with it, not announced).
    virtual bool AutoReplyInForce() const = 0;
    virtual std::string AutoReplyText() const = 0;
    virtual std::string AutoReplyBytes(int siteKind, std::string_view text) const = 0;
    virtual std::string MessageReplyKey(int siteKind) const = 0;
    virtual std::string MessageReplyBytes(int siteKind, std::string_view reply) const = 0;
    virtual std::string MessageDeclineBytes(int siteKind) const = 0;
    virtual std::string CutMessageReply(std::string_view reply) const = 0;
    // Appends the message to the site's message log; false (errno telling why) when it could
    // not be written.
    virtual bool SaveMessage(const CMessage& message, std::string_view siteName,
                             std::string_view userDir) const = 0;

    // ---- quick leave and attachments ----
    virtual std::string QuickAwayMacro(int siteKind, int pageState, bool autoMailBack) const = 0;
    virtual std::string AttachmentMime(std::string_view fileName,
                                       std::string_view content) const = 0;

protected:
    ~ViewBbsDuties() = default;
};

// The answers in force; none until the BBS layer installs them.
inline const ViewBbsDuties* g_viewBbsDuties = nullptr;
