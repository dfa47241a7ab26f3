// The attachment upload against the loopback BBS web server (tests/bbsweb/bbsweb.py): the raw
// requests byte for byte, the status lines of each step, the stay-logged-in runs, deleting,
// failures, and stopping or cutting a run short within a bounded time.
#include "web/BbsUpload.h"

#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"

#include "../bbsweb/BbsWebServer.h"
#include "tests/lib/WholeFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Tests the upload client at two levels: the form escaper and the reply parsers are called
// directly on hand-written pages, while the session and the worker run whole jobs against a
// server. The fixture builds a job, a run carries it out, and the result is read from two sides:
// the requests the server kept and the status lines a Recorder gathered through its sink. Pages
// and status texts travel in GBK, so literals are converted on the way in and results are turned
// back to UTF-8 before comparing. The sink points into its Recorder, which therefore has to live
// until the run has ended.
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

// What a run reported, the status lines in UTF-8.
struct Recorder {
    // With a CUploadWorker the run is still reporting while the test polls Saw, so both sides take
    // this lock. The tests read the fields directly, without it, only after the run has ended.
    std::mutex mutex;
    std::vector<std::string> lines, links;
    // Counts of calls, not flags, so a callback made twice in one run fails a test as surely as
    // one never made.
    int uploading = 0, finished = 0;

    // Each callback captures this Recorder by address; copies of the sink all report into the same
    // object.
    UploadSink Sink() {
        UploadSink sink;
        sink.status = [this](const std::string& gbk) {
            std::lock_guard l(mutex);
            lines.push_back(GbkToUtf8(gbk));
        };
        sink.link = [this](const std::string& a) {
            std::lock_guard l(mutex);
            links.push_back(a);
        };
        sink.uploading = [this] {
            std::lock_guard l(mutex);
            ++uploading;
        };
        sink.finished = [this] {
            std::lock_guard l(mutex);
            ++finished;
        };
        return sink;
    }
    // Matches a whole line, never a part of one: "上传进度：10%" is not found when only "上传进度：100%" was
    // reported.
    bool Saw(const std::string& line) {
        std::lock_guard l(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

class Upload : public ::testing::Test {
protected:
    Upload() {
        char tmpl[] = "/tmp/vexal-upload-XXXXXX";
        // mkdtemp fills in the X's in place, so it needs a writable array and not a literal; m_dir
        // copies the name before the array goes.
        m_dir = ::mkdtemp(tmpl);
    }
    ~Upload() override { fs::remove_all(m_dir); }

    std::string MakeFile(const std::string& name, size_t bytes) {
        const std::string path = m_dir + "/" + name;
        std::string data(bytes, '\0');
        // Since 7 and 256 share no factor, every 256 bytes hold each byte value once: 3, 10, 17
        // and so on. The second byte is already a line feed, so even a ten-byte file shows whether
        // the content is treated as binary.
        for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 7 + 3);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned.
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    UploadJob Job(const BbsWebServer& server, const std::string& path) {
        UploadJob job;
        job.webBase = server.Base();
        job.user = "user";
        // Holds an ampersand, a blank and a plus sign, the characters that would change the
        // meaning of a login form if they were sent unescaped.
        job.password = "a&b c+d";
        job.board = "Test";
        job.localPath = path;
        job.shownPath = path;
        // The form carries the bare file name, while the status lines show the full path from
        // shownPath.
        job.formName = fs::path(path).filename().string();
        job.description = "my file";
        job.keepDays = 30;
        job.linksFile = m_dir + "/temp.txt";
        return job;
    }
    static void Run(BbsWebSession& session, const UploadJob& job, Recorder& recorder,
                    bool logoutOnly = false) {
        UploadControl control;
        // The stop is set before the run begins. A session still logged in then sends nothing but
        // its log-out, which is how a series of stay-logged-in runs is brought to an end.
        control.stop = logoutOnly;
        session.Run(job, recorder.Sink(), control);
    }

    std::string m_dir;
};

// Gives the whole line, name included and without its line end, or an empty string when the header
// is absent. The leading line end in the search keeps a name from matching inside another header.
// The first match wins, so the request's own Content-Type is found before the one inside a
// multipart body.
std::string HeaderLine(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    return request.substr(at + 2, request.find("\r\n", at + 2) - at - 2);
}

// Expects the blank line to be present; the 4 steps over its two line ends.
std::string Body(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

}  // namespace

TEST(FormEscape, EachSpecialCharacterOnceAndBlanksAsPlus) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"a&b c+d", "a%26b+c%2bd"},
        {"100%", "100%25"},  // the percent sign goes first, so no escape is escaped again
        {"%`~!#$^&()+=|\\{}[];:'\",<>?/",
         "%25%60%7e%21%23%24%5e%26%28%29%2b%3d%7c%5c%7b%7d%5b%5d%3b%3a%27%22%2c%3c%3e%3f%2f"},
        {"plain.Pass_1-*@", "plain.Pass_1-*@"},
    };
    for (const auto& c : cases) {
        // The escaper changes its argument in place, so it works on a copy and the input stays
        // available for the failure message.
        std::string text = c.in;
        EscapeFormValue(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(UploadReplies, LoginNeedsBothCookiePairs) {
    const std::string guest = "document.cookie='utmpnum=7';document.cookie='utmpkey=11';";
    const std::string user = "document.cookie='utmpnum=42';x;document.cookie='utmpkey=3000000001';";
    // The page sets both cookies twice, first for the guest and then for the user; the second pair
    // has to win. The key 3000000001 is beyond a signed 32-bit integer, so it must be kept
    // unsigned.
    const auto two = ParseLoginReply(guest + user);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->utmpNum, 42);
    EXPECT_EQ(two->utmpKey, 3000000001u);
    // Four pages that must not count as a login: the guest pair alone, a second number without its
    // key, a page cut after 30 characters (just past the first number, before any key), and an
    // empty one.
    for (const std::string& page :
         {guest, guest + "document.cookie='utmpnum=42';", user.substr(0, 30), std::string()})
        EXPECT_FALSE(ParseLoginReply(page)) << page;
}

TEST(UploadReplies, ResultPathAddressAndDeleteLines) {
    // The line end in the middle of the address has to vanish, and the relative address gets the
    // /cgi-bin/ path in front.
    const UploadStep path = ParseUploadReply("<meta content=0;url=bbsupok?file=M.1\r\n.A>");
    EXPECT_TRUE(path.ok);
    EXPECT_EQ(path.text, "/cgi-bin/bbsupok?file=M.1.A");
    const UploadStep refused = ParseUploadReply(G("文件太大<br>返回"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(GbkToUtf8(refused.text), "上传文件失败：文件太大");

    // The closing <br> decides most of these cases. Success needs it: without one, the third page
    // counts as a failure and its reason is the text before the first <br>. An error text is taken
    // from "错误" up to the <br>, and with no <br> it becomes "未知错误". A page with neither leaves the
    // reason empty.
    const struct {
        const char* page;
        bool ok;
        const char* text;
    } pages[] = {
        {"附件上载成功, URL为  <a href='x'><b>http://h/f/1.jpg</b></a>&amp;x=1 <br>", true,
         "http://h/f/1.jpg"},
        {"附件上载成功, URL为 http://h/f/<i 2.jpg<br>", true,
         "http://h/f/<i 2.jpg"},  // a "<" without ">" stays
        {"前<br>附件上载成功, URL为 http://h/f/3.jpg", false, "上传文件失败：前"},
        {"发生错误：文件过期<br>", false, "上传文件失败：错误：文件过期"},
        {"发生错误：文件过期", false, "上传文件失败：未知错误"},
        {"什么也没有", false, "上传文件失败："},
    };
    for (const auto& c : pages) {
        const UploadStep step = ParseResultPage(G(c.page));
        EXPECT_EQ(step.ok, c.ok) << c.page;
        EXPECT_EQ(GbkToUtf8(step.text), c.text) << c.page;
    }
    EXPECT_EQ(GbkToUtf8(DeleteResultLine(G("已删除<br>"), "a.jpg")), "成功删除文件 a.jpg");
    EXPECT_EQ(GbkToUtf8(DeleteResultLine(G("错误: 文件不存在<br>返回"), "b")), "错误: 文件不存在");
    // Without a <br> to end the error text there is no line to report, so the result is empty.
    EXPECT_EQ(DeleteResultLine(G("错误: 文件不存在"), "b"), "");
}

TEST_F(Upload, TheRequestsAreExactAndEveryStepIsReported) {
    BbsWebServer server;
    ASSERT_TRUE(server.Up());
    // The quotes would end the quoted filename in the form early, so they must arrive as %22. The
    // 10000 bytes make three pieces: 4096, 4096 and 1808.
    const std::string path = MakeFile("pic \"1\".jpg", 10000);
    const UploadJob job = Job(server, path);
    BbsWebSession session;
    Recorder recorder;
    Run(session, job, recorder);

    const std::vector<std::string> requests = server.Requests();
    // An ASSERT, because the checks below index into the list and must not run when it is shorter.
    ASSERT_EQ(requests.size(), 4u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    const std::string agent = "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n";
    const std::string loginBody = "id=user&pw=a%26b+c%2bd&Submit.x=17&Submit.y=56";
    EXPECT_EQ(requests[0],
              "POST /cgi-bin/bbslogin HTTP/1.1\r\n" + host +
                  "Accept-Encoding: gzip, deflate\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\n" +
                  agent + "Content-Length: " + std::to_string(loginBody.size()) +
                  "\r\nConnection: Keep-Alive\r\nCache-Control: no-cache\r\n\r\n" + loginBody);

    const std::string file = ReadWholeFile(path);
    // A multipart delimiter is two dashes followed by the boundary. This string includes those
    // two, so the Content-Type check drops them with substr(2), and the closing delimiter adds two
    // more at its end.
    const std::string d = "-----------------------------7d42bf2da035e";
    const std::string head =
        d + "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"pic %221%22.jpg\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n";
    const std::string tail =
        "\r\n" + d +
        "\r\nContent-Disposition: form-data; name=\"MAX_FILE_SIZE\"\r\n\r\n5000000\r\n" + d +
        "\r\nContent-Disposition: form-data; name=\"board\"\r\n\r\nTest\r\n" + d +
        "\r\nContent-Disposition: form-data; name=\"live\"\r\n\r\n30\r\n" + d +
        "\r\nContent-Disposition: form-data; name=\"exp\"\r\n\r\nmy file\r\n" + d + "--\r\n";
    // The number and key are those the login page handed out; the same cookie line has to return
    // in each later request, the log-out included.
    const std::string cookie = "Cookie: utmpnum=42; utmpuserid=user; utmpkey=3000000001; "
                               "my_t_lines=; my_link_mode=; my_def_mode=";
    const std::string& up = requests[1];
    EXPECT_EQ(up.substr(0, up.find("\r\n")), "POST /cgi-bin/bbsdoupload HTTP/1.1");
    EXPECT_EQ(Body(up), head + file + tail);
    EXPECT_EQ(HeaderLine(up, "Content-Length"),
              "Content-Length: " + std::to_string(head.size() + file.size() + tail.size()));
    EXPECT_EQ(HeaderLine(up, "Content-Type"),
              "Content-Type: multipart/form-data; boundary=" + d.substr(2));
    EXPECT_EQ(HeaderLine(up, "Referer"),
              "Referer: " + server.Base() + "/cgi-bin/bbsupload?board=Test");
    EXPECT_EQ(HeaderLine(up, "Cookie"), cookie);
    // An empty result means the header is absent: the form is sent without first asking the server
    // for leave to continue.
    EXPECT_EQ(HeaderLine(up, "Expect"), "");
    EXPECT_EQ(requests[2],
              "GET /cgi-bin/bbsupok?file=M.1.A HTTP/1.1\r\n" + host +
                  "Accept-Encoding: gzip, deflate\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n" +
                  agent + "Connection: Keep-Alive\r\n" + cookie + "\r\n\r\n");
    EXPECT_EQ(requests[3], "GET /cgi-bin/bbslogout HTTP/1.1\r\n" + host +
                               "Accept-Encoding: gzip, deflate\r\nAccept: */*\r\nReferer: " +
                               server.Base() + "/cgi-bin/bbsfoot\r\nAccept-Language: zh-cn\r\n" +
                               agent + "Connection: Keep-Alive\r\n" + cookie + "\r\n\r\n");

    // Progress after each 4096-byte piece counts the head; the pages came compressed.
    const size_t total = head.size() + file.size() + tail.size();
    // The division rounds down. After the last piece the head and the file are counted but the
    // tail is not, so this line stays below 100% and the separate "100%" line follows only once
    // the tail has gone too.
    const auto progress = [&](size_t sent) {
        return "上传进度：" + std::to_string((head.size() + sent) * 100 / total) + "%";
    };
    const std::vector<std::string> expected{"开始连接...",
                                            "开始登录...",
                                            "登录成功",
                                            "开始上传文件 " + path + " ...",
                                            progress(4096),
                                            progress(8192),
                                            progress(10000),
                                            "上传进度：100%",
                                            "接收服务器响应...",
                                            "获取最终生成的链接...",
                                            "上传文件 " + path + " 成功！",
                                            "文件链接为：",
                                            "http://127.0.0.1/file/M.1.A",
                                            "开始注销登录...",
                                            "成功注销！"};
    EXPECT_EQ(recorder.lines, expected);
    EXPECT_EQ(recorder.links, std::vector<std::string>{"http://127.0.0.1/file/M.1.A"});
    EXPECT_EQ(recorder.uploading, 1);
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_FALSE(session.LoggedIn());
    // No links file is left after this run; the address reached the test through the sink.
    EXPECT_FALSE(fs::exists(job.linksFile));
}

TEST_F(Upload, AOnePairLoginPageIsAWrongPassword) {
    BbsWebServer server({"--login", "one"});
    ASSERT_TRUE(server.Up());
    BbsWebSession session;
    Recorder recorder;
    Run(session, Job(server, MakeFile("a.jpg", 10)), recorder);
    // The run ends at the refused login: no upload is tried, and no log-out is sent because no
    // login took place. It still reports that it finished.
    EXPECT_EQ(recorder.lines,
              (std::vector<std::string>{"开始连接...", "开始登录...", "用户名或密码错误？"}));
    EXPECT_EQ(server.RequestLines(), std::vector<std::string>{"POST /cgi-bin/bbslogin HTTP/1.1"});
    EXPECT_EQ(recorder.finished, 1);
    EXPECT_FALSE(session.LoggedIn());
}

TEST_F(Upload, StayingLoggedInSkipsTheSecondLoginUntilTheLogoutRun) {
    BbsWebServer server;
    ASSERT_TRUE(server.Up());
    UploadJob job = Job(server, MakeFile("a.jpg", 100));
    job.continuous = true;
    BbsWebSession session;
    Recorder recorder;
    Run(session, job, recorder);
    // The same session object runs again and keeps its login, so this run starts directly with the
    // upload.
    Run(session, job, recorder);
    EXPECT_TRUE(session.LoggedIn());
    // The job still says continuous; the stop outweighs it and the log-out is sent.
    Run(session, job, recorder, true);
    EXPECT_FALSE(session.LoggedIn());
    EXPECT_EQ(server.RequestLines(),
              (std::vector<std::string>{
                  "POST /cgi-bin/bbslogin HTTP/1.1", "POST /cgi-bin/bbsdoupload HTTP/1.1",
                  "GET /cgi-bin/bbsupok?file=M.1.A HTTP/1.1", "POST /cgi-bin/bbsdoupload HTTP/1.1",
                  "GET /cgi-bin/bbsupok?file=M.1.A HTTP/1.1", "GET /cgi-bin/bbslogout HTTP/1.1"}));
    EXPECT_EQ(recorder.links.size(), 2u);
    EXPECT_EQ(recorder.finished, 3);
}

TEST_F(Upload, DeletingTwoFilesSendsTwoEscapedRequestsAndReportsEach) {
    BbsWebServer server;
    ASSERT_TRUE(server.Up());
    UploadJob job = Job(server, "");
    job.deleteMode = true;
    // In the address a blank becomes %20, not the plus sign used in the login password. The second
    // name does not exist on the server, which shows that each file gets its own result line.
    job.remoteFiles = {"a b&c.jpg", "missing"};
    BbsWebSession session;
    Recorder recorder;
    Run(session, job, recorder);
    EXPECT_EQ(server.RequestLines(),
              (std::vector<std::string>{"POST /cgi-bin/bbslogin HTTP/1.1",
                                        "GET /cgi-bin/bbsudel?file=a%20b%26c.jpg HTTP/1.1",
                                        "GET /cgi-bin/bbsudel?file=missing HTTP/1.1",
                                        "GET /cgi-bin/bbslogout HTTP/1.1"}));
    EXPECT_TRUE(recorder.Saw("成功删除文件 a b&c.jpg"));
    EXPECT_TRUE(recorder.Saw("错误: 文件不存在"));
    EXPECT_EQ(recorder.uploading, 0);
}

TEST_F(Upload, HeaderValuesCannotCarryLineEnds) {
    BbsWebServer server;
    ASSERT_TRUE(server.Up());
    UploadJob job = Job(server, MakeFile("a.jpg", 10));
    // Pasted unescaped into the Cookie or Referer line, these line ends would start a header of
    // their own.
    job.user = "u\r\nX-Evil: 1";
    job.board = "B\r\nX-Evil: 2";
    BbsWebSession session;
    Recorder recorder;
    Run(session, job, recorder);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    // Only the head is searched, and for the name after a real line feed: the escaped text still
    // contains "X-Evil", which is harmless behind %0A.
    for (const std::string& r : requests)
        EXPECT_EQ(r.substr(0, r.find("\r\n\r\n")).find("\nX-Evil"), std::string::npos);
    // The user name is escaped differently from the password: upper-case hex digits, and %20 for a
    // blank. The 27 characters reach exactly to the start of the password value.
    EXPECT_EQ(Body(requests[0]).substr(0, 27), "id=u%0D%0AX-Evil%3A%201&pw=");
    EXPECT_EQ(HeaderLine(requests[1], "Referer"),
              "Referer: " + server.Base() + "/cgi-bin/bbsupload?board=B%0D%0AX-Evil%3A%202");
    EXPECT_NE(HeaderLine(requests[1], "Cookie").find("utmpuserid=u%0D%0AX-Evil%3A%201;"),
              std::string::npos);
}

TEST_F(Upload, BadAddressesAndMissingFilesEndTheRunWithTheirLine) {
    BbsWebServer server;
    ASSERT_TRUE(server.Up());
    const struct {
        std::string base, file, last;
    } cases[] = {
        {"", "a.jpg", "无效的青石书院地址，请与作者联系！"},
        {"ftp://127.0.0.1", "a.jpg", "无效的青石书院地址，请与作者联系！"},
        {"http://127.0.0.1:1", "a.jpg", "连接青石书院失败！error code = 7"},
        {server.Base(), "none.jpg", "成功注销！"},
    };
    // The file exists for the first three cases, so only the address can be what ends them.
    MakeFile("a.jpg", 10);
    for (const auto& c : cases) {
        // The first three cases never reach this server, so the last request it saw comes from the
        // fourth, which logs in, finds no file and logs out again.
        UploadJob job = Job(server, m_dir + "/" + c.file);
        job.webBase = c.base;
        BbsWebSession session;
        Recorder recorder;
        Run(session, job, recorder);
        ASSERT_FALSE(recorder.lines.empty());
        EXPECT_EQ(recorder.lines.back(), c.last) << c.base;
        EXPECT_EQ(recorder.finished, 1);
    }
    // The missing file was reported before the log-out.
    EXPECT_EQ(server.RequestLines().back(), "GET /cgi-bin/bbslogout HTTP/1.1");
}

TEST_F(Upload, AStopMidUploadAbortsTheFormAndLogsOutSoon) {
    BbsWebServer server({"--slow-upload"});
    ASSERT_TRUE(server.Up());
    CUploadWorker worker;
    Recorder recorder;
    // Larger than what the socket buffers of both ends take in before the slow server reads.
    ASSERT_TRUE(worker.Start(Job(server, MakeFile("big.bin", 24 << 20)), recorder.Sink()));
    const auto started = std::chrono::steady_clock::now();
    // Polling cannot miss the line, since the Recorder keeps all of them; the 20 seconds only stop
    // a broken run from hanging the test. The ASSERT after the loop tells the two ways out apart.
    while (!recorder.Saw("上传进度：0%") &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(recorder.Saw("上传进度：0%"));
    // Timed from the stop and not from the start, so the login and the first pieces do not count
    // against the five seconds.
    const auto stopped = std::chrono::steady_clock::now();
    worker.RequestStop();
    ASSERT_TRUE(worker.Wait(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_EQ(server.RequestLines().back(), "GET /cgi-bin/bbslogout HTTP/1.1");
    EXPECT_TRUE(recorder.Saw("成功注销！"));
    EXPECT_FALSE(recorder.Saw("上传进度：100%"));
    EXPECT_EQ(recorder.finished, 1);
}

TEST_F(Upload, ALogoutThatHangsIsCutShortWhenTheOwnerGoes) {
    BbsWebServer server({"--stall-logout"});
    ASSERT_TRUE(server.Up());
    Recorder recorder;
    const auto started = std::chrono::steady_clock::now();
    {
        // The inner block destroys the worker before the checks, so its destructor falls within
        // the measured time as well.
        CUploadWorker worker;
        ASSERT_TRUE(worker.Start(Job(server, MakeFile("a.jpg", 10)), recorder.Sink()));
        while (!recorder.Saw("开始注销登录...") &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The server never answers the log-out, so the 200 ms grace runs out and the request is
        // broken off, which the error line below confirms.
        worker.Finish(200);
        EXPECT_FALSE(worker.Running());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    EXPECT_TRUE(recorder.Saw("发送注销请求失败！error code = 42"));
    EXPECT_EQ(recorder.finished, 1);
}

// The worker takes its texts where it starts: the language pack (which the user-interface
// thread may replace meanwhile) is never read on the worker's thread, and the lines are those
// of the pack of the start.
TEST_F(Upload, TheWorkerSaysTheTextsOfItsStartAndNeverReadsThePack) {
    BbsWebServer server;
    ASSERT_TRUE(server.Up());
    const std::thread::id ui = std::this_thread::get_id();
    // Atomic because a wrong lookup would come from the worker's thread while this thread may also
    // be inside the function.
    std::atomic<int> offThread{0};
    SetLanguageStringLookup([&](int id) {
        if (std::this_thread::get_id() != ui) ++offThread;
        return id == 61528 ? G("连接中（包）") : std::string();
    });
    // The lookup functions refer to locals of this test, so they must be removed on every way out,
    // a failed ASSERT included. Declared after those locals, this is destroyed before them; the
    // worker, declared later still, goes first.
    struct Restore {
        ~Restore() { SetLanguageStringLookup(nullptr); }
    } restore;
    Recorder recorder;
    CUploadWorker worker;
    ASSERT_TRUE(worker.Start(Job(server, MakeFile("a.bin", 100)), recorder.Sink()));
    // Replaces the pack once the worker has started. A late read would now show twice: in the
    // count and as the changed text among the lines.
    SetLanguageStringLookup([&](int) {
        if (std::this_thread::get_id() != ui) ++offThread;
        return G("换了的包");
    });
    ASSERT_TRUE(worker.Wait(30000));
    worker.Finish(2000);
    EXPECT_EQ(offThread.load(), 0);
    EXPECT_TRUE(recorder.Saw("连接中（包）"));
    EXPECT_FALSE(recorder.Saw("换了的包"));
}
