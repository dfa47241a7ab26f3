#include "web/PictureLinks.h"

#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "web/PicShowDlg.h"

#include <utility>

void InstallPictureLinks(std::function<bool(const std::string& url)> pictureScript) {
    auto show = [script = std::move(pictureScript)](const std::string& url, const std::string& title) {
        if (g_options.ViewPicWithVBS && script && script(url)) return;
        RequestPictureFromView(url, title);
    };
    CVexalView::s_mouseHooks.requestPicture = show;
    CVexalView::s_previewHoverPicture = [show](CVexalView* view) {
        if (view->m_linkIsPicture && !view->m_linkText.empty()) show(view->m_linkText, view->m_emu.GetArticleTitle());
    };
}
