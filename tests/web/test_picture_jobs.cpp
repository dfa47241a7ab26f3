// Picture downloads into the cache against peers on loopback: python3's http.server for the
// ordinary path, scripted peers for what it will not send (chunked bodies with capital hex and
// trailers, bodies to the close, redirect chains and loops, silence, a close after the request)
// and hostile peers (bodies cut short or reset, lengths that are none, bodies beyond the cap,
// peers that drip or never end), after which the cache holds nothing; and a TLS server with a
// certificate made for the run, reached directly and through a plain link that redirects to it.
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "tests/web/LoopbackServer.h"
#include "tests/web/TlsServer.h"
#include "web/PictureJobs.h"
#include "tests/lib/WholeFile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Records what the workers report and lets a test wait for the end of a job.
class PicJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vexal-pics-XXXXXX";
        m_home = ::mkdtemp(pattern);
        g_programDir = m_home + "/";
        g_options.PicTimeOut = 2;
        g_options.AutoRetryPic = false;
        ResumePicDownloads();
        SetPictureEventSink([this](UINT msg, WPARAM w, LPARAM) {
            std::lock_guard l(m_lock);
            if (msg == WM_PIC_JOB) m_ended.push_back(reinterpret_cast<const PictureJob*>(w));
            m_changed.notify_all();
        });
    }
    void TearDown() override {
        EXPECT_TRUE(StopAllPicDownloads(5000));
        g_picDownloadLimits = PicDownloadLimits{};
        SetPictureEventSink(nullptr);
        FreeAllPictureJobs();
        fs::remove_all(m_home);
    }
    PictureJobPtr Request(const std::string& url, bool force = false, int* result = nullptr) {
        auto job = std::make_shared<PictureJob>();
        job->SetUrl(url);
        int pos = -1;
        const int r = RequestPicture(job, pos, force);
        if (result) *result = r;
        return g_picJobs.At(pos);
    }
    int EndsOf(const PictureJob* job) {
        return static_cast<int>(std::count(m_ended.begin(), m_ended.end(), job));
    }
    // Waits until the job has ended `count` times and no worker runs.
    bool WaitEnded(const PictureJobPtr& job, int count = 1, int ms = 20000) {
        std::unique_lock l(m_lock);
        const bool ended = m_changed.wait_for(l, std::chrono::milliseconds(ms),
                                              [&] { return EndsOf(job.get()) >= count; });
        l.unlock();
        for (int i = 0; i < 200 && g_activePicDownloads > 0; ++i) ::usleep(10000);
        return ended;
    }
    int Ends(const PictureJobPtr& job) {
        std::lock_guard l(m_lock);
        return EndsOf(job.get());
    }
    // The names in the cache folder.
    std::vector<std::string> CacheFiles() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_home + "/PicCache", error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_home;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<const PictureJob*> m_ended;
};

// A peer that answers every request with the same bytes and closes.
LoopbackServer::Script Reply(std::string bytes) {
    return [bytes](int fd, const std::string&) { LoopbackServer::Send(fd, bytes); };
}

bool SendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
}

// A path of its own for each case of a table: a new server may get the port of the one before
// it, and a request for an address already in the job list answers with that job's state.
std::string CasePath(std::ptrdiff_t index, const std::string& path) {
    return "/case" + std::to_string(index) + path;
}

// A peer that sends its head, then `piece` every `pauseMs` until the client goes (at most a
// minute).
LoopbackServer::Script Dribble(std::string head, std::string piece, int pauseMs) {
    return [=](int fd, const std::string&) {
        if (!SendAll(fd, head)) return;
        for (int i = 0; i < 60000 / pauseMs && SendAll(fd, piece); ++i)
            ::usleep(static_cast<useconds_t>(pauseMs) * 1000);
    };
}

// A header block the worker will not keep: beyond its 4096 bytes.
std::string HeadersBeyond4096() {
    std::string headers = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 30; ++i) headers += "X-Pad: " + std::string(200, 'p') + "\r\n";
    return headers + "\r\n";
}

}  // namespace

TEST_F(PicJobsTest, BodiesOfEveryKindLandInTheCacheUnderTheirNames) {
    struct Case {
        const char* name;
        std::string reply;
        const char* path;
        std::string body;
        const char* file;
    };
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: image/png\r\n\r\nabcdeXX",
         "/p/a.png", "abcde", "a.png"},
        {"chunked, capital hex, extension and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA;x=1\r\n0123456789\r\n1B\r\n" +
             std::string(27, 'z') + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
         "/c.gif", "0123456789" + std::string(27, 'z'), "c.gif"},
        {"to the close, headers split",
         "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + std::string(9000, 'q'),
         "/show.php?id=3", std::string(9000, 'q'), "show.php-id=3.jpg"},
        {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "/e.bmp", "", "e.bmp"},
        {"quoted disposition",
         "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; "
         "filename=\"Photo.JPG\"\r\nContent-Length: 2\r\n\r\nok",
         "/get?id=1", "ok", "Photo.jpg"},
        {"disposition escaping the folder",
         "HTTP/1.1 200 OK\r\nContent-Disposition: attachment; "
         "filename=../../x.png\r\nContent-Length: 2\r\n\r\nok",
         "/get?id=2", "ok", "..-..-x.png"},
        {"type not cleaned before",
         "HTTP/1.1 200 OK\r\nContent-Type: image/x.sh\r\nContent-Length: 2\r\n\r\nok", "/run.sh",
         "ok", "run.sh"},
        // Field names in any case, with or without a blank after the colon.
        {"names in lower case",
         "HTTP/1.1 200 OK\r\ncontent-length: 5\r\ncontent-type:image/png\r\n\r\nabcdeXX", "/lower",
         "abcde", "lower.png"},
        {"chunked in other cases",
         "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: Chunked\r\ncontent-disposition: attachment; "
         "FileName=Mixed.GIF\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
         "/get?id=4", "abc", "Mixed.gif"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoopbackServer server(Reply(k.reply));
        PictureJobPtr job = Request(server.Url(CasePath(&k - cases, k.path)));
        ASSERT_TRUE(WaitEnded(job));
        EXPECT_EQ(job->State(), kPicDownloaded);
        EXPECT_EQ(job->Error(), kPicErrNone);
        EXPECT_EQ(job->LocalFile(), m_home + "/PicCache/" + k.file);
        EXPECT_EQ(ReadWholeFile(job->LocalFile()), k.body);
        EXPECT_EQ(job->m_threadId, 0u);
        for (const std::string& name : CacheFiles())
            EXPECT_NE(name.rfind(".download", 0), 0u) << name;
    }
    EXPECT_EQ(CacheFiles().size(), std::size(cases));
}

TEST_F(PicJobsTest, NoDoubleDownloadsCtrlForcesAFreshFileAndHostCarriesThePort) {
    LoopbackServer server(Reply("HTTP/1.1 200 OK\r\nContent-Disposition: attachment; "
                                "filename=Photo.JPG\r\nContent-Length: 3\r\n\r\nabc"));
    PictureJobPtr job = Request(server.Url("/Photo.jpg"));
    ASSERT_TRUE(WaitEnded(job));
    EXPECT_NE(
        server.LastRequest().find("Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"),
        std::string::npos);
    EXPECT_EQ(server.LastRequest().rfind("GET /Photo.jpg HTTP/1.1\r\n", 0), 0u);
    int again = -1;
    EXPECT_EQ(Request(server.Url("/PHOTO.jpg"), false, &again), job);
    EXPECT_EQ(again, kPicDownloaded);
    EXPECT_EQ(server.Connections(), 1);
    const std::string first = job->LocalFile();
    Request(server.Url("/Photo.jpg"), true);
    ASSERT_TRUE(WaitEnded(job, 2));
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_NE(job->LocalFile(), first);
    EXPECT_EQ(fs::path(job->LocalFile()).filename().string().rfind("Photo(", 0), 0u);
    EXPECT_EQ(fs::path(job->LocalFile()).extension(), ".jpg");
    EXPECT_EQ(GetPicFileOfUrl(server.Url("/Photo.jpg")), job->LocalFile());
    EXPECT_EQ(g_picJobs.Size(), 1);
}

TEST_F(PicJobsTest, FailuresEndWithTheirErrorCodes) {
    struct Case {
        const char* name;
        std::string reply;
        const char* path;
        int error;
    };
    const Case cases[] = {
        {"no picture", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 2\r\n\r\nhi",
         "/show.php?id=3", kPicErrNoPicture},
        {"status", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "/a.png",
         kPicErrHttpStatus},
        {"redirect without target", "HTTP/1.1 302 Found\r\n\r\n", "/a.png", kPicErrNoPicture},
        {"close after the request", "", "/a.png", kPicErrSocket},
        {"header block beyond 4096 bytes", HeadersBeyond4096(), "/a.png", kPicErrOther},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoopbackServer server(Reply(k.reply));
        PictureJobPtr job = Request(server.Url(CasePath(&k - cases, k.path)));
        ASSERT_TRUE(WaitEnded(job));
        EXPECT_EQ(job->State(), kPicFailed);
        EXPECT_EQ(job->Error(), k.error);
        EXPECT_EQ(Ends(job), 1);
    }
    // A URL whose bytes would change the request is never sent.
    LoopbackServer server(Reply("HTTP/1.1 200 OK\r\n\r\n"));
    PictureJobPtr bad = Request(server.Url("/a.png\r\nX-Injected: 1\r\n"));
    ASSERT_TRUE(WaitEnded(bad));
    EXPECT_EQ(bad->Error(), kPicErrNoPicture);
    EXPECT_EQ(server.Connections(), 0);
}

// Error 8 says only that something else went wrong in the worker: what it was, and the URL, go
// to the log.
TEST_F(PicJobsTest, OtherFailuresAreLoggedWithTheirCause) {
    LoopbackServer server(Reply(HeadersBeyond4096()));
    const std::string url = server.Url("/long-head.png");
    ::testing::internal::CaptureStderr();
    PictureJobPtr job = Request(url);
    const bool ended = WaitEnded(job);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(job->Error(), kPicErrOther);
    EXPECT_NE(log.find("Vexal: the picture download of " + url +
                       " failed: a header block beyond 4096 bytes\n"),
              std::string::npos)
        << log;
}

// The job list belongs to the UI thread: a call from any other thread ends the program at once
// and names the call.
TEST(PicJobList, CallsOffTheUiThreadEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { g_picJobs.Size(); }).join(),
                 "picture job list's Size was called off the UI thread");
}

TEST_F(PicJobsTest, HostilePeersFailWithTheirErrorsAndLeaveNothingInTheCache) {
    // Shortened limits: the whole download 4 s, the body at least 1000 bytes a second.
    g_picDownloadLimits = PicDownloadLimits{4, 1000, 1};
    g_options.AutoRetryPic = true;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n";
    const LoopbackServer::Script reset = [&](int fd, const std::string&) {
        SendAll(fd, head + "Content-Length: 5000\r\n\r\n" + std::string(100, 'x'));
        ::usleep(100000);
        const linger abort{1, 0};  // the close that follows sends a reset
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    };
    struct Case {
        const char* name;
        LoopbackServer::Script script;
        int error;
    };
    const Case cases[] = {
        {"5000 announced, 100 sent, then a close",
         Reply(head + "Content-Length: 5000\r\n\r\n" + std::string(100, 'x')), kPicErrSocket},
        {"5000 announced, 100 sent, then a reset", reset, kPicErrSocket},
        {"1149 announced in lower case, 766 sent, then a close",
         Reply("HTTP/1.1 200 OK\r\ncontent-type: image/png\r\ncontent-length: 1149\r\n\r\n" +
               std::string(766, 'x')),
         kPicErrSocket},
        {"a lower-case chunk cut short",
         Reply(head + "transfer-encoding: chunked\r\n\r\n64\r\n" + std::string(10, 'x')),
         kPicErrSocket},
        {"a chunk cut short",
         Reply(head + "Transfer-Encoding: chunked\r\n\r\n64\r\n" + std::string(10, 'x')),
         kPicErrSocket},
        {"a negative length", Reply(head + "Content-Length: -5\r\n\r\n"), kPicErrNoPicture},
        {"a length that is no number", Reply(head + "Content-Length: abc\r\n\r\nxyz"),
         kPicErrNoPicture},
        {"a length beyond the cap",
         Reply(head + "Content-Length: 40000000\r\n\r\n" + std::string(1000, 'x')),
         kPicErrTooLarge},
        {"a body to the close beyond the cap",
         Reply(head + "\r\n" + std::string(kMaxPictureBytes + 4096, 'x')), kPicErrTooLarge},
        {"a body dripping ten bytes a second",
         Dribble(head + "Content-Length: 100000\r\n\r\n", "x", 100), kPicErrSocket},
        {"a fast body that never ends", Dribble(head + "\r\n", std::string(4096, 'x'), 50),
         kPicErrSocket},
        {"headers that never end", Dribble("HTTP/1.1 200 OK\r\nX-Pad: ", "p", 200), kPicErrSocket},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoopbackServer server(k.script);
        PictureJobPtr job = Request(server.Url(CasePath(&k - cases, "/hostile.png")));
        ASSERT_TRUE(WaitEnded(job));
        EXPECT_EQ(job->State(), kPicFailed);
        EXPECT_EQ(job->Error(), k.error);
        EXPECT_EQ(Ends(job), 1);
        EXPECT_EQ(server.Connections(), 1);  // a download cut by its limits is not tried again
        EXPECT_EQ(CacheFiles(), std::vector<std::string>{});
    }
}

TEST_F(PicJobsTest, AutomaticRetryDoublesTheTimeOutSixTimesThenFails) {
    g_options.PicTimeOut = 5;
    for (bool retry : {true, false}) {
        SCOPED_TRACE(retry);
        g_options.AutoRetryPic = retry;
        LoopbackServer server(Reply(""));
        PictureJobPtr job = Request(server.Url(retry ? "/r.png" : "/n.png"));
        ASSERT_TRUE(WaitEnded(job));
        EXPECT_EQ(server.Connections(), retry ? 6 : 1);
        EXPECT_EQ(job->Error(), kPicErrSocket);
        EXPECT_EQ(job->m_timeoutSecs, retry ? 320 : 5);
        EXPECT_EQ(Ends(job), 1);
    }
}

TEST_F(PicJobsTest, RedirectsRelativeOtherPortLoopsAndEndlessChains) {
    LoopbackServer target(Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\npict"));
    const std::string other = target.Url("/img/b.png");
    LoopbackServer hops([&](int fd, const std::string& request) {
        const std::string path = request.substr(4, request.find(' ', 4) - 4);
        std::string location;
        if (path == "/start.png")
            location = "a.jpg";  // joined to the root
        else if (path == "/a.jpg")
            location = "/img/a.jpg";
        else if (path == "/img/a.jpg")
            location = other;  // another port
        else if (path == "/loop.png")
            location = "/LOOP.png";  // differs in case only
        else if (path == "/LOOP.png")
            location = "/loop.png";
        else if (path.rfind("/chain", 0) == 0)
            location = path + "x";
        // One hop names its field in lower case, as some servers do.
        LoopbackServer::Send(fd, std::string("HTTP/1.1 302 Found\r\n") +
                                     (path == "/a.jpg" ? "location: " : "Location: ") + location +
                                     "\r\n\r\n");
    });
    PictureJobPtr job = Request(hops.Url("/start.png"));
    ASSERT_TRUE(WaitEnded(job));
    EXPECT_EQ(job->State(), kPicDownloaded);
    const std::string prefix = "http://127.0.0.1:" + std::to_string(hops.Port());
    EXPECT_EQ(job->Redirects(),
              (std::vector<std::string>{prefix + "/a.jpg", prefix + "/img/a.jpg", other}));
    EXPECT_EQ(ReadWholeFile(job->LocalFile()), "pict");
    EXPECT_EQ(Ends(job), 1);
    EXPECT_EQ(g_picJobs.Find(hops.Url("/start.png")), -1);  // the first URL no longer matches
    EXPECT_EQ(g_picJobs.Find(other), 0);

    PictureJobPtr loop = Request(hops.Url("/loop.png"));
    ASSERT_TRUE(WaitEnded(loop));
    EXPECT_EQ(loop->State(), kPicFailed);
    EXPECT_EQ(loop->Error(), kPicErrNone);
    EXPECT_EQ(Ends(loop), 1);

    PictureJobPtr chain = Request(hops.Url("/chain.png"));
    ASSERT_TRUE(WaitEnded(chain));
    EXPECT_EQ(chain->State(), kPicFailed);
    EXPECT_EQ(chain->RedirectCount(), static_cast<std::size_t>(kMaxPicRedirects));
}

TEST_F(PicJobsTest, ExitStopsDrippingSilentAndConnectingDownloadsWithinTheTimeOut) {
    g_options.PicTimeOut = 60;
    LoopbackServer drip([&](int fd, const std::string&) {
        LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 600 && !drip.Quitting(); ++i) {
            LoopbackServer::Send(fd, "d");
            ::usleep(10000);
        }
    });
    LoopbackServer silent([&](int, const std::string&) {
        for (int i = 0; i < 600 && !silent.Quitting(); ++i) ::usleep(10000);
    });
    // A listener whose queue is full never completes a further connect.
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(full, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(full, reinterpret_cast<sockaddr*>(&a), &len);
    ::listen(full, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(f);
    }
    PictureJobPtr jobs[] = {
        Request(drip.Url("/d.png")), Request(silent.Url("/s.png")),
        Request("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/c.png")};
    // Stopped once each is under way: the drip sending its body, the silent peer connected.
    for (int i = 0; i < 1000 && !(jobs[0]->State() == kPicReceiving && silent.Connections() > 0);
         ++i)
        ::usleep(10000);
    ASSERT_EQ(jobs[0]->State(), kPicReceiving);
    ASSERT_GT(silent.Connections(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopAllPicDownloads(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(g_activePicDownloads, 0);
    for (const PictureJobPtr& job : jobs) {
        EXPECT_EQ(job->State(), kPicFailed);
        EXPECT_EQ(job->Error(), kPicErrNoPicture);
    }
    // Freed from the list while nothing uses them; after the stop nothing new starts.
    FreeAllPictureJobs();
    EXPECT_EQ(Request(drip.Url("/late.png"))->State(), kPicFailed);
    for (int f : fillers) ::close(f);
    ::close(full);
}

TEST(PicNames, UrlsAndRedirectTargets) {
    std::string name;
    EXPECT_TRUE(PicNameFromUrl("http://h/x/a.JPG ", name));
    EXPECT_EQ(name, "a.JPG ");
    EXPECT_FALSE(PicNameFromUrl("http://h/x/a.jpe", name));
    EXPECT_FALSE(PicNameFromUrl("http://h/show.php?id=3", name));
    PicUrlParts parts;
    ASSERT_TRUE(ParsePicUrl("http://bbs.example:8080/a/b.png?x=1#frag", parts));
    EXPECT_EQ(parts.server, "bbs.example");
    EXPECT_EQ(parts.port, 8080);
    EXPECT_EQ(parts.object, "/a/b.png?x=1");
    ASSERT_TRUE(ParsePicUrl("http://h", parts));
    EXPECT_EQ(parts.object, "/");
    EXPECT_EQ(parts.port, 80);
    EXPECT_FALSE(ParsePicUrl("ftp://h/a.png", parts));
    EXPECT_FALSE(ParsePicUrl("http://h:99999/a.png", parts));
    ParsePicUrl("http://h/x/y.png", parts);
    EXPECT_EQ(PicRedirectTarget("/img/a.jpg", parts), "http://h:80/img/a.jpg");
    EXPECT_EQ(PicRedirectTarget("a.jpg", parts), "http://h:80/a.jpg");
    EXPECT_EQ(PicRedirectTarget("http://o/b.gif", parts), "http://o/b.gif");
}

TEST_F(PicJobsTest, PythonHttpServerServesAPicture) {
    const std::string root = m_home + "/www";
    fs::create_directories(root);
    std::ofstream(root + "/real.png", std::ios::binary) << std::string(20000, '\x89');
    int port;
    {
        LoopbackServer probe([](int, const std::string&) {});
        port = probe.Port();
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("python3", "python3", "-m", "http.server", std::to_string(port).c_str(), "--bind",
                 "127.0.0.1", "--directory", root.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (!up) ::usleep(50000);
    }
    if (!up) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "python3 -m http.server did not start";
    }
    PictureJobPtr job = Request("http://127.0.0.1:" + std::to_string(port) + "/real.png");
    const bool ended = WaitEnded(job);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(job->State(), kPicDownloaded);
    EXPECT_EQ(ReadWholeFile(job->LocalFile()), std::string(20000, '\x89'));
}

// Options reloaded while a download runs: the worker and the workers it hands over to go on
// with the options as they were when the picture was asked for.
TEST_F(PicJobsTest, AWorkerKeepsTheOptionsItStartedWith) {
    g_options.PicTimeOut = 5;
    g_options.AutoRetryPic = true;
    std::atomic<bool> reloaded{false};
    LoopbackServer server([&](int, const std::string&) {
        // Closes without a reply once the options have changed.
        for (int i = 0; i < 2000 && !reloaded && !server.Quitting(); ++i) ::usleep(5000);
    });
    PictureJobPtr job = Request(server.Url("/held.png"));
    for (int i = 0; i < 2000 && server.Connections() == 0; ++i) ::usleep(5000);
    g_options.AutoRetryPic = false;
    reloaded = true;
    ASSERT_TRUE(WaitEnded(job));
    EXPECT_EQ(server.Connections(), 6) << "retried as asked when it started";
    EXPECT_EQ(job->Error(), kPicErrSocket);
}

// The end of the run while a worker is still busy (here: in the viewer's sink, long after the
// bounded exit wait gave up): the worker ends before the statics it uses are destroyed.
namespace {

std::atomic<bool> g_inSink{false};

// Goes with the sink; the sink going while a worker is inside it is the fault.
struct SinkProbe {
    SinkProbe() = default;
    SinkProbe(const SinkProbe&) = default;
    ~SinkProbe() {
        if (g_inSink) std::_Exit(3);
    }
};

}  // namespace

TEST(PicJobsDeathTest, TheEndOfTheRunWaitsForAWorkerStillRunning) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char pattern[] = "/tmp/vexal-pics-XXXXXX";
            g_programDir = std::string(::mkdtemp(pattern)) + "/";
            static std::atomic<bool> entered{false};
            SetPictureEventSink([probe = SinkProbe()](UINT, WPARAM, LPARAM) {
                if (entered.exchange(true)) return;
                g_inSink = true;
                ::usleep(400000);
                g_inSink = false;
            });
            static LoopbackServer silent([](int, const std::string&) { ::usleep(100000); });
            auto job = std::make_shared<PictureJob>();
            job->SetUrl(silent.Url("/s.png"));
            int pos = -1;
            RequestPicture(job, pos, false);
            while (!entered) ::usleep(1000);
            EXPECT_FALSE(StopAllPicDownloads(0));
            fs::remove_all(g_programDir);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PicJobsTest, HttpsPicturesAndPlainLinksThatRedirectToHttps) {
    const std::string root = m_home + "/www";
    fs::create_directories(root);
    std::string picture;
    for (int i = 0; i < 70000; ++i) picture += static_cast<char>(i * 7 % 251);
    std::ofstream(root + "/safe.png", std::ios::binary) << picture;
    TlsServer tls(root, m_home);
    if (!tls.Started()) GTEST_SKIP() << "the TLS server did not start";
    LoopbackServer plain(
        Reply("HTTP/1.1 302 Found\r\nLocation: " + tls.Url("/safe.png") + "\r\n\r\n"));

    // Certificates are verified: one the program does not know fails the download.
    PictureJobPtr unknown = Request(tls.Url("/safe.png?unknown"));
    ASSERT_TRUE(WaitEnded(unknown));
    EXPECT_EQ(unknown->State(), kPicFailed);
    EXPECT_EQ(unknown->Error(), kPicErrCertificate);

    ::setenv("VEXAL_CA_FILE", tls.CaFile().c_str(), 1);
    PictureJobPtr direct = Request(tls.Url("/safe.png"));
    ASSERT_TRUE(WaitEnded(direct));
    PictureJobPtr redirected = Request(plain.Url("/link.png"));
    ASSERT_TRUE(WaitEnded(redirected));
    ::unsetenv("VEXAL_CA_FILE");
    for (const PictureJobPtr& job : {direct, redirected}) {
        EXPECT_EQ(job->State(), kPicDownloaded);
        EXPECT_EQ(job->Error(), kPicErrNone);
        EXPECT_EQ(ReadWholeFile(job->LocalFile()), picture);
        EXPECT_EQ(Ends(job), 1);
    }
    EXPECT_EQ(redirected->Redirects(), std::vector<std::string>{tls.Url("/safe.png")});
    EXPECT_EQ(fs::path(redirected->LocalFile()).filename().string().rfind("safe(", 0), 0u);
}
