// The control port: each running copy listens on one UDP port of a range of 20 on 127.0.0.1 for
// 4-byte control codes (little-endian), so a second start wakes the first, the global hot keys
// act on every copy, and the owner of the hot keys hands them over when it ends. Only datagrams
// from 127.0.0.1 whose source port no other user holds a socket on are taken.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QUdpSocket;

enum ControlCode : std::uint32_t {
    kControlWake = 0,         // a second start: come to the front (or leave boss mode)
    kControlBossKey = 1,      // the boss hot key
    kControlTakeHotKeys = 2,  // the owner ended: take the hot keys when nobody has them
    kControlReRegister = 3,   // the hot-key texts changed
    kControlSummonKey = 4,    // the summon hot key
    // A second start hands a "bbs://" address to the running copy: the code, then the address.
    kControlOpenAddress = 16,
};

constexpr int kControlPortCount = 20;
constexpr std::size_t kControlDatagramMax = 3000;

class CControlSock : public QObject {
    Q_OBJECT
public:
    CControlSock();
    ~CControlSock() override;

    // The first port of the range (the ControlPort option).
    void SetBasePort(int base) { m_basePort = base; }
    int BasePort() const { return m_basePort; }
    // count: running copies before this one. True: this copy may run (listening on the first
    // free port of the range, or not at all when none could be bound). False: start-up ends;
    // when not allowed to run the running copies were woken, and given address when not empty.
    bool CheckSingleInstance(bool allowMulti, int count, const std::string& address = {});
    void BroadcastControlCode(std::uint32_t code, bool includeSelf, std::string_view payload = {});
    int Port() const { return m_port; }

    // What a taken datagram asks for; set by the main frame once it exists.
    std::function<void(std::uint32_t code, const std::string& payload)> onCode;
    // The message box of the two start-up failures (replaced in tests).
    std::function<void(const std::string& utf8Text)> showMessage;

    // The user owning every socket that could send from 127.0.0.1:port, as the kernel lists
    // them (the texts of /proc/net/udp and /proc/net/udp6): those bound to that port on
    // 127.0.0.1 or on any address, in IPv4 or IPv6. -1 when none is listed, or when sockets of
    // several users share the port (SO_REUSEADDR): whose datagram it was cannot be told then.
    static long SoleOwnerOfLoopbackUdpPort(std::string_view procNetUdp, std::string_view procNetUdp6, int port);
    // Whether a datagram may act: from 127.0.0.1, from a socket of this user, and of a known
    // code (address datagrams must carry a "bbs://" address). code/payload are filled in.
    static bool AcceptDatagram(const QByteArray& data, bool fromLoopback, long senderUid,
                               std::uint32_t& code, std::string& payload);

private:
    void OnReceive();
    void SendTo(QUdpSocket& socket, int port, std::uint32_t code, std::string_view payload);
    QUdpSocket& Sender();

    QUdpSocket* m_socket = nullptr;
    QUdpSocket* m_sender = nullptr;   // child of this object
    int m_basePort = 47503;
    int m_port = 0;
};

extern CControlSock* g_controlSock;

// New hot-key texts: written into the shared block, and every copy (this one too) registers
// its hot keys again. The option store's loading and saving go through the block as well.
void AnnounceHotKeyTexts(const std::string& bossText, const std::string& summonText);
void InstallHotKeyTextHooks();
