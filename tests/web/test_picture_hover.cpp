// The hover preview from end to end with real widgets: a view shows a host's screen with a
// picture link served on loopback, the viewer is installed as the program installs it, and the
// mouse resting on the link downloads the picture into the cache and shows it in the viewer;
// the viewer then goes by itself as the mouse moves on, presses or the view is painted afresh.
#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "tests/view/ViewTestUtil.h"
#include "tests/web/LoopbackServer.h"
#include "web/PicShowDlg.h"
#include "web/PictureJobs.h"
#include "web/PictureLinks.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

std::string PngBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A picture on loopback, the viewer as the program installs it, and a view whose screen holds
// a link to the picture on row 2 and plain text below.
class PictureHover : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_options;
        g_options.ShowPic = true;
        g_options.UseMouse = true;
        g_options.PicHoverTime = 300;
        g_options.LoadPicThread = false;
        fs::create_directories(PicCacheFolder());
        ResumePicDownloads();
        m_mainWindow.resize(800, 600);
        m_mainWindow.show();
        m_viewer = std::make_unique<CPicShowDlg>(&m_mainWindow);
        InstallPictureLinks();
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(m_host.Port()), 1);
        m_view = std::make_unique<CVexalView>(site, &m_mainWindow);
        m_view->setGeometry(0, 0, 640, 384);
        m_view->show();
        m_view->setFocus();
        m_view->Connect();
        ASSERT_TRUE(m_host.WaitClient());
        m_host.Write("\x1b[2J\x1b[3;1Hpic " + m_url + " here\x1b[12;1Hplain text on row eleven");
        ASSERT_TRUE(WaitFor([&] { return m_view->m_connected != 0; }));
        Pump(80);
    }
    void TearDown() override {
        m_view.reset();
        EXPECT_TRUE(StopAllPicDownloads(5000));
        m_viewer.reset();
        FreeAllPictureJobs();
        CVexalView::s_previewHoverPicture = nullptr;
        CVexalView::s_mouseHooks.requestPicture = nullptr;
        CVexalView::s_mouseHooks.pictureShown = nullptr;
        CVexalView::s_mouseHooks.hidePicture = nullptr;
        g_options = m_saved;
    }
    QPoint Cell(int column, int row) const {
        return QPoint(m_view->m_viewOrg[0] + column * (m_view->m_cellWidth / 2) + 1,
                      m_view->m_viewOrg[1] + row * m_view->m_lineHeight + 2);
    }
    // The mouse rests on the link until the picture is shown.
    bool HoverUntilShown() {
        QTest::mouseMove(m_view.get(), Cell(1, 11));
        QTest::mouseMove(m_view.get(), Cell(10, 2));
        return WaitFor([&] { return m_viewer->isVisible() && m_viewer->m_showState == kPicShown; }, 10000);
    }

    VexalOptions m_saved;
    const std::string m_png = PngBytes({48, 36});
    std::atomic<int> m_requests{0};
    LoopbackServer m_http{[this](int fd, const std::string& request) {
        ++m_requests;
        if (request.rfind("GET /a.png ", 0) != 0) return LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\n\r\n");
        LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                     std::to_string(m_png.size()) + "\r\n\r\n" + m_png);
    }};
    const std::string m_url = m_http.Url("/a.png");
    QWidget m_mainWindow;
    std::unique_ptr<CPicShowDlg> m_viewer;
    LoopbackHost m_host;
    std::unique_ptr<CVexalView> m_view;
};

}  // namespace

TEST_F(PictureHover, RestingOnAPictureLinkDownloadsAndShowsIt) {
    const int column = 10, row = 2;
    QTest::mouseMove(m_view.get(), Cell(column, row));
    EXPECT_EQ(m_view->m_linkText, m_url);
    EXPECT_TRUE(m_view->m_linkIsPicture);
    Pump(150);
    EXPECT_EQ(m_requests.load(), 0);   // nothing before the hover time

    ASSERT_TRUE(WaitFor([&] { return m_viewer->m_showState == kPicShown; }, 10000));
    EXPECT_EQ(m_requests.load(), 1);
    ASSERT_EQ(g_picJobs.size(), 1u);
    EXPECT_EQ(g_picJobs[0]->Url(), m_url);
    const std::string cached = g_picJobs[0]->LocalFile();
    EXPECT_EQ(cached.rfind(PicCacheFolder(), 0), 0u) << cached;
    EXPECT_EQ(fs::file_size(cached), m_png.size());
    EXPECT_TRUE(m_viewer->isVisible());
    EXPECT_EQ(m_viewer->m_currentJob, g_picJobs[0]);
    EXPECT_EQ(m_viewer->m_picture->GetPictureSize(), QSize(48, 36));
}

// The pop-up beside the mouse goes when the mouse is on to another item, or anywhere over the
// view with "PicHide"; a zoomed viewer is the user's own and stays for those, but a press in
// the view takes either away, and a zoomed viewer goes when the view is painted afresh.
TEST_F(PictureHover, TheViewerGoesByItselfAsTheUserMovesOn) {
    ASSERT_TRUE(HoverUntilShown());
    g_options.PicHoverTime = 1 << 30;   // from here on the viewer shows only when asked
    const QPoint link = Cell(10, 2), plain = Cell(6, 11);
    struct Case {
        const char* what;
        bool picHide;
        bool zoomed;
        // The viewer is shown with the mouse at `from`; the step is what the user does then.
        QPoint from;
        std::function<void()> step;
        bool hidden;
    };
    const auto toPlainText = [&] { QTest::mouseMove(m_view.get(), plain); };
    const auto press = [&](Qt::MouseButton button) {
        return [this, button, plain] {
            QTest::mousePress(m_view.get(), button, Qt::NoModifier, plain);
            QTest::mouseRelease(m_view.get(), button, Qt::NoModifier, plain);
        };
    };
    const auto repainted = [&] { m_view->resize(660, 400); };
    const Case cases[] = {
        {"off the link, PicHide", true, false, link, toPlainText, true},
        {"off the link, no PicHide: the area changed", false, false, link, toPlainText, true},
        {"off the link, zoomed", true, true, link, toPlainText, false},
        {"left press", false, false, plain, press(Qt::LeftButton), true},
        {"right press, zoomed", false, true, plain, press(Qt::RightButton), true},
        {"view laid out afresh, zoomed", false, true, plain, repainted, true},
        {"view laid out afresh, pop-up", false, false, plain, repainted, false},
    };
    for (const Case& c : cases) {
        g_options.PicHide = c.picHide;
        QTest::mouseMove(m_view.get(), c.from);
        m_viewer->ShowCurrentJob();   // "查看已下载图片"
        ASSERT_TRUE(m_viewer->isVisible()) << c.what;
        if (c.zoomed) m_viewer->ToggleZoomMode(kPicZoomFit);
        Pump(30);   // the viewer has the keyboard now
        ASSERT_EQ(m_viewer->m_zoomMode != kPicZoomPopup, c.zoomed) << c.what;
        c.step();
        Pump(30);
        EXPECT_EQ(!m_viewer->isVisible(), c.hidden) << c.what;
        // Hidden, a viewer is always back to its pop-up.
        if (c.hidden) {
            EXPECT_EQ(m_viewer->m_zoomMode, kPicZoomPopup) << c.what;
            EXPECT_TRUE(m_view->hasFocus()) << c.what << ": the keys go to the session again";
        }
        m_viewer->OnHidePic();
        m_view->resize(640, 384);
        Pump(20);
    }

    // With the area unchanged (plain text to plain text) only "PicHide" takes the pop-up away.
    for (const bool picHide : {false, true}) {
        g_options.PicHide = picHide;
        QTest::mouseMove(m_view.get(), Cell(2, 11));
        m_viewer->ShowCurrentJob();
        ASSERT_TRUE(m_viewer->isVisible());
        QTest::mouseMove(m_view.get(), Cell(8, 11));
        EXPECT_EQ(m_viewer->isVisible(), !picHide) << "PicHide " << picHide;
        m_viewer->OnHidePic();
    }
}
