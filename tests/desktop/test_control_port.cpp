// The shared instance block (real file, real locks, a crashed holder, the private folder used
// without a runtime folder) and the control channel between real processes, including a second
// local user who tries to command ours and runs a copy of its own beside it; a start whose
// running copy listens elsewhere or does not answer; the options sheet's multi-instance switch
// deciding the very next start.
#include "platform/IniFile.h"
#include "session/core/DialogText.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "settings/OptionPages.h"
#include "settings/PropertyPage.h"
#include "shell/desktop/ControlSock.h"
#include "shell/desktop/RuntimeFolder.h"
#include "shell/frame/MenuTable.h"
#include "shell/wiring/OptionsShell.h"
#include "shell/desktop/SharedInstance.h"
#include "shell/app/VexalApp.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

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
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
#include <utility>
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

class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App<QApplication>(); }
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        ::chmod(m_runtime.path().toLocal8Bit().constData(), 0700);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit().constData(), 1);
        // The channels live in this test's own runtime folder, so any range is free there; the
        // range is also one no UDP socket holds, for the attack on the old UDP port below.
        m_base = FreeUdpRange(kControlPortCount);
        ASSERT_NE(m_base, 0) << "no free range of UDP ports";
    }
    void TearDown() override {
        for (auto& p : m_probes) {
            p->closeWriteChannel();
            if (!p->waitForFinished(3000)) p->kill();
        }
        ::unsetenv("XDG_RUNTIME_DIR");
        if (m_tmpdir.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", m_tmpdir.c_str(), 1);
    }
    // A probe on this test's range, or on base; wrapped in a command (another user's) when given.
    QProcess* Start(bool allowMulti, const QString& address = {}, int base = 0,
                    const QStringList& wrapper = {}) {
        auto p = std::make_unique<QProcess>();
        QStringList args{QString::number(base ? base : m_base), allowMulti ? "1" : "0"};
        if (!address.isEmpty()) args << address;
        if (wrapper.isEmpty()) {
            p->start(QStringLiteral(VEXAL_CONTROL_PROBE), args);
        } else {
            p->start(wrapper.front(),
                     wrapper.mid(1) + QStringList{QStringLiteral(VEXAL_CONTROL_PROBE)} + args);
        }
        p->waitForStarted(5000);
        m_probes.push_back(std::move(p));
        return m_probes.back().get();
    }
    // Waits (bounded) until the probe's output holds text; channels of this process are
    // served meanwhile.
    static bool WaitFor(QProcess* p, QByteArray& seen, const QByteArray& text, int ms = 10000) {
        QElapsedTimer clock;
        clock.start();
        while (!seen.contains(text) && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            p->waitForReadyRead(50);
            seen += p->readAllStandardOutput();
        }
        return seen.contains(text);
    }
    // A raw datagram of ours to the channel of port.
    static void Send(const QByteArray& hex, int port) {
        const std::string path = CControlSock::ChannelPath(port);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        const QByteArray bytes = QByteArray::fromHex(hex);
        ::sendto(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                 reinterpret_cast<sockaddr*>(&at), sizeof at);
        ::close(fd);
    }
    static bool WaitForCode(const std::vector<std::uint32_t>& codes, std::uint32_t code) {
        QElapsedTimer clock;
        clock.start();
        while (std::find(codes.begin(), codes.end(), code) == codes.end() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return std::find(codes.begin(), codes.end(), code) != codes.end();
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
        long uid;
        bool accepted;
        std::uint32_t code;
    };
    const Case cases[] = {
        {QByteArray::fromHex("00"), me, false, 0},
        {QByteArray::fromHex("010000"), me, false, 0},
        {QByteArray::fromHex("01000000"), me, true, 1},
        {QByteArray::fromHex("0400000099999999"), me, true, 4},
        {QByteArray::fromHex("05000000"), me, false, 0},
        {QByteArray::fromHex("11000000"), me, false, 0},  // an answer to a start is no command
        {QByteArray::fromHex("ffffffff"), me, false, 0},
        {QByteArray::fromHex("01000000"), me + 1, false, 0},
        {QByteArray::fromHex("01000000"), -1, false, 0},
        {QByteArray::fromHex("10000000") + "bbs://127.0.0.1:2323", me, true, 16},
        {QByteArray::fromHex("10000000") + "bbs://127.0.0.1:2323", me + 1, false, 0},
        {QByteArray::fromHex("10000000") + "http://evil", me, false, 0},
        {QByteArray::fromHex("10000000") + "BBS://127.0.0.1:2323", me, true, 16},
        {QByteArray::fromHex("10000000") + "telnet://127.0.0.1:2323", me, true, 16},
        {QByteArray::fromHex("10000000") + "bbs://", me, false, 0},
        {QByteArray::fromHex("10000000") + "Telnet://", me, false, 0},
        {QByteArray::fromHex("10000000") + QByteArray("bbs://a\0b", 9), me, false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t code = 99;
        std::string payload;
        EXPECT_EQ(CControlSock::AcceptDatagram(c.bytes, c.uid, code, payload), c.accepted)
            << c.bytes.toHex().constData();
        if (c.accepted) {
            EXPECT_EQ(code, c.code);
        }
    }
}

TEST_F(ControlTest, SecondStartWakesTheFirstAndHandsOverItsAddress) {
    QProcess* first = Start(false);
    QByteArray seen;
    ASSERT_TRUE(WaitFor(first, seen, "PORT " + QByteArray::number(m_base) + " COUNT 1"))
        << seen.constData();
    QProcess* second = Start(false, QStringLiteral("bbs://127.0.0.1:2323"));
    QByteArray secondSeen;
    EXPECT_TRUE(WaitFor(second, secondSeen, "REFUSED, HANDED OVER")) << secondSeen.constData();
    EXPECT_TRUE(WaitFor(first, seen, "CODE 0 \n"));
    EXPECT_TRUE(WaitFor(first, seen, "CODE 16 bbs://127.0.0.1:2323\n")) << seen.constData();

    // Short and unknown datagrams do nothing; ours act.
    Send("0100", m_base);
    Send("05000000", m_base);
    Send("03000000", m_base);
    EXPECT_TRUE(WaitFor(first, seen, "CODE 3 \n"));
    EXPECT_FALSE(seen.contains("CODE 1 ")) << seen.constData();
    EXPECT_FALSE(seen.contains("CODE 5 "));

    // Killed outright, leaving its socket file: the next start still runs, on the same channel.
    first->kill();
    first->waitForFinished(3000);
    QProcess* third = Start(false);
    QByteArray thirdSeen;
    EXPECT_TRUE(WaitFor(third, thirdSeen, "PORT " + QByteArray::number(m_base) + " COUNT 1"))
        << thirdSeen.constData();
}

// The running copy listens on another range (another data folder's ControlPort): the new start
// reaches nobody and runs beside it, on its own range. A running copy that cannot answer (here
// stopped) leaves the start ending with a message that names the address it was given.
TEST_F(ControlTest, AStartWhoseWakeIsNotAnsweredRunsOrSaysWhy) {
    QProcess* first = Start(false);
    QByteArray seen;
    ASSERT_TRUE(WaitFor(first, seen, "PORT " + QByteArray::number(m_base) + " COUNT 1"))
        << seen.constData();
    const int elsewhere = m_base + kControlPortCount;
    QByteArray besideSeen;
    EXPECT_TRUE(WaitFor(Start(false, QStringLiteral("bbs://127.0.0.1:2323"), elsewhere), besideSeen,
                        "PORT " + QByteArray::number(elsewhere) + " COUNT 2"))
        << besideSeen.constData();
    EXPECT_FALSE(besideSeen.contains("REFUSED"));

    ASSERT_EQ(::kill(static_cast<pid_t>(first->processId()), SIGSTOP), 0);
    QProcess* refused = Start(false, QStringLiteral("bbs://127.0.0.1:2424"));
    QByteArray refusedSeen;
    EXPECT_TRUE(WaitFor(refused, refusedSeen, "REFUSED", 20000)) << refusedSeen.constData();
    EXPECT_TRUE(refusedSeen.contains("MESSAGE 已经运行的 Vexal 没有响应"))
        << refusedSeen.constData();
    EXPECT_TRUE(refusedSeen.contains("bbs://127.0.0.1:2424")) << refusedSeen.constData();
    EXPECT_FALSE(refusedSeen.contains("HANDED OVER")) << refusedSeen.constData();
    ::kill(static_cast<pid_t>(first->processId()), SIGCONT);
}

TEST_F(ControlTest, SeveralAllowedCopiesTakeConsecutivePortsAndHearBroadcasts) {
    QByteArray seen[3];
    QProcess* probes[3];
    for (int i = 0; i < 3; ++i) {
        probes[i] = Start(true);
        ASSERT_TRUE(WaitFor(probes[i], seen[i],
                            "PORT " + QByteArray::number(m_base + i) + " COUNT " +
                                QByteArray::number(i + 1)))
            << seen[i].constData();
    }
    CControlSock sender;
    sender.SetBasePort(m_base);
    sender.BroadcastControlCode(kControlBossKey, true);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(WaitFor(probes[i], seen[i], "CODE 1 \n")) << i;
}

// A second local user made for the test (root only), its uid and gid; false when none could be had.
bool PeerUser(uid_t& uid, gid_t& gid) {
    static const char* const kName = "vexal-ctl-peer";
    if (!::getpwnam(kName))
        QProcess::execute("useradd",
                          {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kName});
    const passwd* pw = ::getpwnam(kName);
    if (!pw || pw->pw_uid == 0) return false;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return true;
}

// Another user tries every way to command our copy: the old way, a UDP socket on 127.0.0.1
// beside a socket of ours on every address that is closed at once after sending (so that only
// ours holds the port when the datagram is read); our channel's file; and a socket connected to
// our channel that one of our processes handed over. None of it acts; our own code sent after
// all of it does. Then that user's own copy runs beside ours, each with a channel of its own.
TEST_F(ControlTest, AnotherUserCannotCommandOursAndRunsACopyOfItsOwn) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to make and become a second local user";
    uid_t peerUid = 0;
    gid_t peerGid = 0;
    if (!PeerUser(peerUid, peerGid)) GTEST_SKIP() << "no second local user could be made (useradd)";
    CControlSock receiver;
    receiver.SetBasePort(m_base);
    ASSERT_TRUE(receiver.CheckSingleInstance(true, 0));
    std::vector<std::uint32_t> codes;
    receiver.onCode = [&](std::uint32_t code, const std::string&) { codes.push_back(code); };

    const std::string channel = CControlSock::ChannelPath(m_base);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::memcpy(at.sun_path, channel.c_str(), channel.size() + 1);
    const int handed = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_EQ(::connect(handed, reinterpret_cast<sockaddr*>(&at), sizeof at), 0)
        << std::strerror(errno);

    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(peerGid, peerGid, peerGid) != 0 ||
            ::setresuid(peerUid, peerUid, peerUid) != 0)
            ::_exit(1);
        const QByteArray boss = QByteArray::fromHex("01000000");
        const QByteArray open = QByteArray::fromHex("10000000") + "bbs://127.0.0.1:5001";
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in mine{};
        mine.sin_family = AF_INET;
        mine.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof mine;
        if (::bind(s, reinterpret_cast<sockaddr*>(&mine), sizeof mine) != 0 ||
            ::getsockname(s, reinterpret_cast<sockaddr*>(&mine), &length) != 0)
            ::_exit(1);
        const std::uint16_t port = ntohs(mine.sin_port);
        char go = 0;
        if (::write(fromChild[1], &port, sizeof port) != sizeof port ||
            ::read(toChild[0], &go, 1) != 1)
            ::_exit(1);
        for (int p = m_base; p < m_base + kControlPortCount; ++p) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(static_cast<std::uint16_t>(p));
            for (const QByteArray& d : {boss, open})
                ::sendto(s, d.constData(), static_cast<std::size_t>(d.size()), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
        ::close(s);
        const int direct = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        char reached = ::sendto(direct, boss.constData(), 4, 0,
                                reinterpret_cast<const sockaddr*>(&at), sizeof at) == 4
                           ? 'y'
                           : 'n';
        for (const QByteArray& d : {boss, open})
            ::send(handed, d.constData(), static_cast<std::size_t>(d.size()), 0);
        if (::write(fromChild[1], &reached, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    std::uint16_t port = 0;
    ASSERT_EQ(::read(fromChild[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    const int ours = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(ours, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    ASSERT_EQ(::bind(ours, reinterpret_cast<sockaddr*>(&any), sizeof any), 0)
        << std::strerror(errno);
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    char reached = 0;
    ASSERT_EQ(::read(fromChild[0], &reached, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(reached, 'n') << "another user reached our channel's file";
    // Our own code, sent after theirs to the same receiver, tells when theirs has been read.
    CControlSock own;
    own.SetBasePort(m_base);
    own.BroadcastControlCode(kControlReRegister, true);
    EXPECT_TRUE(WaitForCode(codes, kControlReRegister));
    ::close(ours);
    ::close(handed);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
    EXPECT_EQ(codes, std::vector<std::uint32_t>{kControlReRegister});

    // The other user's copy, in a runtime folder of its own, takes the same number there.
    QTemporaryDir peerRuntime;
    ASSERT_TRUE(peerRuntime.isValid());
    const QByteArray peerFolder = peerRuntime.path().toLocal8Bit();
    ASSERT_EQ(::chown(peerFolder.constData(), peerUid, peerGid), 0);
    ::chmod(peerFolder.constData(), 0700);
    QProcess* peer = Start(false, {}, 0,
                           {"env", "XDG_RUNTIME_DIR=" + peerRuntime.path(), "setpriv",
                            "--reuid=" + QString::number(peerUid),
                            "--regid=" + QString::number(peerGid), "--clear-groups", "--"});
    QByteArray peerSeen;
    EXPECT_TRUE(WaitFor(peer, peerSeen, "PORT " + QByteArray::number(m_base) + " COUNT 1"))
        << peerSeen.constData();
    own.BroadcastControlCode(kControlBossKey, true);
    EXPECT_TRUE(WaitForCode(codes, kControlBossKey));
    peer->closeWriteChannel();
    peer->waitForFinished(5000);
    peerSeen += peer->readAllStandardOutput();
    EXPECT_FALSE(peerSeen.contains("CODE")) << peerSeen.constData();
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
    while (codes.empty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(codes, std::vector<std::uint32_t>{kControlBossKey});
}

// A datagram longer than the channel takes is never acted on, but told with its whole size
// and the start of its address; one that fits, right after it, acts as usual.
TEST_F(ControlTest, ADatagramTooLongForTheChannelIsToldAsCut) {
    CControlSock receiver;
    receiver.SetBasePort(m_base);
    ASSERT_TRUE(receiver.CheckSingleInstance(true, 0));
    std::vector<std::uint32_t> codes;
    std::vector<std::pair<std::size_t, std::string>> cut;
    receiver.onCode = [&](std::uint32_t code, const std::string&) { codes.push_back(code); };
    receiver.onCut = [&](std::size_t size, const std::string& head) {
        cut.emplace_back(size, head);
    };
    const QByteArray address = "bbs://" + QByteArray(5000, 'a') + ".example.org";
    Send("10000000" + address.toHex(), m_base);
    Send("01000000", m_base);
    ASSERT_TRUE(WaitForCode(codes, kControlBossKey));
    EXPECT_EQ(codes, std::vector<std::uint32_t>{kControlBossKey});
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].first, 4u + std::size_t(address.size()));
    EXPECT_EQ(cut[0].second, address.left(int(kControlDatagramMax) - 4).toStdString());
}

// The user ticks "允许同时运行多个 Vexal 实例" in the running copy's options sheet and clicks
// OK: the very next start runs beside it, and the settings file says so.
TEST_F(ControlTest, TheSheetsMultiInstanceSwitchRulesTheNextStartAtOnce) {
    TempHome home;
    home.MakeUserFolder();
    g_options.AutoSaveConfig = true;
    g_options.AllowMulti = true;  // what the file said; the running copies go by the block

    ASSERT_TRUE(g_sharedInstance.Open("control_probe"));
    g_sharedInstance.SetAllowMulti(false);
    InstanceRegistration registration(g_sharedInstance);
    registration.Count();
    CControlSock running;
    running.SetBasePort(m_base);
    ASSERT_TRUE(running.CheckSingleInstance(false, 0));
    running.onCode = [](std::uint32_t, const std::string&) {};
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
        EXPECT_FALSE(box->isChecked());  // the block's byte, not the file's
        QTest::mouseClick(box, Qt::LeftButton, {},
                          QPoint(8, box->height() / 2));  // on the box itself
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
    EXPECT_TRUE(WaitFor(Start(false), seen, "PORT " + QByteArray::number(m_base + 1) + " COUNT 2"))
        << seen.constData();
    EXPECT_EQ(GetPrivateProfileInt("Setup", "AllowMulti", -1, OptionsFilePath()), 1);

    // Another copy's sheet turned it off again: what is saved is what every copy goes by.
    g_sharedInstance.SetAllowMulti(false);
    ASSERT_TRUE(SaveOptions());
    EXPECT_EQ(GetPrivateProfileInt("Setup", "AllowMulti", -1, OptionsFilePath()), 0);
    registration.Uncount();
    g_sharedInstance.Close();
}

// Without a runtime folder the copies meet in a folder of the user's own in the temporary
// folder, so a second start is still refused; a folder of that name that is open to others,
// a link, or another user's is not used: each copy takes a fresh private folder of its own
// beside it, so a second start runs beside the first.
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
        CControlSock running;
        running.SetBasePort(m_base);
        ASSERT_TRUE(running.CheckSingleInstance(false, 0));
        EXPECT_EQ(CControlSock::ChannelPath(m_base).rfind(folder + "/", 0), 0u);
        std::vector<std::uint32_t> codes;
        running.onCode = [&](std::uint32_t code, const std::string&) { codes.push_back(code); };
        QByteArray seen;
        EXPECT_TRUE(WaitFor(Start(false), seen, "REFUSED")) << seen.constData();
        EXPECT_TRUE(WaitForCode(codes, kControlWake));
    }

    const std::string elsewhere = m_runtime.path().toStdString() + "/elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"open to others",
         [&] {
             ::mkdir(folder.c_str(), 0755);
             ::chmod(folder.c_str(), 0755);
         }},
        {"a link", [&] { ::symlink(elsewhere.c_str(), folder.c_str()); }},
        {"another user's",
         [&] {
             ::mkdir(folder.c_str(), 0700);
             if (::chown(folder.c_str(), 65534, 65534) != 0)
                 return;  // not root: the case is left out
         }},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        c.make();
        struct stat st {};
        if (std::string(c.what) == "another user's" &&
            (::lstat(folder.c_str(), &st) != 0 || st.st_uid == ::getuid()))
            continue;
        SharedInstanceBlock one;
        ASSERT_TRUE(one.Open("control_probe"));
        const std::string own = one.Path().substr(0, one.Path().rfind('/'));
        EXPECT_EQ(own.rfind(folder + "-", 0), 0u) << c.what << ": " << one.Path();
        EXPECT_EQ(WhyNotPrivateFolder(own), "") << c.what;
        one.SetInstanceCount(5);
        QByteArray seen;
        EXPECT_TRUE(WaitFor(Start(false), seen, "PORT " + QByteArray::number(m_base) + " COUNT 1"))
            << c.what << ": " << seen.constData();
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere)) << c.what;
    }
}

}  // namespace
