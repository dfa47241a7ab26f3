// The page a BBS shows, as the page-state recogniser classifies it: the pair (BbsPageState,
// PageSubState) that everything automating a BBS keys on. The emulator and the view below the
// recogniser read the same values.
#pragma once

enum BbsPageState : int {
    PageNone = 0,        // nothing recognised; also every reader's value offline or replaying
    PageMenu = 1,        // a menu, or any page with the cursor in the body
    PageList = 2,        // board articles, boards, digest area, other lists
    PageArticle = 3,     // reading an article; the bottom line shows a percentage
    PageArticleEnd = 4,  // the pager's command line at the end of an article
    PageChatRoom = 5,
    PageTalk = 6,         // the split-screen talk page
    PageEditor = 7,       // the BBS's full-screen editor
    PageTitleInput = 8,   // the title prompt of a new post
    PagePrompt = 9,       // a question on the bottom line (also the attachment-upload page)
    PageMessage = 10,     // an instant message was captured on this pass
    PageScriptLeft = 13,  // only from the script hook: a page left with ESC "[D"
};

enum PageSubState : int {
    SubNone = 300,
    SubBoardArticles = 100,
    SubBoardList = 101,
    SubDigest = 102,
    SubOtherList = 103,
    SubEndPager = 200,    // article end: the plain pager line
    SubEndGPrompt = 201,  // article end: the "[G]:" prompt
    SubEndDigest = 202,   // article end: digest reader or the pager's long help line
    SubLastPage = 203,    // article: the last page
};
