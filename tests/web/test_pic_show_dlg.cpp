// The picture viewer and its picture control as real widgets (offscreen): pop-up geometry,
// navigation with its wrap warnings, delete, the decode off the window's thread (the window
// answers keys meanwhile, hostile pictures included), save, copy address, an animated GIF that
// steps on its own, and pictures asked for by URL from loopback servers, hostile ones included.
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "tests/web/GifWriter.h"
#include "tests/web/LoopbackServer.h"
#include "tests/web/TlsServer.h"
#include "tests/view/ViewTestUtil.h"
#include "web/PicShowDlg.h"
#include "web/PictureLayout.h"
#include "tests/lib/TestApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class PicShowDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App<QApplication>(); }
    void SetUp() override {
        char pattern[] = "/tmp/vexal-viewer-XXXXXX";
        m_home = ::mkdtemp(pattern);
        g_programDir = m_home + "/";
        fs::create_directories(m_home + "/PicCache");
        g_options.LoadPicThread = false;
        g_options.PicNoBorder = false;
        g_options.PicDlgInfo = false;
        ResumePicDownloads();
        m_dlg = std::make_unique<CPicShowDlg>();
        m_dlg->m_modifiers = [] { return Qt::KeyboardModifiers(); };
        m_dlg->m_cursorPos = [] { return QPoint(10, 10); };
    }
    void TearDown() override {
        EXPECT_TRUE(StopAllPicDownloads(5000));
        g_picDownloadLimits = PicDownloadLimits{};
        m_dlg.reset();
        FreeAllPictureJobs();
        fs::remove_all(m_home);
    }
    std::string Picture(const std::string& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        const std::string path = m_home + "/PicCache/" + name;
        image.save(QString::fromStdString(path));
        return path;
    }
    // A request for a picture already in the cache (as the viewer gets it from a view).
    void Ask(const std::string& file, const std::string& url) {
        auto* job = new PictureJob;
        job->SetUrl(url);
        job->SetLocalFile(file);
        m_dlg->OnMessage(WM_PIC_JOB, reinterpret_cast<WPARAM>(job), 1);
    }
    // Until the decode a command started has ended (pictures are decoded off the window's thread).
    void Settle() {
        ASSERT_TRUE(WaitFor([&] { return !m_dlg->m_decodeRunning; }, 10000))
            << "waited for the decode";
    }
    void RequestCached(const std::string& file, const std::string& url) {
        Ask(file, url);
        Settle();
    }
    std::string CacheFile(const std::string& name, const QByteArray& bytes) {
        const std::string path = m_home + "/PicCache/" + name;
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        return path;
    }
    std::string m_home;
    std::unique_ptr<CPicShowDlg> m_dlg;
};

}  // namespace

TEST(PictureLayout, PopupSizesAndPanning) {
    struct Case {
        QSize picture;
        bool noBorder;
        QRect rect;
        QSize window;
    };
    const Case cases[] = {
        {{700, 400}, false, QRect(0, 25, 350, 200), {350, 225}},
        {{100, 80}, false, QRect(0, 25, 100, 80), {350, 105}},
        {{100, 80}, true, QRect(0, 0, 100, 80), {100, 80}},
        {{200, 2000}, false, QRect(0, 25, 55, 550), {350, 575}},  // main window 600 high
    };
    for (const Case& k : cases) {
        const PopupGeometry g = PopupLayout(k.picture, 600, k.noBorder);
        EXPECT_EQ(g.picture, k.rect) << k.picture.width() << "x" << k.picture.height();
        EXPECT_EQ(g.window, k.window);
    }
    EXPECT_EQ(ZoomLayout({2000, 1000}, {1000, 520}, true), QRect(0, 20, 1000, 500));
    const QRect big(-100, 20, 2000, 1000);
    EXPECT_EQ(PanRect(big, -5000, 0, {1000, 520}).right() + 1, 1000);  // stops at the right edge
    EXPECT_EQ(PanRect(big, 5000, 0, {1000, 520}).left(), 0);
    EXPECT_EQ(PanRect(QRect(0, 20, 10, 10), 50, 50, {1000, 520}), QRect(0, 20, 10, 10));
    EXPECT_EQ(PlaceNearCursor({900, 700}, QRect(0, 0, 1000, 800), false, {350, 225}, true),
              QPoint(551, 481));
}

TEST_F(PicShowDlgTest, PopupShowsCachedPicturesAndWalksThemWithWarnings) {
    RequestCached(Picture("wide.png", {700, 400}), "http://127.0.0.1:9/wide.png");
    EXPECT_EQ(m_dlg->m_showState, kPicShown);
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->size(), QSize(350, 225));
    EXPECT_EQ(m_dlg->m_picture->geometry(), QRect(0, 25, 350, 200));
    RequestCached(Picture("small.bmp", {100, 80}), "http://127.0.0.1:9/small.bmp");
    EXPECT_EQ(m_dlg->size(), QSize(350, 105));
    EXPECT_EQ(m_dlg->m_currentPos, 1);
    EXPECT_TRUE(m_dlg->m_buttons[1]->isEnabled());
    // A request for a shown picture shows it again without a download.
    RequestCached("", "http://127.0.0.1:9/WIDE.png");
    EXPECT_EQ(m_dlg->m_currentPos, 0);
    EXPECT_EQ(m_dlg->m_showState, kPicShown);
    EXPECT_EQ(g_picJobs.Size(), 2);
    m_dlg->OnNextPic();
    Settle();
    EXPECT_EQ(m_dlg->m_currentPos, 1);
    m_dlg->OnNextPic();
    EXPECT_EQ(m_dlg->m_currentPos, 1);
    EXPECT_EQ(m_dlg->m_picture->Caption(), QString::fromUtf8("已经到了最后, 再按一次跳到开始"));
    m_dlg->OnNextPic();
    Settle();
    EXPECT_EQ(m_dlg->m_currentPos, 0);
    QTest::keyClick(m_dlg.get(), Qt::Key_PageUp);
    EXPECT_EQ(m_dlg->m_picture->Caption(), QString::fromUtf8("已经到了开始, 再按一次跳到最后"));
    // Copy the address.
    QTest::keyClick(m_dlg.get(), Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:9/wide.png"));
    EXPECT_EQ(m_dlg->m_picture->Caption(), QStringLiteral("url copied"));
    // Fit mode and back; actual size pans within the window.
    QTest::keyClick(m_dlg.get(), Qt::Key_Return);
    EXPECT_EQ(m_dlg->m_zoomMode, kPicZoomFit);
    QTest::keyClick(m_dlg.get(), Qt::Key_Slash);
    EXPECT_EQ(m_dlg->m_zoomMode, kPicZoomActual);
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->m_zoomMode, kPicZoomPopup);
}

// The bar of a shown picture: every button shows its whole text, in the built-in language
// Chinese words, and no button covers another or the file name.
TEST_F(PicShowDlgTest, BarButtonsShowTheirWholeTexts) {
    RequestCached(Picture("wide.png", {700, 400}), "http://127.0.0.1:9/wide.png");
    ASSERT_TRUE(m_dlg->m_buttons[2]->isVisible());
    int left = m_dlg->width();
    for (int i = 5; i >= 0; --i) {
        QPushButton* button = m_dlg->m_buttons[i];
        QString shown = button->text();
        shown.remove(QLatin1Char('&'));
        SCOPED_TRACE(shown.toStdString());
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(shown));
        EXPECT_LE(button->geometry().right(), left - 1);
        left = button->x();
    }
    EXPECT_LE(m_dlg->m_nameLabel->geometry().right(), left - 1);
    for (int i : {2, 3})
        EXPECT_FALSE(
            m_dlg->m_buttons[i]->text().contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}"))))
            << m_dlg->m_buttons[i]->text().toStdString();
}

TEST_F(PicShowDlgTest, NoBorderDeleteAndFailedDecodes) {
    g_options.PicNoBorder = true;
    RequestCached(Picture("a.png", {100, 80}), "http://127.0.0.1:9/a.png");
    EXPECT_EQ(m_dlg->size(), QSize(100, 80));
    g_options.PicNoBorder = false;
    QTest::keyClick(m_dlg.get(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(m_dlg->m_showState, kPicNone);
    EXPECT_EQ(m_dlg->m_statusLabel->text(), QString::fromUtf8("无法显示(0)"));
    EXPECT_FALSE(m_dlg->m_buttons[0]->isEnabled());
    EXPECT_FALSE(m_dlg->m_buttons[1]->isEnabled());
    EXPECT_EQ(g_picJobs.Size(), 0);
    EXPECT_TRUE(fs::exists(m_home + "/PicCache/a.png"));  // the cache file stays

    const std::string junk = m_home + "/PicCache/junk.jpg";
    std::ofstream(junk) << "not a picture";
    RequestCached(junk, "http://127.0.0.1:9/junk.jpg");
    EXPECT_EQ(m_dlg->m_showState, kPicFailed);
    EXPECT_EQ(m_dlg->m_statusLabel->text(), QString::fromUtf8("无法显示(6)"));
    EXPECT_FALSE(m_dlg->m_buttons[3]->isVisible());  // no open for what did not decode
}

// A picture up to the pixel cap shows in each format a download brings: 6000 by 6000 (36 M
// pixels, small on disk), decoded into 144 MB.
TEST_F(PicShowDlgTest, PicturesUpToThePixelCapShow) {
    for (const char* name : {"large.png", "large.jpg"}) {
        SCOPED_TRACE(name);
        RequestCached(Picture(name, {6000, 6000}), std::string("http://127.0.0.1:9/") + name);
        EXPECT_EQ(m_dlg->m_showState, kPicShown) << m_dlg->m_statusLabel->text().toStdString();
        EXPECT_LT(fs::file_size(m_home + "/PicCache/" + name), 4u << 20);
    }
}

TEST_F(PicShowDlgTest, DeleteWhileDownloadingDoesNothingAndTheDownloadShowsWhenItEnds) {
    std::string png;
    {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        png = bytes.toStdString();
    }
    std::atomic<bool> release{false};
    LoopbackServer server([&](int fd, const std::string&) {
        for (int i = 0; i < 300 && !release && !server.Quitting(); ++i) ::usleep(10000);
        LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                     std::to_string(png.size()) + "\r\n\r\n" + png);
    });
    ASSERT_TRUE(RequestPictureFromView(server.Url("/x.png"), "a title"));
    ASSERT_TRUE(WaitFor([&] { return g_picJobs.Size() == 1; }, 5000))
        << "waited for g_picJobs.Size()";
    QTest::keyClick(m_dlg.get(), Qt::Key_Delete);
    EXPECT_EQ(g_picJobs.Size(), 1);
    release = true;
    ASSERT_TRUE(WaitFor([&] { return m_dlg->m_showState == int(kPicShown); }, 10000))
        << "waited for m_dlg->m_showState";
    EXPECT_EQ(m_dlg->m_picture->GetPictureSize(), QSize(40, 30));
    EXPECT_EQ(m_dlg->m_currentJob->Title(), "a title");
}

TEST_F(PicShowDlgTest, ThreadedDecodeAppliesItsResultToTheCurrentJob) {
    g_options.LoadPicThread = true;
    g_options.PicLoadTimeOut = 3000;
    Ask(Picture("t.png", {64, 48}), "http://127.0.0.1:9/t.png");
    ASSERT_TRUE(WaitFor([&] { return m_dlg->m_showState == int(kPicShown); }, 5000))
        << "waited for m_dlg->m_showState";
    EXPECT_FALSE(m_dlg->m_decodeRunning);
    EXPECT_FALSE(m_dlg->m_timers.IsSet(ID_TIMER_PIC_DECODE));
    EXPECT_EQ(m_dlg->m_picture->GetPictureSize(), QSize(64, 48));
}

TEST_F(PicShowDlgTest, ThreadedDecodeBeyondItsTimeOutFailsAndItsLateResultIsDropped) {
    g_options.LoadPicThread = true;
    g_options.PicLoadTimeOut = 1;
    Ask(Picture("slow.png", {3000, 3000}), "http://127.0.0.1:9/slow.png");
    ASSERT_TRUE(WaitFor([&] { return m_dlg->m_showState == int(kPicFailed); }, 5000))
        << "waited for m_dlg->m_showState";
    EXPECT_EQ(m_dlg->m_currentJob->Error(), kPicErrDecodeTimeout);
    EXPECT_EQ(m_dlg->m_statusLabel->text(), QString::fromUtf8("无法显示(7)"));
    // The given-up decode ends and posts its result; once that result is handled it must not
    // have revived the job.
    ASSERT_TRUE(WaitFor([] { return RunningPictureDecodes() == 0; }, 20000))
        << "the late decode never ended";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_dlg->m_currentJob->State(), kPicFailed);
    EXPECT_EQ(m_dlg->m_currentJob->Error(), kPicErrDecodeTimeout);
    EXPECT_FALSE(m_dlg->m_picture->isVisible());
}

// Whatever a picture holds, it is decoded off the window's thread with LoadPicThread off and on:
// the request returns with the decode under way and the window handles a key meanwhile; then the
// picture shows clipped to its screen, or fails with the error of a picture too costly.
TEST_F(PicShowDlgTest, TheWindowAnswersWhileHostilePicturesAreDecoded) {
    std::vector<std::pair<GifFrameSpec, QByteArray>> tiny(
        kMaxPictureFrames + 1, {{QRect(0, 0, 1, 1), 1, 10, 0}, PlainLzw(1, 1)});
    struct Case {
        const char* name;
        QByteArray bytes;
        bool shown;
    };
    const Case cases[] = {
        {"descriptors of 65535x65535 on a 100x100 screen", HugeDescriptorGif(), true},
        {"data that expands to 200 million pixels",
         WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0}, BombLzw(50000)}}),
         false},
        {"more frames than an animation may have", WriteGifWithData({10, 10}, tiny), false},
    };
    int n = 0;
    for (bool threaded : {false, true}) {
        g_options.LoadPicThread = threaded;
        g_options.PicLoadTimeOut = 60000;
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (threaded ? ", threaded" : ""));
            const std::string url = "http://127.0.0.1:9/hostile" + std::to_string(++n) + ".gif";
            Ask(CacheFile("hostile" + std::to_string(n) + ".gif", k.bytes), url);
            EXPECT_TRUE(m_dlg->m_decodeRunning);
            QTest::keyClick(m_dlg.get(), Qt::Key_C);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(url));
            Settle();
            ASSERT_EQ(m_dlg->m_showState, k.shown ? kPicShown : kPicFailed);
            if (k.shown) {
                EXPECT_EQ(m_dlg->m_picture->GetPictureSize(), QSize(100, 100));
                ASSERT_EQ(m_dlg->m_picture->Picture().frames.size(), 2u);
                for (const PictureFrame& frame : m_dlg->m_picture->Picture().frames)
                    EXPECT_EQ(QRect(frame.x, frame.y, frame.width, frame.height),
                              QRect(0, 0, 100, 100));
                EXPECT_TRUE(m_dlg->m_picture->IsPlaying());
            } else {
                EXPECT_EQ(m_dlg->m_currentJob->Error(), kPicErrTooLarge);
                EXPECT_EQ(m_dlg->m_statusLabel->text(), QString::fromUtf8("无法显示(9) 图片太大"));
            }
        }
    }
}

// A picture asked for while another is decoded is decoded after it; the first one, no longer
// current, is not put in the window.
TEST_F(PicShowDlgTest, APictureAskedForDuringADecodeShowsWhenItEnds) {
    Ask(CacheFile("costly.gif", WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0},
                                                               BombLzw(50000)}})),
        "http://127.0.0.1:9/costly.gif");
    ASSERT_TRUE(m_dlg->m_decodeRunning);
    Ask(Picture("next.png", {30, 20}), "http://127.0.0.1:9/next.png");
    ASSERT_TRUE(WaitFor([&] { return m_dlg->m_showState == int(kPicShown); }, 10000))
        << "waited for m_dlg->m_showState";
    EXPECT_EQ(m_dlg->m_currentPos, 1);
    EXPECT_EQ(m_dlg->m_picture->GetPictureSize(), QSize(30, 20));
    EXPECT_EQ(g_picJobs.At(0)->State(), kPicFailed);
    EXPECT_EQ(g_picJobs.At(0)->Error(), kPicErrTooLarge);
}

// A download that only drips is ended by its limits; the window shows its error and the cache
// keeps nothing of it.
TEST_F(PicShowDlgTest, ADrippingDownloadEndsWithAnErrorTheWindowShows) {
    g_picDownloadLimits = PicDownloadLimits{30, 1000, 1};
    LoopbackServer server([&](int fd, const std::string&) {
        LoopbackServer::Send(
            fd, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 5000\r\n\r\n");
        for (int i = 0; i < 600 && !server.Quitting() && ::send(fd, "x", 1, MSG_NOSIGNAL) == 1; ++i)
            ::usleep(100000);
    });
    ASSERT_TRUE(RequestPictureFromView(server.Url("/drip.png")));
    ASSERT_TRUE(WaitFor([&] { return m_dlg->m_showState == int(kPicFailed); }, 20000))
        << "waited for m_dlg->m_showState";
    EXPECT_EQ(m_dlg->m_currentJob->Error(), kPicErrSocket);
    EXPECT_EQ(m_dlg->m_statusLabel->text(), QString::fromUtf8("无法显示(3)"));
    EXPECT_TRUE(fs::is_empty(m_home + "/PicCache"));
}

// A server whose certificate the program does not trust is not a broken connection: the window
// gives that reason.
TEST_F(PicShowDlgTest, APictureRefusedForItsCertificateSaysSo) {
    fs::create_directories(m_home + "/www");
    std::ofstream(m_home + "/www/a.png", std::ios::binary) << "png";
    TlsServer tls(m_home + "/www", m_home);
    if (!tls.Started()) GTEST_SKIP() << "the TLS server did not start";
    ASSERT_TRUE(RequestPictureFromView(tls.Url("/a.png")));
    ASSERT_TRUE(WaitFor([&] { return m_dlg->m_showState == int(kPicFailed); }, 20000))
        << "waited for m_dlg->m_showState";
    EXPECT_EQ(m_dlg->m_currentJob->Error(), kPicErrCertificate);
    EXPECT_EQ(m_dlg->m_statusLabel->text(), QString::fromUtf8("无法显示(10) 证书无效"));
}

TEST_F(PicShowDlgTest, SaveNeverReplacesAFile) {
    const std::string cached = Picture("s.png", {4, 4});
    EXPECT_TRUE(CPicShowDlg::SavePictureCopy(cached, m_home + "/copy"));
    EXPECT_TRUE(fs::exists(m_home + "/copy.png"));
    std::ofstream(m_home + "/keep.png") << "mine";
    EXPECT_FALSE(CPicShowDlg::SavePictureCopy(cached, m_home + "/keep.png"));
    EXPECT_EQ(fs::file_size(m_home + "/keep.png"), 4u);
    EXPECT_FALSE(CPicShowDlg::SavePictureCopy(m_home + "/gone.png", m_home + "/other.png"));
}

TEST_F(PicShowDlgTest, AnimatedGifStepsOnTheWindowsTimer) {
    const std::string path = m_home + "/PicCache/anim.gif";
    const QByteArray gif =
        WriteGif({8, 8}, {{QRect(0, 0, 8, 8), 1, 5, 0}, {QRect(0, 0, 8, 8), 2, 5, 0}});
    std::ofstream(path, std::ios::binary).write(gif.constData(), gif.size());
    CPictureEx control;
    ASSERT_TRUE(control.LoadFromFile(path));
    control.Draw();
    EXPECT_TRUE(control.IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return control.CurrentFrame() == 1; }, 2000))
        << "waited for control.CurrentFrame()";
    ASSERT_TRUE(WaitFor([&] { return control.CurrentFrame() == 0; }, 2000))
        << "waited for control.CurrentFrame()";
    control.Unload();
    EXPECT_FALSE(control.IsPlaying());
    // One image: a still picture without animation.
    const QByteArray still = WriteGif({8, 8}, {{QRect(0, 0, 8, 8), 1, 5, 0}});
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(still.constData(), still.size());
    ASSERT_TRUE(control.LoadFromFile(path));
    control.Draw();
    EXPECT_FALSE(control.IsPlaying());
}
