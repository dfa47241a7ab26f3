// Telnet for the session: takes the protocol's commands out of the received byte stream and
// builds the client's answers for the five options the terminal supports.
//
// The filter is a small state machine, so a command split across two received chunks is
// completed by the second one instead of reaching the screen as stray bytes. What it carries
// over is bounded: a sub-negotiation longer than kMaxSubnegotiation is dropped, and one that
// never ends gives the stream back after kMaxSubnegotiationSkip bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telnet {
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::uint8_t GA = 249, NOP = 241;
constexpr std::uint8_t IS = 0, SEND = 1;
constexpr std::uint8_t BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;
}  // namespace telnet

// One collected command: IAC verb option (3 bytes), or IAC SB option payload IAC SE with the
// payload's doubled IACs undone.
using TelnetCommand = std::string;

class CTelnetFilter {
public:
    static constexpr std::size_t kMaxSubnegotiation = 512;
    static constexpr std::size_t kMaxSubnegotiationSkip = 65536;

    // Filters one chunk. Data bytes go to `out` (zero bytes removed, IAC IAC as one 255);
    // complete commands are appended to `commands`. Returns false when the chunk passed
    // unchanged (no command, no zero byte, nothing carried): `out` is then left untouched so
    // the caller can hand the chunk on without copying.
    bool Filter(const char* data, std::size_t length, std::string& out,
                std::vector<TelnetCommand>& commands);
    // Forgets a half-received command (a new connection).
    void Reset();
    // A command is half received.
    bool Pending() const { return m_state != State::Data; }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::string m_sub;          // IAC SB option payload... collected so far
    std::size_t m_subSeen = 0;  // bytes of the running sub-negotiation, kept or not
    bool m_subDropped = false;  // it grew beyond kMaxSubnegotiation
};

// The client's answer to one command (empty: none). termType is sent as it is; width/height
// are the terminal size given before connecting (80 by 24 declines NAWS).
std::string NegotiateTelnetOption(const TelnetCommand& command, const std::string& termType,
                                  int width, int height);

// What each side of one connection has agreed to for every option. A request is answered when
// it changes the agreed state, or is refused; one that asks for the state already agreed (a host
// that repeats WONT or DONT, or takes our answer for a new request) gets no answer, so two
// sides that answer every answer never loop. The first request of each option and side is
// answered, whatever it asks.
class CTelnetOptions {
public:
    // The answers to every command of one chunk, in order, as one write.
    std::string Replies(const std::vector<TelnetCommand>& commands, const std::string& termType,
                        int width, int height);
    // A new connection: nothing agreed yet.
    void Reset();

private:
    enum class Agreed : std::uint8_t { Unknown, Yes, No };
    std::string Answer(const TelnetCommand& command, const std::string& termType, int width,
                       int height);
    std::array<Agreed, 256> m_host{};  // WILL / WONT: the host's side of each option
    std::array<Agreed, 256> m_ours{};  // DO / DONT: our side
};
