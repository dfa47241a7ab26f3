#include "web/PictureLinks.h"

#include "session/view/VexalView.h"
#include "web/PicShowDlg.h"

void InstallPictureLinks() {
    CVexalView::s_mouseHooks.requestPicture = [](const std::string& url, const std::string& title) {
        RequestPictureFromView(url, title);
    };
    CVexalView::s_previewHoverPicture = [](CVexalView* view) {
        if (view->m_linkIsPicture && !view->m_linkText.empty())
            RequestPictureFromView(view->m_linkText, view->m_emu.GetArticleTitle());
    };
}
