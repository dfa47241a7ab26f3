#include "web/PictureLinks.h"

#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "web/PicShowDlg.h"

#include <utility>

namespace {

// A zoomed viewer is the user's own: only a press in the view or a fresh paint of it takes it
// away; a pop-up beside the mouse goes as soon as the mouse is on to something else.
void HidePictureFor(PictureHide why) {
    CPicShowDlg* viewer = g_picShowDlg;
    if (!viewer || !viewer->isVisible()) return;
    const bool zoomed = viewer->m_zoomMode != kPicZoomPopup;
    const bool goes =
        why == PictureHide::ButtonPress || (why == PictureHide::ViewRepainted ? zoomed : !zoomed);
    if (goes) viewer->OnHidePic();
}

}  // namespace

void InstallPictureLinks(std::function<bool(const std::string& url)> pictureScript) {
    auto show = [script = std::move(pictureScript)](const std::string& url,
                                                    const std::string& title) {
        if (g_options.ViewPicWithVBS && script && script(url)) return;
        RequestPictureFromView(url, title);
    };
    CVexalView::s_mouseHooks.requestPicture = show;
    CVexalView::s_mouseHooks.pictureShown = [] {
        return g_picShowDlg && g_picShowDlg->isVisible();
    };
    CVexalView::s_mouseHooks.hidePicture = HidePictureFor;
    CVexalView::s_previewHoverPicture = [show](CVexalView* view) {
        if (view->LinkIsPicture() && !view->LinkText().empty())
            show(view->LinkText(), view->Session().m_emu.GetArticleTitle());
    };
}
