#include "shell/desktop/ControlSock.h"

#include "session/core/Options.h"
#include "shell/desktop/SharedInstance.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <sstream>

CControlSock* g_controlSock = nullptr;

namespace {

QByteArray Datagram(std::uint32_t code, std::string_view payload) {
    QByteArray bytes;
    for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((code >> (8 * i)) & 0xFF));
    bytes.append(payload.data(), static_cast<qsizetype>(payload.size()));
    return bytes;
}

std::string ReadProcTable(const char* path) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// A second start, which ends right after sending, keeps its socket a moment so that the
// receiver still finds whose it is. It has no window yet; a running copy never waits.
constexpr int kSenderLingerMs = 300;

}  // namespace

CControlSock::CControlSock() = default;
CControlSock::~CControlSock() = default;

void CControlSock::SendTo(QUdpSocket& socket, int port, std::uint32_t code, std::string_view payload) {
    socket.writeDatagram(Datagram(code, payload), QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
}

bool CControlSock::CheckSingleInstance(bool allowMulti, int count, const std::string& address) {
    if (count >= 1 && !allowMulti) {
        QUdpSocket sender;
        sender.bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress);
        for (int p = m_basePort; p < m_basePort + kControlPortCount; ++p) {
            SendTo(sender, p, kControlWake, {});
            if (!address.empty()) SendTo(sender, p, kControlOpenAddress, address);
        }
        QThread::msleep(kSenderLingerMs);
        return false;
    }
    int port = m_basePort;
    for (; port < m_basePort + kControlPortCount; ++port) {
        auto* socket = new QUdpSocket(this);
        // Never shared: two copies on one port would both take every code.
        if (socket->bind(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port), QAbstractSocket::DontShareAddress)) {
            m_socket = socket;
            connect(m_socket, &QUdpSocket::readyRead, this, &CControlSock::OnReceive);
            break;
        }
        const auto error = socket->error();
        delete socket;
        if (error == QAbstractSocket::AddressInUseError) continue;
        if (count == 0 && showMessage) {
            showMessage("网络初始化失败! 可能会引起某些功能失效。错误码：" + std::to_string(static_cast<int>(error)));
        }
        break;
    }
    if (count >= kControlPortCount && port >= m_basePort + kControlPortCount) {
        if (showMessage) showMessage("本程序已经启动了20个实例?!");
        return false;
    }
    m_port = port;
    return true;
}

// A copy that listens nowhere sends from a socket of its own that stays open while it runs,
// so the receivers can still tell whose it is when they read.
QUdpSocket& CControlSock::Sender() {
    if (m_socket) return *m_socket;
    if (!m_sender) {
        m_sender = new QUdpSocket(this);
        m_sender->bind(QHostAddress(QHostAddress::LocalHost), 0, QAbstractSocket::DontShareAddress);
    }
    return *m_sender;
}

void CControlSock::BroadcastControlCode(std::uint32_t code, bool includeSelf, std::string_view payload) {
    QUdpSocket& socket = Sender();
    for (int p = m_basePort; p < m_basePort + kControlPortCount; ++p)
        if (p != m_port || includeSelf) SendTo(socket, p, code, payload);
}

namespace {

// Whether a socket bound to this local address (as /proc/net/udp or udp6 writes it) may send
// from 127.0.0.1: the loopback address itself or any address, also as IPv4 mapped into IPv6.
bool CouldSendFromLoopback(const std::string& host) {
    static const char* const kHosts[] = {
        "0100007F", "7F000001", "00000000",   // 127.0.0.1 (either byte order), 0.0.0.0
        "0000000000000000FFFF00000100007F", "00000000000000000000FFFF7F000001",   // ::ffff:127.0.0.1
        "0000000000000000FFFF000000000000", "00000000000000000000FFFF00000000",   // ::ffff:0.0.0.0
        "00000000000000000000000000000000",   // :: (a dual-stack socket)
    };
    return std::any_of(std::begin(kHosts), std::end(kHosts), [&](const char* h) { return host == h; });
}

// Calls seen(uid) for every socket of the table bound to port on an address that could send
// from 127.0.0.1.
void ForEachLoopbackSender(std::string_view table, int port, const std::function<void(long)>& seen) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);   // the column heads
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        long uid = -1;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        const auto colon = local.find(':');
        if (colon == std::string::npos || !CouldSendFromLoopback(local.substr(0, colon))) continue;
        if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) seen(uid);
    }
}

}  // namespace

long CControlSock::SoleOwnerOfLoopbackUdpPort(std::string_view procNetUdp, std::string_view procNetUdp6, int port) {
    long owner = -1;
    bool shared = false;
    const auto seen = [&](long uid) {
        if (owner >= 0 && uid != owner) shared = true;
        owner = uid;
    };
    ForEachLoopbackSender(procNetUdp, port, seen);
    ForEachLoopbackSender(procNetUdp6, port, seen);
    return shared ? -1 : owner;
}

bool CControlSock::AcceptDatagram(const QByteArray& data, bool fromLoopback, long senderUid,
                                  std::uint32_t& code, std::string& payload) {
    if (!fromLoopback || senderUid < 0 || static_cast<uid_t>(senderUid) != ::getuid() || data.size() < 4) return false;
    code = 0;
    for (int i = 3; i >= 0; --i) code = (code << 8) | static_cast<unsigned char>(data[i]);
    payload.clear();
    if (code <= kControlSummonKey) return true;
    if (code != kControlOpenAddress) return false;
    payload.assign(data.constData() + 4, static_cast<std::size_t>(data.size() - 4));
    if (payload.find('\0') != std::string::npos || payload.rfind("bbs://", 0) != 0 || payload.size() <= 6) return false;
    return true;
}

void CControlSock::OnReceive() {
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram(static_cast<qint64>(kControlDatagramMax));
        if (!datagram.isValid()) continue;
        const QHostAddress sender = datagram.senderAddress();
        bool isV4 = false;
        const bool loopback = sender.toIPv4Address(&isV4) == 0x7F000001u && isV4;
        const long uid = loopback ? SoleOwnerOfLoopbackUdpPort(ReadProcTable("/proc/net/udp"), ReadProcTable("/proc/net/udp6"),
                                                               datagram.senderPort())
                                  : -1;
        std::uint32_t code = 0;
        std::string payload;
        if (!AcceptDatagram(datagram.data(), loopback, uid, code, payload) || !onCode) continue;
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
        if (bossKept != g_sharedInstance.BossHotKeyText() || summonKept != g_sharedInstance.SummonHotKeyText())
            AnnounceHotKeyTexts(bossKept, summonKept);
    };
    g_optionHooks.hotKeysToSave = [](std::string& boss, std::string& summon) {
        boss = g_sharedInstance.BossHotKeyText();
        summon = g_sharedInstance.SummonHotKeyText();
    };
}
