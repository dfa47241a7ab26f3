/*
 * Works out the keystrokes that post, reply or finish an article from the page state and site
 * kind, and sends them. The key builders only return strings, and an empty one means nothing is to
 * be sent; SendReplyKeys alone touches the session.
 */
#include "bbs/write/Posting.h"

#include "session/page/ViewStatus.h"
#include "session/core/SiteRecord.h"
#include "session/view/VexalView.h"

bool PostArticleEnabled(int state, int subState) {
    // The two prompt sub-states count on whatever page they appear.
    return (state == PageList && subState == SubBoardArticles) || subState == SubEndPager ||
           subState == SubEndGPrompt || state == PageArticle || state == PageEditor;
}

std::string NewPostKeys(int siteType, const PostOptions& options) {
    if (siteType == SiteMaple) return {};
    std::string keys = "\x10";
    keys += options.title;
    keys += '\n';
    // Title "Hi" with signature 2 and default options gives Ctrl-P, "Hi", "2" and an empty line.
    // Without a signature, site kinds not named here get no signature line.
    if (options.signature >= 1 && options.signature <= 5) {
        keys += static_cast<char>('0' + options.signature);
        keys += '\n';
    } else if (siteType == SiteKBS || siteType == SiteYTHT) {
        keys += "l\n";
    } else if (siteType == SiteFireBird || siteType == SiteLILY) {
        keys += "x\n";
    }
    if (!options.canReply) keys += "u\n";
    keys += options.attachment ? "u\n" : "\n";
    return keys;
}

std::string PostStepKeys(int state, int subState, int siteType) {
    const char* mapleTail = siteType == SiteMaple ? "\n\n\n" : "";
    if (state == PageArticle) return std::string("qr\n") + mapleTail;
    if (state == PageArticleEnd && (subState == SubEndPager || subState == SubEndGPrompt))
        return std::string("r\n") + mapleTail;
    if (state == PageEditor) return "\x17\n";
    return {};
}

void SendReplyKeys(CVexalView& view, std::string_view keys) {
    // Converted as one text, so that a title's characters stay whole, then sent byte by byte.
    for (const char key : view.ProgramText(keys)) {
        view.Session().m_replyPending = 1;
        view.Session().Send(&key, 1);
    }
}
