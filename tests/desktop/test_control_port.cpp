// The shared instance block (real file, real locks, a crashed holder, the private folder used
// without a runtime folder) and the control port between real processes on 127.0.0.1,
// including a sender of another user; the options sheet's multi-instance switch deciding the
// very next start.
#include "platform/IniFile.h"
#include "session/core/DialogText.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "settings/OptionPages.h"
#include "settings/PropertyPage.h"
#include "shell/desktop/ControlSock.h"
#include "shell/frame/MenuTable.h"
#include "shell/wiring/OptionsShell.h"
#include "shell/desktop/SharedInstance.h"
#include "shell/app/VexalApp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The first of count UDP ports that nothing on this machine holds now (bound and let go
// again), from a place picked by the process id: a range of our own, away from the program's
// default and from programs that other tests run beside this one.
int FreeUdpRange(int count) {
    constexpr int kLow = 20000, kHigh = 60000;
    const int ranges = (kHigh - kLow) / count;
    for (int tried = 0; tried < ranges; ++tried) {
        const int base = kLow + ((static_cast<int>(::getpid()) * 7 + tried) % ranges) * count;
        bool free = true;
        std::vector<int> held;
        for (int port = base; port < base + count && free; ++port) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_port = htons(static_cast<std::uint16_t>(port));
            at.sin_addr.s_addr = htonl(INADDR_ANY);
            free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
            if (fd >= 0) held.push_back(fd);
        }
        for (int fd : held) ::close(fd);
        if (free) return base;
    }
    return 0;
}

int g_argc = 1;
char g_arg0[] = "test_control_port";
char* g_argv[] = {g_arg0, nullptr};

class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QCoreApplication::instance()) new QApplication(g_argc, g_argv);
    }
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        ::chmod(m_runtime.path().toLocal8Bit().constData(), 0700);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData(), 1);
        m_base = FreeUdpRange(kControlPortCount);
        ASSERT_NE(m_base, 0) << "no free range of UDP ports";
    }
    void TearDown() override {
        for (auto& p : m_probes) {
            p->closeWriteChannel();
            if (!p->waitForFinished(3000)) p->kill();
        }
        ::unsetenv("XDG_RUNTIME_DIR");
        if (m_tmpdir.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", m_tmpdir.c_str(), 1);
    }
    QProcess* Start(bool allowMulti, const QString& address = {}) {
        auto p = std::make_unique<QProcess>();
        QStringList args{QString::number(m_base), allowMulti ? "1" : "0"};
        if (!address.isEmpty()) args << address;
        p->start(QStringLiteral(VEXAL_CONTROL_PROBE), args);
        p->waitForStarted(5000);
        m_probes.push_back(std::move(p));
        return m_probes.back().get();
    }
    // Waits (bounded) until the probe's output holds text.
    static bool WaitFor(QProcess* p, QByteArray& seen, const QByteArray& text, int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!seen.contains(text) && clock.elapsed() < ms) {
            p->waitForReadyRead(100);
            seen += p->readAllStandardOutput();
        }
        return seen.contains(text);
    }
    static void Send(const QString& user, const QByteArray& hex, int port) {
        // A short-lived sender that keeps its socket a moment, as a second start does.
        const QString script = QStringLiteral(
            "import socket,time,sys;s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM);"
            "s.bind(('127.0.0.1',0));s.sendto(bytes.fromhex(sys.argv[1]),('127.0.0.1',int(sys.argv[2])));time.sleep(0.5)");
        QStringList args;
        QString program = QStringLiteral("python3");
        if (!user.isEmpty()) {
            program = QStringLiteral("runuser");
            args << "-u" << user << "--" << "python3";
        }
        args << "-c" << script << QString::fromLatin1(hex) << QString::number(port);
        QProcess::execute(program, args);
    }
    QTemporaryDir m_runtime;
    const std::string m_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    int m_base = 0;
    std::vector<std::unique_ptr<QProcess>> m_probes;
};

TEST_F(ControlTest, BlockLayoutTextsAndLiveness) {
    SharedInstanceBlock first;
    ASSERT_TRUE(first.Open("/opt/vexal"));
    EXPECT_TRUE(first.WasReset());
    struct stat st {};
    ASSERT_EQ(::stat(first.Path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 112);
    EXPECT_EQ(first.BossHotKeyText(), "Ctrl+Alt+B");
    EXPECT_EQ(first.SummonHotKeyText(), "Ctrl+Shift+W");
    first.SetBossHotKeyText(std::string(60, 'x'));
    EXPECT_EQ(first.BossHotKeyText(), std::string(50, 'x'));
    EXPECT_EQ(first.SummonHotKeyText(), "Ctrl+Shift+W");
    first.SetInstanceCount(-2);
    EXPECT_EQ(first.InstanceCount(), -2);
    first.SetInstanceCount(3);

    // A second holder sees the same bytes and resets nothing.
    SharedInstanceBlock second;
    ASSERT_TRUE(second.Open("/opt/vexal"));
    EXPECT_FALSE(second.WasReset());
    EXPECT_EQ(second.InstanceCount(), 3);
    second.SetHotKeysOwned(true);
    EXPECT_TRUE(first.HotKeysOwned());
    // Another program file has its own block.
    SharedInstanceBlock other;
    ASSERT_TRUE(other.Open("/opt/other"));
    EXPECT_TRUE(other.WasReset());
    first.Close();
    second.Close();

    // A holder killed outright leaves a raised count; the next start finds nobody alive.
    const pid_t child = ::fork();
    if (child == 0) {
        SharedInstanceBlock block;
        block.Open("/opt/vexal");
        block.SetInstanceCount(7);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    SharedInstanceBlock after;
    ASSERT_TRUE(after.Open("/opt/vexal"));
    EXPECT_TRUE(after.WasReset());
    EXPECT_EQ(after.InstanceCount(), 0);
    EXPECT_FALSE(after.HotKeysOwned());

    // The count comes down however the start ends.
    {
        InstanceRegistration registration(after);
        registration.Count();
        registration.Count();
        EXPECT_EQ(after.InstanceCount(), 1);
    }
    EXPECT_EQ(after.InstanceCount(), 0);
}

TEST_F(ControlTest, OnlyKnownCodesFromOurOwnUserAct) {
    const long me = static_cast<long>(::getuid());
    struct Case {
        QByteArray bytes;
        bool loopback;
        long uid;
        bool accepted;
        std::uint32_t code;
    };
    const Case cases[] = {
        {QByteArray::fromHex("00"), true, me, false, 0},
        {QByteArray::fromHex("010000"), true, me, false, 0},
        {QByteArray::fromHex("01000000"), true, me, true, 1},
        {QByteArray::fromHex("0400000099999999"), true, me, true, 4},
        {QByteArray::fromHex("05000000"), true, me, false, 0},
        {QByteArray::fromHex("ffffffff"), true, me, false, 0},
        {QByteArray::fromHex("01000000"), false, me, false, 0},
        {QByteArray::fromHex("01000000"), true, me + 1, false, 0},
        {QByteArray::fromHex("01000000"), true, -1, false, 0},
        {QByteArray::fromHex("10000000") + "bbs://127.0.0.1:2323", true, me, true, 16},
        {QByteArray::fromHex("10000000") + "http://evil", true, me, false, 0},
        {QByteArray::fromHex("10000000") + "bbs://", true, me, false, 0},
        {QByteArray::fromHex("10000000") + QByteArray("bbs://a\0b", 9), true, me, false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t code = 99;
        std::string payload;
        EXPECT_EQ(CControlSock::AcceptDatagram(c.bytes, c.loopback, c.uid, code, payload), c.accepted) << c.bytes.toHex().constData();
        if (c.accepted) {
            EXPECT_EQ(code, c.code);
        }
    }

    // Every socket that could send from 127.0.0.1 on the port must be of one user.
    const std::string head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer drops\n";
    const auto line = [](const char* local, int uid) {
        return std::string("  1: ") + local + " 00000000:0000 07 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) +
               "        0 1 2 ffff 0\n";
    };
    const std::string udp = head + line("0100007F:B98F", 1000) + line("0A000001:B990", 1001) + line("00000000:0035", 0) +
                            line("00000000:B991", 1000) + line("0100007F:B991", 1001) + line("0A000001:B992", 1001) +
                            line("0100007F:B992", 1000);
    const std::string udp6 = head + line("00000000000000000000000000000000:B98F", 1000) +
                             line("00000000000000000000000000000000:B993", 1001) +
                             line("0000000000000000FFFF00000100007F:B994", 1001) +
                             line("000080FE00000000FF00000000000000:B98F", 1001);   // fe80::: cannot send from 127.0.0.1
    struct Port {
        int port;
        long owner;
    } ports[] = {
        {0xB98F, 1000},   // on 127.0.0.1 and on :: of the same user
        {0xB990, -1},     // only on another address
        {53, 0},
        {1, -1},
        {0xB991, -1},     // 0.0.0.0 and 127.0.0.1 of two users
        {0xB992, 1000},   // the other user's socket is on 10.0.0.1
        {0xB993, 1001},   // a dual-stack socket alone
        {0xB994, 1001},   // ::ffff:127.0.0.1
    };
    for (const Port& p : ports)
        EXPECT_EQ(CControlSock::SoleOwnerOfLoopbackUdpPort(udp, udp6, p.port), p.owner) << std::hex << p.port;
    EXPECT_EQ(CControlSock::SoleOwnerOfLoopbackUdpPort(udp + line("00000000:B98F", 1001), udp6, 0xB98F), -1);
    EXPECT_EQ(CControlSock::SoleOwnerOfLoopbackUdpPort(udp, udp6 + line("00000000000000000000000000000000:B992", 1001), 0xB992), -1);
}

TEST_F(ControlTest, SecondStartWakesTheFirstAndHandsOverItsAddress) {
    QProcess* first = Start(false);
    QByteArray seen;
    ASSERT_TRUE(WaitFor(first, seen, "PORT " + QByteArray::number(m_base) + " COUNT 1")) << seen.constData();
    QProcess* second = Start(false, QStringLiteral("bbs://127.0.0.1:2323"));
    QByteArray secondSeen;
    EXPECT_TRUE(WaitFor(second, secondSeen, "REFUSED"));
    EXPECT_TRUE(WaitFor(first, seen, "CODE 0 \n"));
    EXPECT_TRUE(WaitFor(first, seen, "CODE 16 bbs://127.0.0.1:2323\n")) << seen.constData();

    // Short and unknown datagrams do nothing; another user's are dropped, ours act.
    Send({}, "0100", m_base);
    Send({}, "05000000", m_base);
    if (::getuid() == 0 && QProcess::execute("id", {"nobody"}) == 0) Send(QStringLiteral("nobody"), "01000000", m_base);
    Send({}, "03000000", m_base);
    EXPECT_TRUE(WaitFor(first, seen, "CODE 3 \n"));
    EXPECT_FALSE(seen.contains("CODE 1 ")) << seen.constData();
    EXPECT_FALSE(seen.contains("CODE 5 "));

    // Killed outright: the next start still runs.
    first->kill();
    first->waitForFinished(3000);
    QProcess* third = Start(false);
    QByteArray thirdSeen;
    EXPECT_TRUE(WaitFor(third, thirdSeen, "PORT " + QByteArray::number(m_base) + " COUNT 1")) << thirdSeen.constData();
}

TEST_F(ControlTest, SeveralAllowedCopiesTakeConsecutivePortsAndHearBroadcasts) {
    QByteArray seen[3];
    QProcess* probes[3];
    for (int i = 0; i < 3; ++i) {
        probes[i] = Start(true);
        ASSERT_TRUE(WaitFor(probes[i], seen[i], "PORT " + QByteArray::number(m_base + i) + " COUNT " + QByteArray::number(i + 1)))
            << seen[i].constData();
    }
    CControlSock sender;
    sender.SetBasePort(m_base);
    sender.BroadcastControlCode(kControlBossKey, true);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(WaitFor(probes[i], seen[i], "CODE 1 \n")) << i;
}

// Another user's socket shares a port with one of ours (both with SO_REUSEADDR, theirs on
// 127.0.0.1, ours on every address): what comes from that port is not ours alone and is
// dropped; our own datagram after it acts.
TEST_F(ControlTest, ADatagramFromAPortSharedWithAnotherUserIsDropped) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to make a socket of another user";
    CControlSock receiver;
    receiver.SetBasePort(m_base);
    ASSERT_TRUE(receiver.CheckSingleInstance(true, 0));
    std::vector<std::uint32_t> codes;
    receiver.onCode = [&](std::uint32_t code, const std::string&) { codes.push_back(code); };

    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The other user: binds 127.0.0.1 with a free port, says which, and sends when told.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(1);
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) != 0) ::_exit(1);
        const std::uint16_t port = ntohs(at.sin_port);
        char go = 0;
        if (::write(fromChild[1], &port, sizeof port) != sizeof port || ::read(toChild[0], &go, 1) != 1) ::_exit(1);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(m_base));
        const unsigned char boss[4] = {1, 0, 0, 0};
        ::sendto(s, boss, sizeof boss, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (::write(fromChild[1], "s", 1) != 1) ::_exit(1);
        ::read(toChild[0], &go, 1);   // the socket stays until the receiver has read
        ::_exit(0);
    }
    std::uint16_t port = 0;
    ASSERT_EQ(::read(fromChild[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    const int ours = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(ours, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    ASSERT_EQ(::bind(ours, reinterpret_cast<sockaddr*>(&any), sizeof any), 0) << std::strerror(errno);
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    char sent = 0;
    ASSERT_EQ(::read(fromChild[0], &sent, 1), 1);
    // Our own code, sent after theirs to the same receiver, tells when theirs has been read.
    CControlSock own;
    own.SetBasePort(m_base);
    own.BroadcastControlCode(kControlReRegister, true);
    QElapsedTimer clock;
    clock.start();
    while (std::find(codes.begin(), codes.end(), kControlReRegister) == codes.end() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::write(toChild[1], "q", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ours);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
    EXPECT_EQ(codes, std::vector<std::uint32_t>{kControlReRegister});
}

// A copy that listens nowhere broadcasts without waiting, and the receiver, reading only later
// from the same event loop, still finds the sender's socket and takes the code.
TEST_F(ControlTest, ABroadcastFromACopyThatListensNowhereIsTakenWhenReadLater) {
    CControlSock receiver;
    receiver.SetBasePort(m_base);
    ASSERT_TRUE(receiver.CheckSingleInstance(true, 0));
    std::vector<std::uint32_t> codes;
    receiver.onCode = [&](std::uint32_t code, const std::string&) { codes.push_back(code); };
    CControlSock sender;
    sender.SetBasePort(m_base);
    sender.BroadcastControlCode(kControlBossKey, true);
    QElapsedTimer clock;
    clock.start();
    while (codes.empty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(codes, std::vector<std::uint32_t>{kControlBossKey});
}

// The user ticks "允许同时运行多个 Vexal 实例" in the running copy's options sheet and clicks
// OK: the very next start runs beside it, and the settings file says so.
TEST_F(ControlTest, TheSheetsMultiInstanceSwitchRulesTheNextStartAtOnce) {
    QTemporaryDir home;
    ::setenv("VEXAL_HOME", home.path().toLocal8Bit().constData(), 1);
    InitProgramPaths();
    ::mkdir((g_programDir + "user").c_str(), 0700);
    g_options.AutoSaveConfig = true;
    g_options.AllowMulti = true;   // what the file said; the running copies go by the block

    ASSERT_TRUE(g_sharedInstance.Open("control_probe"));
    g_sharedInstance.SetAllowMulti(false);
    InstanceRegistration registration(g_sharedInstance);
    registration.Count();
    CControlSock running;
    running.SetBasePort(m_base);
    ASSERT_TRUE(running.CheckSingleInstance(false, 0));
    QByteArray seen;
    EXPECT_TRUE(WaitFor(Start(false), seen, "REFUSED"));

    InstallOptionsSheet();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        CSetSheet* sheet = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<CSetSheet*>(w); s && s->isVisible()) sheet = s;
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(0);
        auto* page = dynamic_cast<COptPage*>(sheet->GetPage(0));
        ASSERT_NE(page, nullptr);
        auto* box = qobject_cast<QCheckBox*>(page->ControlById(1123));
        ASSERT_NE(box, nullptr);
        shown = true;
        EXPECT_FALSE(box->isChecked());   // the block's byte, not the file's
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));   // on the box itself
        EXPECT_TRUE(box->isChecked());
        QAbstractButton* ok = nullptr;
        for (QAbstractButton* b : sheet->findChild<QDialogButtonBox*>()->buttons())
            if (ControlId(b) == 1) ok = b;
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_TRUE(g_appCommandHook && g_appCommandHook(ID_SYSTEM_OPTIONS));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(g_sharedInstance.AllowMulti());
    seen.clear();
    EXPECT_TRUE(WaitFor(Start(false), seen, "PORT " + QByteArray::number(m_base + 1) + " COUNT 2")) << seen.constData();
    EXPECT_EQ(GetPrivateProfileInt("Setup", "AllowMulti", -1, OptionsFilePath()), 1);

    // Another copy's sheet turned it off again: what is saved is what every copy goes by.
    g_sharedInstance.SetAllowMulti(false);
    ASSERT_TRUE(SaveOptions());
    EXPECT_EQ(GetPrivateProfileInt("Setup", "AllowMulti", -1, OptionsFilePath()), 0);
    registration.Uncount();
    g_sharedInstance.Close();
    ::unsetenv("VEXAL_HOME");
}

// Without a runtime folder the copies meet in a folder of the user's own in the temporary
// folder, so a second start is still refused; a folder of that name that is open to others,
// a link, or another user's is not used.
TEST_F(ControlTest, WithoutARuntimeFolderOneInstanceStillHolds) {
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string tmp = m_runtime.path().toStdString() + "/tmp";
    ::mkdir(tmp.c_str(), 01777);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::string folder = tmp + "/vexal-" + std::to_string(::getuid());
    {
        SharedInstanceBlock first;
        ASSERT_TRUE(first.Open("control_probe"));
        EXPECT_EQ(first.Path().rfind(folder + "/", 0), 0u) << first.Path();
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        first.SetAllowMulti(false);
        InstanceRegistration registration(first);
        registration.Count();
        QByteArray seen;
        EXPECT_TRUE(WaitFor(Start(false), seen, "REFUSED")) << seen.constData();
    }

    const std::string elsewhere = m_runtime.path().toStdString() + "/elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"open to others", [&] { ::mkdir(folder.c_str(), 0755); ::chmod(folder.c_str(), 0755); }},
        {"a link", [&] { ::symlink(elsewhere.c_str(), folder.c_str()); }},
        {"another user's", [&] {
             ::mkdir(folder.c_str(), 0700);
             if (::chown(folder.c_str(), 65534, 65534) != 0) return;   // not root: the case is left out
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        c.make();
        struct stat st {};
        if (std::string(c.what) == "another user's" && (::lstat(folder.c_str(), &st) != 0 || st.st_uid == ::getuid())) continue;
        SharedInstanceBlock one, two;
        ASSERT_TRUE(one.Open("control_probe"));
        ASSERT_TRUE(two.Open("control_probe"));
        EXPECT_TRUE(one.Path().empty()) << c.what;
        one.SetInstanceCount(5);
        EXPECT_EQ(two.InstanceCount(), 0) << c.what << ": the two blocks are each their own";
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;
    }
}

}  // namespace
