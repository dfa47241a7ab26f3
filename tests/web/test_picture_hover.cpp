// The hover preview from end to end with real widgets: a view shows a host's screen with a
// picture link served on loopback, the viewer is installed as the program installs it, and the
// mouse resting on the link downloads the picture into the cache and shows it in the viewer.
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

}  // namespace

TEST(PictureHover, RestingOnAPictureLinkDownloadsAndShowsIt) {
    const VexalOptions saved = g_options;
    g_options.ShowPic = true;
    g_options.UseMouse = true;
    g_options.PicHoverTime = 300;
    g_options.LoadPicThread = false;
    fs::create_directories(PicCacheFolder());
    ResumePicDownloads();

    const std::string png = PngBytes({48, 36});
    std::atomic<int> requests{0};
    LoopbackServer http([&](int fd, const std::string& request) {
        ++requests;
        if (request.rfind("GET /a.png ", 0) != 0) return LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\n\r\n");
        LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                     std::to_string(png.size()) + "\r\n\r\n" + png);
    });
    const std::string url = http.Url("/a.png");

    QWidget mainWindow;
    mainWindow.resize(800, 600);
    auto viewer = std::make_unique<CPicShowDlg>(&mainWindow);
    InstallPictureLinks();
    // Undone on every way out, a failed assertion included.
    struct Cleanup {
        std::unique_ptr<CPicShowDlg>& viewer;
        VexalOptions saved;
        ~Cleanup() {
            EXPECT_TRUE(StopAllPicDownloads(5000));
            viewer.reset();
            FreeAllPictureJobs();
            CVexalView::s_previewHoverPicture = nullptr;
            CVexalView::s_mouseHooks.requestPicture = nullptr;
            g_options = saved;
        }
    } cleanup{viewer, saved};

    LoopbackHost host;
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), 1);
    CVexalView view(site);
    view.resize(640, 384);
    view.show();
    view.Connect();
    ASSERT_TRUE(host.WaitClient());
    host.Write("\x1b[2J\x1b[3;1Hpic " + url + " here");
    ASSERT_TRUE(WaitFor([&] { return view.m_connected != 0; }));
    Pump(80);

    const int column = 10, row = 2;
    const QPoint onLink(view.m_viewOrg[0] + column * (view.m_cellWidth / 2) + 1,
                        view.m_viewOrg[1] + row * view.m_lineHeight + 2);
    QTest::mouseMove(&view, onLink);
    EXPECT_EQ(view.m_linkText, url);
    EXPECT_TRUE(view.m_linkIsPicture);
    Pump(150);
    EXPECT_EQ(requests.load(), 0);   // nothing before the hover time

    ASSERT_TRUE(WaitFor([&] { return viewer->m_showState == kPicShown; }, 10000));
    EXPECT_EQ(requests.load(), 1);
    ASSERT_EQ(g_picJobs.size(), 1u);
    EXPECT_EQ(g_picJobs[0]->Url(), url);
    const std::string cached = g_picJobs[0]->LocalFile();
    EXPECT_EQ(cached.rfind(PicCacheFolder(), 0), 0u) << cached;
    EXPECT_EQ(fs::file_size(cached), png.size());
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->m_currentJob, g_picJobs[0]);
    EXPECT_EQ(viewer->m_picture->GetPictureSize(), QSize(48, 36));

}
