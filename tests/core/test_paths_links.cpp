#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/lib/TempHome.h"
#include "platform/IniFile.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "tests/lib/TestApp.h"

TEST(ProgramPaths, DataHomeFromTheEnvironment) {
    TempHome home;
    EXPECT_EQ(g_programDir, home.Dir() + "/vexal/");
    EXPECT_EQ(TempHome::Mode(home.Dir() + "/vexal"), 0700);
    EXPECT_EQ(g_addrInfoIniPath, home.Dir() + "/vexal/user/addrinfo.ini");

    ::unsetenv("VEXAL_HOME");
    EXPECT_EQ(DataHomeFromEnvironment(), home.Dir() + "/home/.local/share/vexal/");
    TempHome::Set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(DataHomeFromEnvironment(), home.Dir() + "/home/.local/share/vexal/");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DataHomeFromEnvironment(), home.Dir() + "/home/.local/share/vexal/");
    InitProgramPaths();
    EXPECT_EQ(TempHome::Mode(home.Dir() + "/home/.local/share/vexal"), 0700);
    TempHome::Set("VEXAL_HOME", home.Dir() + "/custom/");
    EXPECT_EQ(DataHomeFromEnvironment(), home.Dir() + "/custom/");
}

TEST(ProgramPaths, VersionAndProgramFile) {
    EXPECT_EQ(g_programVersion[0], std::uint32_t(VEXAL_VERSION_MAJOR));
    EXPECT_EQ(g_programVersion[1], std::uint32_t(VEXAL_VERSION_MINOR));
    EXPECT_EQ(g_programVersion[2], std::uint32_t(VEXAL_VERSION_PATCH));
    EXPECT_EQ(g_programVersion[3], std::uint32_t(VEXAL_VERSION_TWEAK));
    std::uint32_t v[4] = {9, 9, 9, 9};
    EXPECT_TRUE(GetFileVersion(ProgramExecutablePath(), v));
    EXPECT_EQ(v[0], g_programVersion[0]);
    EXPECT_FALSE(GetFileVersion("/bin/sh", v));
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0u);
    EXPECT_TRUE(
        std::regex_match(GetExeTimestampText(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST(ProgramPaths, RelativeAndAbsolute) {
    TempHome home;
    const std::string dir = g_programDir;
    struct Case {
        std::string path, relative;
    };
    const Case cases[] = {
        {dir + "user/mycmds.txt", "user/mycmds.txt"},
        {dir + "script", "script"},
        {"/usr/bin/plink", "/usr/bin/plink"},
        {"plink", "plink"},
        // Another letter case is another folder on Linux: the path stays absolute.
        {home.Dir() + "/VEXAL/user/x", home.Dir() + "/VEXAL/user/x"},
        // A sibling folder whose name merely starts like the data home is not inside it.
        {dir.substr(0, dir.size() - 1) + "2/x", dir.substr(0, dir.size() - 1) + "2/x"},
    };
    for (const Case& c : cases) {
        std::string rel = MakeRelativePath(c.path);
        EXPECT_EQ(rel, c.relative) << c.path;
        MakeAbsolutePath(rel);
        EXPECT_EQ(rel, c.path[0] == '/' ? c.path : dir + c.path) << c.path;
    }
    EXPECT_EQ(AbsolutePath("user\\mycmds.txt"), dir + "user/mycmds.txt");  // old stored form
    EXPECT_TRUE(IsAbsolutePath("/x"));
    EXPECT_TRUE(IsAbsolutePath("\\x"));
    EXPECT_TRUE(IsAbsolutePath("c:\\x"));
    EXPECT_FALSE(IsAbsolutePath("x/y"));
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_EQ(GetFileNamePart("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(GetFileNamePart("c:\\dir\\f.exe"), "f.exe");
    EXPECT_EQ(GetFileNamePart("d:f"), "f");
    EXPECT_EQ(GetFileNamePart("plain"), "plain");
    EXPECT_EQ(GetFileNamePart("dir/"), "");
}

// Logs, traces and SSH sessions land in "temp/": private whether new or left open by an
// older version, and so is every file written through OpenPrivateFile.
TEST(ProgramPaths, TempFolderAndPrivateFilesAreForTheUserAlone) {
    TempHome home;
    EXPECT_EQ(TempFolder(), g_programDir + "temp/");
    EXPECT_EQ(TempHome::Mode(g_programDir + "temp"), 0700);
    ::chmod((g_programDir + "temp").c_str(), 0755);
    TempFolder();
    EXPECT_EQ(TempHome::Mode(g_programDir + "temp"), 0700);
    // A folder its owner made read-only is not made writable: only others lose their access.
    ::chmod((g_programDir + "temp").c_str(), 0555);
    TempFolder();
    EXPECT_EQ(TempHome::Mode(g_programDir + "temp"), 0500);
    ::chmod((g_programDir + "temp").c_str(), 0700);
    const std::string log = g_programDir + "temp/old.log";
    TempHome::WriteFile(log, "x");
    ::chmod(log.c_str(), 0644);
    int fd = OpenPrivateFile(log, O_TRUNC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(TempHome::Mode(log), 0600);
    EXPECT_FALSE(MakePrivateFolder(log));  // a file is no folder
}

// Every log follows the rule of the program's files: a link or a FIFO planted at its name is
// replaced by the log, never written through nor waited on; a log of ours is appended to, or
// started anew.
TEST(ProgramPaths, LogsReplaceWhatWasPlantedAtTheirNames) {
    TempHome home;
    const std::string log = TempFolder() + "python.log";
    const std::string victim = home.Dir() + "/victim.txt", nowhere = home.Dir() + "/nowhere";
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* before;  // what the log holds before the line is written
    } cases[] = {
        {"nothing", [] {}, ""},
        {"a log of ours", [&] { TempHome::WriteFile(log, "old\n"); }, "old\n"},
        {"a link to a file of the user's", [&] { ::symlink(victim.c_str(), log.c_str()); }, ""},
        {"a dangling link", [&] { ::symlink(nowhere.c_str(), log.c_str()); }, ""},
        {"a FIFO", [&] { ::mkfifo(log.c_str(), 0600); }, ""},
    };
    for (int flags : {O_APPEND, O_TRUNC}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (flags == O_APPEND ? ", appended" : ", anew"));
            std::filesystem::remove(log);
            TempHome::WriteFile(victim, "keep");
            ::chmod(victim.c_str(), 0644);
            c.plant();
            const int fd = OpenPrivateFile(log, flags);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::write(fd, "line\n", 5), 5);
            ::close(fd);
            EXPECT_FALSE(std::filesystem::is_symlink(log));
            EXPECT_EQ(ReadWholeFile(log),
                      std::string(flags == O_APPEND ? c.before : "") + "line\n");
            EXPECT_EQ(TempHome::Mode(log), 0600);
            EXPECT_EQ(ReadWholeFile(victim), "keep");
            EXPECT_EQ(TempHome::Mode(victim), 0644);
            EXPECT_FALSE(std::filesystem::exists(nowhere));
        }
    }
    std::filesystem::remove(log);
    std::filesystem::create_directory(log);
    EXPECT_EQ(OpenPrivateFile(log, O_APPEND), -1);
    EXPECT_TRUE(std::filesystem::is_directory(log));
}

namespace {

// Puts an environment variable back as it was when the test ends, however it ends.
class EnvRestore {
public:
    explicit EnvRestore(const char* name) : m_name(name) {
        if (const char* v = ::getenv(name)) m_value = v;
    }
    ~EnvRestore() {
        if (m_value)
            ::setenv(m_name, m_value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

// Registers and waits, serving the event loop, until the registration is complete; its outcome.
bool RegisterAndWait(const std::string& program, int* ticks = nullptr) {
    App();  // xdg-mime answers through the event loop
    std::optional<bool> done;
    if (!RegisterBbsProtocol(true, program, [&](bool ok) { done = ok; })) return false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (ticks && !done) ++*ticks;
    });
    tick.start(10);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done.value_or(false);
}

}  // namespace

TEST(BbsProtocol, RegisterAndRemoveInASandbox) {
    TempHome home;
    ::unsetenv("XDG_CURRENT_DESKTOP");
    const std::string program = home.Dir() + "/my apps/vexal$1";
    ASSERT_TRUE(RegisterAndWait(program));
    const std::string entry = home.Dir() + "/home/.local/share/applications/vexal-bbs.desktop";
    EXPECT_EQ(BbsDesktopEntryPath(), entry);
    const std::string text = ReadWholeFile(entry);
    EXPECT_NE(text.find("MimeType=x-scheme-handler/bbs;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec=\"" + home.Dir() + "/my apps/vexal\\\\$1\" %u\n"), std::string::npos)
        << text;

    const std::string mimeapps = home.Dir() + "/home/.config/mimeapps.list";
    const bool haveXdgMime = ::access("/usr/bin/xdg-mime", X_OK) == 0;
    if (haveXdgMime) {
        EXPECT_EQ(
            GetPrivateProfileString("Default Applications", "x-scheme-handler/bbs", "", mimeapps),
            "vexal-bbs.desktop");
        // Registered already: the next start runs no tool, so neither file is written again.
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(mimeapps.c_str(), &before), 0);
        ASSERT_TRUE(RegisterAndWait(program));
        ASSERT_EQ(::stat(mimeapps.c_str(), &after), 0);
        EXPECT_EQ(before.st_ino, after.st_ino);
        // Another program made the default: registering takes it back.
        ASSERT_TRUE(WritePrivateProfileString("Default Applications", "x-scheme-handler/bbs",
                                              "other.desktop", mimeapps));
        ASSERT_TRUE(RegisterAndWait(program));
        EXPECT_EQ(
            GetPrivateProfileString("Default Applications", "x-scheme-handler/bbs", "", mimeapps),
            "vexal-bbs.desktop");
    }
    // Another handler of another scheme must survive the removal.
    ASSERT_TRUE(WritePrivateProfileString("Default Applications", "x-scheme-handler/irc",
                                          "irc.desktop", mimeapps));

    ASSERT_TRUE(RegisterBbsProtocol(false));
    EXPECT_EQ(TempHome::Mode(entry), -1);
    EXPECT_EQ(
        GetPrivateProfileString("Default Applications", "x-scheme-handler/bbs", "gone", mimeapps),
        "gone");
    EXPECT_EQ(GetPrivateProfileString("Default Applications", "x-scheme-handler/irc", "", mimeapps),
              "irc.desktop");
    EXPECT_TRUE(RegisterBbsProtocol(false));  // removing twice is fine
}

// A desktop whose xdg-mime is slow: the program goes on serving its event loop while it runs, and
// the default handler is set once it ends.
TEST(BbsProtocol, SlowXdgMimeIsNotWaitedFor) {
    if (::access("/usr/bin/xdg-mime", X_OK) != 0) GTEST_SKIP() << "xdg-utils is not installed";
    TempHome home;
    ::unsetenv("XDG_CURRENT_DESKTOP");
    const std::string bin = home.Dir() + "/bin";
    TempHome::WriteFile(bin + "/xdg-mime", "#!/bin/sh\nsleep 1\nexec /usr/bin/xdg-mime \"$@\"\n");
    ::chmod((bin + "/xdg-mime").c_str(), 0755);
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";
    TempHome::Set("PATH", bin + ":" + path);
    int ticks = 0;
    EXPECT_TRUE(RegisterAndWait(home.Dir() + "/vexal", &ticks));
    TempHome::Set("PATH", path);
    EXPECT_GT(ticks, 0) << "the event loop ran while xdg-mime did";
    EXPECT_EQ(GetPrivateProfileString("Default Applications", "x-scheme-handler/bbs", "",
                                      home.Dir() + "/home/.config/mimeapps.list"),
              "vexal-bbs.desktop");
}

// The program's path goes into the Exec key bare unless it holds a character that needs quotes
// (a bare-window-manager xdg-open takes quotes for part of the name); "%" is always doubled and a
// line break is written as an escape, so no path adds a line (a key) of its own.
TEST(BbsProtocol, ExecQuotesOnlyWhatNeedsIt) {
    TempHome home;
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EnvRestore restorePath("PATH");
    TempHome::Set("PATH", "/nonexistent");  // no xdg-mime: only the entry is written
    struct Case {
        std::string program, exec;
    } const cases[] = {
        {"/usr/bin/vexal", "Exec=/usr/bin/vexal %u\n"},
        {"/opt/50%/vexal-1.0", "Exec=/opt/50%%/vexal-1.0 %u\n"},
        {"/opt/my apps/vexal", "Exec=\"/opt/my apps/vexal\" %u\n"},
        {"/opt/a'b(c)/vexal", "Exec=\"/opt/a'b(c)/vexal\" %u\n"},
        {"/opt/x\ny=1/vexal", "Exec=\"/opt/x\\ny=1/vexal\" %u\n"},
    };
    const std::string entry = home.Dir() + "/home/.local/share/applications/vexal-bbs.desktop";
    for (const Case& c : cases) {
        ASSERT_TRUE(RegisterAndWait(c.program)) << c.program;
        const std::string text = ReadWholeFile(entry);
        EXPECT_NE(text.find("\n" + c.exec), std::string::npos) << c.program << "\n" << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8) << text;
    }
}

// An installed package's entry of this very program that takes bbs:// links stays the handler:
// the entry an earlier start wrote goes, with its default line; another program named the
// default gives way to the package's entry; a package entry of another program does not count.
TEST(BbsProtocol, InstalledPackageEntryStaysTheHandler) {
    if (::access("/usr/bin/xdg-mime", X_OK) != 0) GTEST_SKIP() << "xdg-utils is not installed";
    TempHome home;
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EnvRestore restoreDirs("XDG_DATA_DIRS"), restorePath("PATH");
    const std::string share = home.Dir() + "/usr/share";
    TempHome::Set("XDG_DATA_DIRS", home.Dir() + "/empty:" + share);
    const std::string program = home.Dir() + "/usr/bin/vexal";
    TempHome::WriteFile(program, "#!/bin/sh\n");
    ::chmod(program.c_str(), 0755);
    const std::string packageEntry = share + "/applications/vexal.desktop";
    const auto writePackageEntry = [&](const std::string& exec) {
        TempHome::WriteFile(packageEntry,
                            "[Desktop Entry]\nType=Application\nName=Vexal\nExec=" + exec +
                                " %u\nMimeType=x-scheme-handler/bbs;"
                                "x-scheme-handler/telnet;\n");
    };
    const std::string own = home.Dir() + "/home/.local/share/applications/vexal-bbs.desktop";
    const std::string mimeapps = home.Dir() + "/home/.config/mimeapps.list";
    const auto defaultHandler = [&] {
        return GetPrivateProfileString("Default Applications", "x-scheme-handler/bbs", "none",
                                       mimeapps);
    };

    // What an earlier start left: its own entry, named the default.
    writePackageEntry(program);
    ASSERT_TRUE(RegisterAndWait(home.Dir() + "/elsewhere/vexal"));
    ASSERT_EQ(defaultHandler(), "vexal-bbs.desktop");
    ASSERT_TRUE(RegisterAndWait(program));
    EXPECT_EQ(TempHome::Mode(own), -1);
    EXPECT_EQ(defaultHandler(), "none");
    EXPECT_EQ(
        GetPrivateProfileString("Added Associations", "x-scheme-handler/bbs", "none", mimeapps),
        "none");

    // The package's entry names the program by name, found on $PATH.
    const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin";
    TempHome::Set("PATH", home.Dir() + "/usr/bin:" + path);
    writePackageEntry("vexal");
    ASSERT_TRUE(WritePrivateProfileString("Default Applications", "x-scheme-handler/bbs",
                                          "other.desktop", mimeapps));
    ASSERT_TRUE(RegisterAndWait(program));
    EXPECT_EQ(defaultHandler(), "vexal.desktop");
    EXPECT_EQ(TempHome::Mode(own), -1);

    // The package's entry starts another program: this one registers its own.
    writePackageEntry("/usr/games/other");
    ASSERT_TRUE(RegisterAndWait(program));
    EXPECT_EQ(defaultHandler(), "vexal-bbs.desktop");
    EXPECT_NE(ReadWholeFile(own).find("Exec=" + program + " %u\n"), std::string::npos);
}

namespace {

struct Started {
    std::string program;
    std::vector<std::string> args;
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_options = VexalOptions();
        g_linkHooks = LinkHooks();
        g_linkHooks.startProgram = [this](const std::string& p, const std::vector<std::string>& a) {
            started.push_back({p, a});
            return true;
        };
        g_linkHooks.connectAddress = [this](const std::string& address, int port, int kind) {
            sessions.push_back(address + "|" + std::to_string(port) + "|" + std::to_string(kind));
        };
        g_linkHooks.bringMainWindowToFront = [this] { ++fronts; };
    }
    void TearDown() override { g_linkHooks = LinkHooks(); }

    std::vector<Started> started;
    std::vector<std::string> sessions;
    int fronts = 0;
};

}  // namespace

TEST_F(LinkTest, OpensBySchemeThroughArgumentVectors) {
    struct Case {
        const char* link;
        bool autoHeader;
        bool ok;
        const char* opened;
        const char* session;
    };
    const Case cases[] = {
        {"bbs.example.org", true, true, nullptr, "bbs.example.org|23|1"},
        {"BBS.example.org:2323", true, true, nullptr, "BBS.example.org:2323|23|1"},
        {"telnet://h:2323", true, true, nullptr, "telnet://h:2323|23|1"},
        {"bbs://h", true, true, nullptr, "bbs://h|23|1"},
        {"http://x/a?b=1&c=2", true, true, "http://x/a?b=1&c=2", nullptr},
        {"HTTPS://x", true, true, "HTTPS://x", nullptr},
        {"mailto:a@b.org", true, true, "mailto:a@b.org", nullptr},
        // A host's mail link never makes the mail program attach the user's files.
        {"mailto:a@b.org?subject=hi&attach=/etc/passwd", true, true, "mailto:a@b.org?subject=hi",
         nullptr},
        {"MAILTO:a@b.org?ATTACHMENT=~/.ssh/id_rsa&body=x#top", true, true,
         "MAILTO:a@b.org?body=x#top", nullptr},
        {"mailto:a@b.org?%61ttach=%2Fetc%2Fshadow&&attach=x", true, true, "mailto:a@b.org",
         nullptr},
        {"mailto:a@b.org?attached=1&cc=c@d", true, true, "mailto:a@b.org?attached=1&cc=c@d",
         nullptr},
        {"ftp://files.example", true, true, "ftp://files.example", nullptr},
        {"www.example.com", true, true, "http://www.example.com", nullptr},
        {"www.example.com", false, false, nullptr, nullptr},
        {"file:///etc/passwd", true, false, nullptr, nullptr},
        {"smb://server/share", true, false, nullptr, nullptr},
        {"/usr/bin/xterm", false, false, nullptr, nullptr},
        {"javascript:alert(1)", false, false, nullptr, nullptr},
        {"http://x\nfile:///etc/passwd", true, false, nullptr, nullptr},
        {"", true, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        started.clear();
        sessions.clear();
        g_options.AutoURLHeader = c.autoHeader;
        EXPECT_EQ(OpenLink(c.link), c.ok) << c.link;
        if (c.opened) {
            ASSERT_EQ(started.size(), 1u) << c.link;
            EXPECT_EQ(started[0].program, "xdg-open");
            EXPECT_EQ(started[0].args, std::vector<std::string>{c.opened});
        } else {
            EXPECT_TRUE(started.empty()) << c.link;
        }
        EXPECT_EQ(sessions.size(), c.session ? 1u : 0u) << c.link;
        if (c.session && !sessions.empty()) {
            EXPECT_EQ(sessions[0], c.session);
        }
    }
}

TEST_F(LinkTest, FtpProgramScriptHookAndShellExecute) {
    g_options.FtpProg = "/bin/true";
    EXPECT_TRUE(OpenLink("ftp://files.example/pub"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "/bin/true");
    EXPECT_EQ(started[0].args, std::vector<std::string>{"ftp://files.example/pub"});
    EXPECT_FALSE(OpenWithFtpProgram("-oProxyCommand=x"));  // never an option of the program

    started.clear();
    std::vector<std::string> scripted;
    g_linkHooks.scriptOpenFile = [&](const std::string& t) {
        scripted.push_back(t);
        return true;
    };
    fronts = 0;
    EXPECT_TRUE(OpenLink("http://pic.example/a.jpg"));
    EXPECT_EQ(scripted, std::vector<std::string>{"http://pic.example/a.jpg"});
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(fronts, 1);

    EXPECT_FALSE(OpenAsTelnetLink("http://x"));
    EXPECT_FALSE(OpenAsTelnetLink("MAILTO:x"));
    EXPECT_TRUE(OpenAsTelnetLink("host.example"));
    EXPECT_FALSE(OpenUrlInIE("file:///etc"));

    started.clear();
    EXPECT_TRUE(ShellExecuteFile("arg one", "/bin/echo"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "/bin/echo");
    EXPECT_EQ(started[0].args, std::vector<std::string>{"arg one"});
    started.clear();
    TempHome home;
    const std::string doc = home.Dir() + "/notes.txt";
    TempHome::WriteFile(doc, "text");
    ::chmod(doc.c_str(), 0644);
    EXPECT_TRUE(ShellExecuteFile("", doc));  // a document: the desktop opens it
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, "xdg-open");
    EXPECT_EQ(started[0].args, std::vector<std::string>{doc});
}

TEST_F(LinkTest, TheProgramsOwnAddressesBecomeSessionsWhateverOpensThem) {
    std::vector<std::string> scripted;
    g_linkHooks.scriptOpenFile = [&](const std::string& t) {
        scripted.push_back(t);
        return true;
    };
    for (bool (*open)(std::string_view) : {&OpenFileOrUrl, &OpenUrlInIE}) {
        for (const char* address : {"bbs://127.0.0.1:2323", "TELNET://host.example/"}) {
            sessions.clear();
            EXPECT_TRUE(open(address)) << address;
            EXPECT_EQ(sessions, std::vector<std::string>{std::string(address) + "|23|1"})
                << address;
        }
        sessions.clear();
        EXPECT_FALSE(open("bbs:host")) << "not an address of the program";
        EXPECT_FALSE(open("bbs://a\nfile:///etc/passwd"));
        EXPECT_TRUE(sessions.empty());
    }
    EXPECT_TRUE(started.empty()) << "nothing reaches the desktop's opener";
    EXPECT_TRUE(scripted.empty()) << "nor the script's OpenFile";
    EXPECT_TRUE(IsProgramAddress("Bbs://x"));
    EXPECT_FALSE(IsProgramAddress("http://bbs.example"));
}

TEST(StartDetachedProgram, ArgumentsReachTheProgramUninterpreted) {
    TempHome home;
    // Through a shell this would touch "a b" and run a second command.
    const std::string name = home.Dir() + "/a b;touch $(echo injected) `x`";
    ASSERT_TRUE(StartDetachedProgram("/usr/bin/touch", {name}));
    for (int i = 0; i < 100 && TempHome::Mode(name) < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(TempHome::Mode(name), 0);
    EXPECT_EQ(TempHome::Mode(home.Dir() + "/a b"), -1);
}
