/*
 * Connects the terminal view to the BBS layer's functions through the ViewBbsDuties interface. The
 * view side calls through g_viewBbsDuties, and each method passes its arguments on to a free
 * function, the automatic reply flag or the message itself. InstallBbsViewDuties has to run first:
 * until it sets the pointer, the view side has no such answers.
 */
#include "bbs/message/BbsViewDuties.h"

#include "bbs/message/BbsMacros.h"
#include "bbs/message/MessageLog.h"
#include "session/page/HotAreas.h"
#include "session/page/Message.h"
#include "session/view/ViewBbsDuties.h"

namespace {

class BbsViewDuties final : public ViewBbsDuties {
public:
    bool FindPageHotArea(const HotAreaPage& page, int column, int row,
                         HotAreaResult& out) const override {
        // The leading :: is needed here and in the methods like it: without it the name would find
        // this member, which would call itself without end.
        return ::FindPageHotArea(page, column, row, out);
    }
    std::string EditorCursorKeys(int column, int row, int cursorCol, int cursorRow, int cols,
                                 int rows, bool dbcsWrap) const override {
        return ::EditorCursorKeys(column, row, cursorCol, cursorRow, cols, rows, dbcsWrap);
    }
    // Read afresh at each call, so switching the automatic reply takes effect at the next
    // question.
    bool AutoReplyInForce() const override { return g_autoReplyOn != 0; }
    std::string AutoReplyText() const override { return ::AutoReplyText(); }
    std::string AutoReplyBytes(int siteKind, std::string_view text) const override {
        return ::AutoReplyBytes(siteKind, text);
    }
    std::string MessageReplyKey(int siteKind) const override { return ::MessageReplyKey(siteKind); }
    std::string MessageReplyBytes(int siteKind, std::string_view reply) const override {
        return ::MessageReplyBytes(siteKind, reply);
    }
    std::string MessageDeclineBytes(int siteKind) const override {
        return ::MessageDeclineBytes(siteKind);
    }
    std::string CutMessageReply(std::string_view reply) const override {
        return ::CutMessageReply(reply);
    }
    bool SaveMessage(const CMessage& message, std::string_view siteName,
                     std::string_view userDir) const override {
        return message.Save(siteName, userDir);
    }
    std::string QuickAwayMacro(int siteKind, int pageState, bool autoMailBack) const override {
        return ::QuickAwayMacro(siteKind, pageState, autoMailBack);
    }
    std::string AttachmentMime(std::string_view fileName, std::string_view content) const override {
        return ::AttachmentMime(fileName, content);
    }
};

}  // namespace

void InstallBbsViewDuties() {
    // Built on the first call and kept until the program ends, so the pointer stays valid. A
    // further call sets the same pointer again.
    static const BbsViewDuties duties;
    g_viewBbsDuties = &duties;
}
