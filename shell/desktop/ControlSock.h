// The control channel: each running copy listens on one of 20 numbered Unix datagram sockets in
// the user's private runtime folder ("vexal-<port>.ctl", the port numbers of the ControlPort
// range) for 4-byte control codes (little-endian), so a second start wakes the first, the
// global hot keys act on every copy, and the owner of the hot keys hands them over when it
// ends. The kernel tells the sender's user with every datagram; only this user's are taken.
// Another user's copy runs beside ours with a channel of its own in its own runtime folder.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class QSocketNotifier;

enum ControlCode : std::uint32_t {
    kControlWake = 0,         // a second start: come to the front (or leave boss mode)
    kControlBossKey = 1,      // the boss hot key
    kControlTakeHotKeys = 2,  // the owner ended: take the hot keys when nobody has them
    kControlReRegister = 3,   // the hot-key texts changed
    kControlSummonKey = 4,    // the summon hot key
    // A second start hands a "bbs://" or "telnet://" address to the running copy: the code,
    // then the address.
    kControlOpenAddress = 16,
    // A woken copy's answer, sent back to the start that woke it (never taken as a command).
    kControlWoken = 17,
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
    // count: running copies before this one. True: this copy may run (listening on the first
    // free channel of the range, or not at all when none could be made). False: start-up ends,
    // either because a running copy was woken and answered (and was given address when not
    // empty), or after a message that says why. A start whose wake reaches no copy at all
    // (they listen on another range) runs as when several copies are allowed.
    bool CheckSingleInstance(bool allowMulti, int count, const std::string& address = {});
    // After a false CheckSingleInstance: whether a running copy answered the wake (the start
    // handed over what it was given, a success), rather than failing with a message.
    bool WokeRunningCopy() const { return m_wokeRunningCopy; }
    void BroadcastControlCode(std::uint32_t code, bool includeSelf, std::string_view payload = {});
    int Port() const { return m_port; }

    // The socket of the copy that listens at port; empty without a private runtime folder.
    static std::string ChannelPath(int port);

    // What a taken datagram asks for; set by the main frame once it exists.
    std::function<void(std::uint32_t code, const std::string& payload)> onCode;
    // A datagram of this user's too long for the channel (size bytes, more than
    // kControlDatagramMax): it is never acted on. head: the start of the address it carried,
    // empty for any other code.
    std::function<void(std::size_t size, const std::string& head)> onCut;
    // The message box of the start-up failures (replaced in tests).
    std::function<void(const std::string& utf8Text)> showMessage;

    // Whether a datagram may act: sent by this user (senderUid as the kernel told it, -1 when
    // it told none) and of a known code (address datagrams must carry a "bbs://" or
    // "telnet://" address, the scheme in any letter case, with something after it).
    // code/payload are filled in.
    static bool AcceptDatagram(const QByteArray& data, long senderUid, std::uint32_t& code,
                               std::string& payload);

private:
    enum class Claim { Bound, InUse, Failed };
    enum class Wake { NoneReached, Answered, Silent };
    Claim Listen(int port, int& error);
    Wake WakeRunningCopies(const std::string& address);
    void OnReceive();
    int Sender();
    void Close();

    int m_fd = -1;        // the listening socket
    int m_lockFd = -1;    // held for life: whoever holds it owns the channel's name
    int m_senderFd = -1;  // unbound, for broadcasts and answers
    QSocketNotifier* m_notifier = nullptr;
    std::string m_path;
    int m_basePort = 47503;
    int m_port = 0;
    bool m_wokeRunningCopy = false;
};

extern CControlSock* g_controlSock;

// New hot-key texts: written into the shared block, and every copy (this one too) registers
// its hot keys again. The option store's loading and saving go through the block as well.
void AnnounceHotKeyTexts(const std::string& bossText, const std::string& summonText);
void InstallHotKeyTextHooks();
