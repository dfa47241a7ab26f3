// The hover preview from end to end with real widgets: a view shows a host's screen with a
// picture link served on loopback, the viewer is installed as the program installs it, and the
// mouse resting on the link downloads the picture into the cache and shows it in the viewer.
// Hostile pictures too: the view keeps sending keys to the host while they are fetched and
// decoded, and they end clipped to their screen or refused as too costly. A plain link that
// redirects to a TLS server (with a certificate made for the run) shows the picture as well.
#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "tests/view/ViewTestUtil.h"
#include "tests/web/GifWriter.h"
#include "tests/web/LoopbackServer.h"
#include "tests/web/TlsServer.h"
#include "web/PicShowDlg.h"
#include "web/PictureJobs.h"
#include "web/PictureLinks.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>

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

TEST(PictureHover, RestingOnAPictureLinkDownloadsAndShowsItAndTheViewKeepsAnswering) {
    const VexalOptions saved = g_options;
    g_options.ShowPic = true;
    g_options.UseMouse = true;
    g_options.PicHoverTime = 300;
    g_options.LoadPicThread = false;
    fs::create_directories(PicCacheFolder());
    ResumePicDownloads();

    char pattern[] = "/tmp/vexal-hover-tls-XXXXXX";
    const std::string tlsHome = ::mkdtemp(pattern);
    std::ofstream(tlsHome + "/safe.png", std::ios::binary) << PngBytes({40, 30});
    TlsServer tls(tlsHome, tlsHome);
    ASSERT_TRUE(tls.Started());
    ::setenv("VEXAL_CA_FILE", tls.CaFile().c_str(), 1);

    // The bytes the cache gets; a case that redirects ends at its target.
    struct Case { const char* name; std::string path; std::string bytes; int state; QSize size; std::string target; };
    const Case cases[] = {
        {"a plain link redirecting to https", "/to-tls.png", PngBytes({40, 30}), kPicShown, {40, 30}, tls.Url("/safe.png")},
        {"a picture", "/a.png", PngBytes({48, 36}), kPicShown, {48, 36}, {}},
        {"descriptors of 65535x65535 on a 100x100 screen", "/huge.gif", HugeDescriptorGif().toStdString(), kPicShown, {100, 100}, {}},
        {"data that expands to 200 million pixels", "/bomb.gif",
         WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0}, BombLzw(50000)}}).toStdString(), kPicFailed, {}, {}},
    };
    std::atomic<int> requests{0};
    LoopbackServer http([&](int fd, const std::string& request) {
        ++requests;
        if (request.rfind("GET /to-tls.png ", 0) == 0)
            return LoopbackServer::Send(fd, "HTTP/1.1 302 Found\r\nLocation: " + tls.Url("/safe.png") + "\r\n\r\n");
        for (const Case& k : cases)
            if (request.rfind("GET " + k.path + " ", 0) == 0)
                return LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                                    std::to_string(k.bytes.size()) + "\r\n\r\n" + k.bytes);
        LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\n\r\n");
    });

    QWidget mainWindow;
    mainWindow.resize(800, 600);
    auto viewer = std::make_unique<CPicShowDlg>(&mainWindow);
    InstallPictureLinks();
    // Undone on every way out, a failed assertion included.
    struct Cleanup {
        std::unique_ptr<CPicShowDlg>& viewer;
        VexalOptions saved;
        std::string tlsHome;
        ~Cleanup() {
            EXPECT_TRUE(StopAllPicDownloads(5000));
            viewer.reset();
            FreeAllPictureJobs();
            CVexalView::s_previewHoverPicture = nullptr;
            CVexalView::s_mouseHooks.requestPicture = nullptr;
            g_options = saved;
            ::unsetenv("VEXAL_CA_FILE");
            fs::remove_all(tlsHome);
        }
    } cleanup{viewer, saved, tlsHome};

    LoopbackHost host;
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), 1);
    CVexalView view(site);
    view.resize(640, 384);
    view.show();
    view.Connect();
    ASSERT_TRUE(host.WaitClient());
    host.Write("\x1b[2J");
    ASSERT_TRUE(WaitFor([&] { return view.m_connected != 0; }));

    // Each link on a row of its own, the mouse moved onto it once the screen shows it.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        const std::string url = http.Url(k.path);
        const int before = requests;
        const int column = 10, row = 2 + 3 * static_cast<int>(i);
        const QPoint onLink(view.m_viewOrg[0] + column * (view.m_cellWidth / 2) + 1,
                            view.m_viewOrg[1] + row * view.m_lineHeight + 2);
        host.Write("\x1b[" + std::to_string(row + 1) + ";1Hpic " + url + " here");
        // Back to the view, as the user clicks into it after a picture popped up.
        view.activateWindow();
        view.setFocus();
        ASSERT_TRUE(WaitFor([&] {
            QTest::mouseMove(&view, onLink + QPoint(0, view.m_lineHeight));   // a cell of its own first
            QTest::mouseMove(&view, onLink);
            return view.m_linkText == url;
        })) << view.m_linkText;
        EXPECT_TRUE(view.m_linkIsPicture);
        Pump(150);
        EXPECT_EQ(requests.load(), before);   // nothing before the hover time

        ASSERT_TRUE(WaitFor([&] { return requests > before; }, 10000));
        // While the picture is fetched and decoded, a key still goes through the view to the host.
        QTest::keyClick(&view, Qt::Key_A);
        EXPECT_EQ(host.Take(1, 5000), "a");
        const std::string shown = k.target.empty() ? url : k.target;
        ASSERT_TRUE(WaitFor([&] { return viewer->m_currentJob && viewer->m_currentJob->Url() == shown && viewer->m_showState == k.state; }, 10000));
        EXPECT_EQ(requests.load(), before + 1);
        EXPECT_TRUE(viewer->isVisible());
        const std::string cached = viewer->m_currentJob->LocalFile();
        EXPECT_EQ(cached.rfind(PicCacheFolder(), 0), 0u) << cached;
        EXPECT_EQ(fs::file_size(cached), k.bytes.size());
        if (k.state == kPicShown) EXPECT_EQ(viewer->m_picture->GetPictureSize(), k.size);
        else EXPECT_EQ(viewer->m_currentJob->m_error, kPicErrTooLarge);
    }
    EXPECT_EQ(g_picJobs.size(), std::size(cases));
}
