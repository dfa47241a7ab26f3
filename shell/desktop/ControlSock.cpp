#include "shell/desktop/ControlSock.h"

#include "platform/TerminationRequest.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "shell/desktop/RuntimeFolder.h"
#include "shell/desktop/SharedInstance.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

CControlSock* g_controlSock = nullptr;

namespace {

// How long a second start waits for the copy it woke to answer. A copy whose user-interface
// thread is that long away would leave the start's address unopened for as long.
constexpr int kAnswerWaitMs = 5000;
// A termination request that comes while the start waits ends the wait within this time (the
// signal may come just before the wait begins, which it would not cut short).
constexpr int kRequestCheckMs = 100;
// A flood of datagrams is read in rounds, so the window keeps being served meanwhile.
constexpr int kDatagramsPerRound = 64;

QByteArray Datagram(std::uint32_t code, std::string_view payload) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((code >> (8 * i)) & 0xFF));
    bytes.append(payload.data(), static_cast<qsizetype>(payload.size()));
    return bytes;
}

std::string FolderFile(const char* prefix, long number, const char* suffix) {
    const std::string folder = PrivateRuntimeFolder();
    return folder.empty() ? std::string() : folder + "/" + prefix + std::to_string(number) + suffix;
}

bool FillAddress(const std::string& path, sockaddr_un& at) {
    at = {};
    at.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof at.sun_path) return false;
    std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int DatagramSocket() { return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

// A socket bound at path (a name of this user's private folder) that hears who sends to it.
int BoundSocket(const std::string& path, int& error) {
    sockaddr_un at{};
    if (!FillAddress(path, at)) {
        error = ENAMETOOLONG;
        return -1;
    }
    const int fd = DatagramSocket();
    const int on = 1;
    ::unlink(path.c_str());  // left by a copy that was killed; the name is ours now
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        error = errno;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// errno after a failed send: the copy is there but does not read (its queue is full).
bool ReachedAnyway(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

bool SendTo(int fd, const std::string& path, std::uint32_t code, std::string_view payload) {
    sockaddr_un at{};
    if (fd < 0 || !FillAddress(path, at)) {
        errno = EINVAL;
        return false;
    }
    const QByteArray bytes = Datagram(code, payload);
    return ::sendto(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                    MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&at),
                    sizeof at) == bytes.size();
}

struct Received {
    QByteArray data;       // at most kControlDatagramMax bytes
    std::size_t size = 0;  // the datagram's own size: larger when data was cut
    long uid = -1;         // the sender's user, as the kernel tells it
    sockaddr_un from{};    // the sender's name; unnamed for a socket that is not bound
    socklen_t fromLength = 0;
};

// One datagram, false when none is waiting. Descriptors passed along with it are closed at once.
bool ReceiveOne(int fd, Received& got) {
    char buffer[kControlDatagramMax];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(64 * sizeof(int))];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &got.from;
    msg.msg_namelen = sizeof got.from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    // MSG_TRUNC: the datagram's whole size is told, so that one too long is known as cut.
    do n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC | MSG_TRUNC);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    got.size = static_cast<std::size_t>(n);
    got.data = QByteArray(buffer, static_cast<qsizetype>(std::min(got.size, sizeof buffer)));
    got.fromLength = msg.msg_namelen;
    got.uid = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET) continue;
        if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred cred{};
            std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
            got.uid = static_cast<long>(cred.uid);
        } else if (c->cmsg_type == SCM_RIGHTS) {
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
                ::close(passed);
            }
        }
    }
    return true;
}

bool IsNamed(const Received& got) {
    return got.fromLength > offsetof(sockaddr_un, sun_path) && got.from.sun_path[0] != '\0';
}

}  // namespace

CControlSock::CControlSock() = default;
CControlSock::~CControlSock() { Close(); }

std::string CControlSock::ChannelPath(int port) { return FolderFile("vexal-", port, ".ctl"); }

void CControlSock::Close() {
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.c_str());  // still ours: the lock is held until below
    }
    if (m_lockFd >= 0) ::close(m_lockFd);
    if (m_senderFd >= 0) ::close(m_senderFd);
    m_fd = m_lockFd = m_senderFd = -1;
    m_path.clear();
}

CControlSock::Claim CControlSock::Listen(int port, int& error) {
    const std::string path = ChannelPath(port);
    if (path.empty()) {
        error = EACCES;
        return Claim::Failed;
    }
    const std::string lockPath = path.substr(0, path.size() - 4) + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (lockFd < 0 || ::fstat(lockFd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::getuid()) {
        error = lockFd < 0 ? errno : EPERM;
        if (lockFd >= 0) ::close(lockFd);
        return Claim::Failed;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(lockFd);
        return error == EWOULDBLOCK ? Claim::InUse : Claim::Failed;
    }
    const int fd = BoundSocket(path, error);
    if (fd < 0) {
        ::close(lockFd);
        return Claim::Failed;
    }
    m_fd = fd;
    m_lockFd = lockFd;
    m_path = path;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CControlSock::OnReceive);
    return Claim::Bound;
}

// Sends the wake code (and the address) to every channel of the range from a socket of this
// start's own, and waits for a woken copy to answer.
CControlSock::Wake CControlSock::WakeRunningCopies(const std::string& address) {
    const std::string replyPath = FolderFile("vexal-start-", static_cast<long>(::getpid()), ".ctl");
    int error = 0;
    const int fd = replyPath.empty() ? -1 : BoundSocket(replyPath, error);
    const int from = fd >= 0 ? fd : Sender();
    bool reached = false;
    for (int p = m_basePort; p < m_basePort + kControlPortCount; ++p) {
        const std::string path = ChannelPath(p);
        if (!SendTo(from, path, kControlWake, {}) && !ReachedAnyway(errno)) continue;
        reached = true;
        if (!address.empty()) SendTo(from, path, kControlOpenAddress, address);
    }
    Wake result = reached ? Wake::Silent : Wake::NoneReached;
    // Unheard answers cannot be told from silence; a start that cannot hear trusts its wake.
    if (reached && fd < 0) result = Wake::Answered;
    QElapsedTimer clock;
    clock.start();
    while (result == Wake::Silent && clock.elapsed() < kAnswerWaitMs && !g_terminationRequested) {
        pollfd wait{fd, POLLIN, 0};
        const int left = static_cast<int>(kAnswerWaitMs - clock.elapsed());
        if (left <= 0 || ::poll(&wait, 1, std::min(left, kRequestCheckMs)) <= 0) continue;
        Received got;
        while (result == Wake::Silent && ReceiveOne(fd, got))
            if (got.uid == static_cast<long>(::getuid()) && got.data == Datagram(kControlWoken, {}))
                result = Wake::Answered;
    }
    if (fd >= 0) {
        ::close(fd);
        ::unlink(replyPath.c_str());
    }
    return result;
}

bool CControlSock::CheckSingleInstance(bool allowMulti, int count, const std::string& address) {
    if (count >= 1 && !allowMulti) {
        switch (WakeRunningCopies(address)) {
        case Wake::Answered: m_wokeRunningCopy = true; return false;
        case Wake::Silent:
            if (showMessage && !g_terminationRequested) {
                std::string text = "已经运行的 Vexal 没有响应，本次启动就此结束。";
                if (!address.empty()) text += "\n没有打开的地址：" + address;
                showMessage(text);
            }
            return false;
        case Wake::NoneReached: break;  // the running copies listen elsewhere: run beside them
        }
    }
    int port = m_basePort;
    for (; port < m_basePort + kControlPortCount; ++port) {
        int error = 0;
        const Claim claim = Listen(port, error);
        if (claim == Claim::Bound) break;
        if (claim == Claim::InUse) continue;
        if (count == 0 && showMessage)
            showMessage("网络初始化失败! 可能会引起某些功能失效。错误码：" + std::to_string(error));
        break;
    }
    if (count >= kControlPortCount && port >= m_basePort + kControlPortCount) {
        if (showMessage) showMessage("本程序已经启动了20个实例?!");
        return false;
    }
    m_port = port;
    return true;
}

int CControlSock::Sender() {
    if (m_senderFd < 0) m_senderFd = DatagramSocket();
    return m_senderFd;
}

void CControlSock::BroadcastControlCode(std::uint32_t code, bool includeSelf,
                                        std::string_view payload) {
    const int fd = Sender();
    for (int p = m_basePort; p < m_basePort + kControlPortCount; ++p)
        if (p != m_port || includeSelf) SendTo(fd, ChannelPath(p), code, payload);
}

bool CControlSock::AcceptDatagram(const QByteArray& data, long senderUid, std::uint32_t& code,
                                  std::string& payload) {
    if (senderUid < 0 || static_cast<uid_t>(senderUid) != ::getuid() || data.size() < 4)
        return false;
    code = 0;
    for (int i = 3; i >= 0; --i) code = (code << 8) | static_cast<unsigned char>(data[i]);
    payload.clear();
    if (code <= kControlSummonKey) return true;
    if (code != kControlOpenAddress) return false;
    payload.assign(data.constData() + 4, static_cast<std::size_t>(data.size() - 4));
    return payload.find('\0') == std::string::npos && IsProgramAddress(payload) &&
           payload.find("://") + 3 < payload.size();
}

void CControlSock::OnReceive() {
    Received got;
    for (int i = 0; i < kDatagramsPerRound && m_fd >= 0 && ReceiveOne(m_fd, got); ++i) {
        std::uint32_t code = 0;
        std::string payload;
        if (!AcceptDatagram(got.data, got.uid, code, payload) || !onCode) continue;
        if (got.size > static_cast<std::size_t>(got.data.size())) {  // never acted on cut
            if (onCut) onCut(got.size, code == kControlOpenAddress ? payload : std::string());
            continue;
        }
        // The start that woke us ends once it hears we are here to open what it was given.
        if (code == kControlWake && IsNamed(got)) {
            const QByteArray answer = Datagram(kControlWoken, {});
            ::sendto(Sender(), answer.constData(), static_cast<std::size_t>(answer.size()),
                     MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&got.from),
                     got.fromLength);
        }
        onCode(code, payload);
    }
}

void AnnounceHotKeyTexts(const std::string& bossText, const std::string& summonText) {
    g_sharedInstance.SetBossHotKeyText(bossText);
    g_sharedInstance.SetSummonHotKeyText(summonText);
    if (g_controlSock) g_controlSock->BroadcastControlCode(kControlReRegister, true);
}

void InstallHotKeyTextHooks() {
    g_optionHooks.hotKeysLoaded = [](const std::string& boss, const std::string& summon) {
        const std::string bossKept = boss.substr(0, shared_block::kMaxHotKeyText);
        const std::string summonKept = summon.substr(0, shared_block::kMaxHotKeyText);
        if (bossKept != g_sharedInstance.BossHotKeyText() ||
            summonKept != g_sharedInstance.SummonHotKeyText())
            AnnounceHotKeyTexts(bossKept, summonKept);
    };
    g_optionHooks.hotKeysToSave = [](std::string& boss, std::string& summon) {
        boss = g_sharedInstance.BossHotKeyText();
        summon = g_sharedInstance.SummonHotKeyText();
    };
}
