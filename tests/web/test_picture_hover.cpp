// The hover preview from end to end with real widgets: a view shows a host's screen with a
// picture link served on loopback, the viewer is installed as the program installs it, and the
// mouse resting on the link downloads the picture into the cache and shows it in the viewer;
// the viewer then goes by itself as the mouse moves on, presses or the view is painted afresh.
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

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <fstream>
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
        ASSERT_TRUE(WaitFor([&] { return m_view->Session().m_connected != 0; }));
        ASSERT_TRUE(WaitFor([&] {
            return m_view->Session().m_emu.GetRowText(11).find("plain text") != std::string::npos;
        }));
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
        return QPoint(m_view->Origin().x + column * (m_view->Metrics().cellWidth / 2) + 1,
                      m_view->Origin().y + row * m_view->Metrics().lineHeight + 2);
    }
    // The mouse rests on the link until the picture is shown.
    bool HoverUntilShown() {
        QTest::mouseMove(m_view.get(), Cell(1, 11));
        QTest::mouseMove(m_view.get(), Cell(10, 2));
        return WaitFor([&] { return m_viewer->isVisible() && m_viewer->m_showState == kPicShown; },
                       10000);
    }

    VexalOptions m_saved;
    const std::string m_png = PngBytes({48, 36});
    std::atomic<int> m_requests{0};
    LoopbackServer m_http{[this](int fd, const std::string& request) {
        ++m_requests;
        if (request.rfind("GET /a.png ", 0) != 0)
            return LoopbackServer::Send(fd, "HTTP/1.1 404 Not Found\r\n\r\n");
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
    EXPECT_EQ(m_view->LinkText(), m_url);
    EXPECT_TRUE(m_view->LinkIsPicture());
    SettleWithoutExpecting(150);
    EXPECT_EQ(m_requests.load(), 0);  // nothing before the hover time

    ASSERT_TRUE(WaitFor([&] { return m_viewer->m_showState == kPicShown; }, 10000));
    EXPECT_EQ(m_requests.load(), 1);
    ASSERT_EQ(g_picJobs.Size(), 1);
    EXPECT_EQ(g_picJobs.At(0)->Url(), m_url);
    const std::string cached = g_picJobs.At(0)->LocalFile();
    EXPECT_EQ(cached.rfind(PicCacheFolder(), 0), 0u) << cached;
    EXPECT_EQ(fs::file_size(cached), m_png.size());
    EXPECT_TRUE(m_viewer->isVisible());
    EXPECT_EQ(m_viewer->m_currentJob, g_picJobs.At(0));
    EXPECT_EQ(m_viewer->m_picture->GetPictureSize(), QSize(48, 36));
}

// The pop-up beside the mouse goes when the mouse is on to another item, or anywhere over the
// view with "PicHide"; a zoomed viewer is the user's own and stays for those, but a press in
// the view takes either away, and a zoomed viewer goes when the view is painted afresh.
TEST_F(PictureHover, TheViewerGoesByItselfAsTheUserMovesOn) {
    ASSERT_TRUE(HoverUntilShown());
    g_options.PicHoverTime = 1 << 30;  // from here on the viewer shows only when asked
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
            if (button != Qt::RightButton) {
                QTest::mouseRelease(m_view.get(), button, Qt::NoModifier, plain);
                return;
            }
            // The right button's release opens the context menu, which has the keys until the
            // user leaves it; the offscreen platform gives them back to no one then, so the view
            // takes them back as the window system would.
            bool menuShown = false;
            QTimer::singleShot(0, [&menuShown] {
                QWidget* menu = QApplication::activePopupWidget();
                menuShown = menu != nullptr;
                if (menu) QTest::keyClick(menu, Qt::Key_Escape);
            });
            QTest::mouseRelease(m_view.get(), button, Qt::NoModifier, plain);
            EXPECT_TRUE(menuShown) << "the right button's release opens the context menu";
            QApplication::setActiveWindow(m_view->window());
            m_view->setFocus();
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
        m_viewer->ShowCurrentJob();  // "查看已下载图片"
        ASSERT_TRUE(m_viewer->isVisible()) << c.what;
        if (c.zoomed) m_viewer->ToggleZoomMode(kPicZoomFit);
        // The viewer has the keyboard now.
        WaitFor([&] { return m_viewer->isActiveWindow(); });
        ASSERT_EQ(m_viewer->m_zoomMode != kPicZoomPopup, c.zoomed) << c.what;
        c.step();
        if (c.hidden)
            WaitFor([&] { return !m_viewer->isVisible() && m_view->hasFocus(); });
        else
            SettleWithoutExpecting(30);
        EXPECT_EQ(!m_viewer->isVisible(), c.hidden) << c.what;
        // Hidden, a viewer is always back to its pop-up.
        if (c.hidden) {
            EXPECT_EQ(m_viewer->m_zoomMode, kPicZoomPopup) << c.what;
            EXPECT_TRUE(m_view->hasFocus()) << c.what << ": the keys go to the session again";
        }
        m_viewer->OnHidePic();
        m_view->resize(640, 384);
        WaitFor([&] { return m_view->size() == QSize(640, 384); });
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

TEST(PictureHoverHostile, RestingOnAPictureLinkDownloadsAndShowsItAndTheViewKeepsAnswering) {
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
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
        int state;
        QSize size;
        std::string target;
    };
    const Case cases[] = {
        {"a plain link redirecting to https",
         "/to-tls.png",
         PngBytes({40, 30}),
         kPicShown,
         {40, 30},
         tls.Url("/safe.png")},
        {"a picture", "/a.png", PngBytes({48, 36}), kPicShown, {48, 36}, {}},
        {"descriptors of 65535x65535 on a 100x100 screen",
         "/huge.gif",
         HugeDescriptorGif().toStdString(),
         kPicShown,
         {100, 100},
         {}},
        {"data that expands to 200 million pixels",
         "/bomb.gif",
         WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0}, BombLzw(50000)}})
             .toStdString(),
         kPicFailed,
         {},
         {}},
    };
    std::atomic<int> requests{0};
    LoopbackServer http([&](int fd, const std::string& request) {
        ++requests;
        if (request.rfind("GET /to-tls.png ", 0) == 0)
            return LoopbackServer::Send(
                fd, "HTTP/1.1 302 Found\r\nLocation: " + tls.Url("/safe.png") + "\r\n\r\n");
        for (const Case& k : cases)
            if (request.rfind("GET " + k.path + " ", 0) == 0)
                return LoopbackServer::Send(
                    fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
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
    ASSERT_TRUE(WaitFor([&] { return view.Session().m_connected != 0; }));

    // Each link on a row of its own, the mouse moved onto it once the screen shows it.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        const std::string url = http.Url(k.path);
        const int before = requests;
        const int column = 10, row = 2 + 3 * static_cast<int>(i);
        const QPoint onLink(view.Origin().x + column * (view.Metrics().cellWidth / 2) + 1,
                            view.Origin().y + row * view.Metrics().lineHeight + 2);
        host.Write("\x1b[" + std::to_string(row + 1) + ";1Hpic " + url + " here");
        // Back to the view, as the user clicks into it after a picture popped up.
        view.activateWindow();
        view.setFocus();
        ASSERT_TRUE(WaitFor([&] {
            QTest::mouseMove(
                &view, onLink + QPoint(0, view.Metrics().lineHeight));  // a cell of its own first
            QTest::mouseMove(&view, onLink);
            return view.LinkText() == url;
        })) << view.LinkText();
        EXPECT_TRUE(view.LinkIsPicture());
        SettleWithoutExpecting(150);
        EXPECT_EQ(requests.load(), before);  // nothing before the hover time

        ASSERT_TRUE(WaitFor([&] { return requests > before; }, 10000));
        // While the picture is fetched and decoded, a key still goes through the view to the host.
        QTest::keyClick(&view, Qt::Key_A);
        EXPECT_EQ(host.Take(1, 5000), "a");
        const std::string shown = k.target.empty() ? url : k.target;
        ASSERT_TRUE(WaitFor(
            [&] {
                return viewer->m_currentJob && viewer->m_currentJob->Url() == shown &&
                       viewer->m_showState == k.state;
            },
            10000));
        EXPECT_EQ(requests.load(), before + 1);
        EXPECT_TRUE(viewer->isVisible());
        const std::string cached = viewer->m_currentJob->LocalFile();
        EXPECT_EQ(cached.rfind(PicCacheFolder(), 0), 0u) << cached;
        EXPECT_EQ(fs::file_size(cached), k.bytes.size());
        if (k.state == kPicShown)
            EXPECT_EQ(viewer->m_picture->GetPictureSize(), k.size);
        else
            EXPECT_EQ(viewer->m_currentJob->Error(), kPicErrTooLarge);
    }
    EXPECT_EQ(g_picJobs.Size(), static_cast<int>(std::size(cases)));
}
