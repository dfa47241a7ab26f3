#include "session/net/TelnetFilter.h"

#include <cstring>

using namespace telnet;

namespace {

bool IsSupported(std::uint8_t option) {
    return option == BINARY || option == ECHO || option == SGA || option == TTYPE || option == NAWS;
}

std::string Command(std::uint8_t verb, std::uint8_t option) {
    return std::string{static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
}

// A size byte of 255 is doubled inside the sub-negotiation.
void AppendSizeByte(std::string& out, std::uint8_t b) {
    out += static_cast<char>(b);
    if (b == IAC) out += static_cast<char>(IAC);
}

std::string NawsAnswer(int width, int height) {
    if (width == 80 && height == 24) return Command(WONT, NAWS);
    std::string out = Command(WILL, NAWS);
    out += static_cast<char>(IAC);
    out += static_cast<char>(SB);
    out += static_cast<char>(NAWS);
    AppendSizeByte(out, static_cast<std::uint8_t>((width >> 8) & 0xFF));
    AppendSizeByte(out, static_cast<std::uint8_t>(width & 0xFF));
    AppendSizeByte(out, static_cast<std::uint8_t>((height >> 8) & 0xFF));
    AppendSizeByte(out, static_cast<std::uint8_t>(height & 0xFF));
    out += static_cast<char>(IAC);
    out += static_cast<char>(SE);
    return out;
}

}  // namespace

void CTelnetFilter::Reset() {
    m_state = State::Data;
    m_sub.clear();
    m_subSeen = 0;
    m_subDropped = false;
}

bool CTelnetFilter::Filter(const char* data, std::size_t length, std::string& out,
                           std::vector<TelnetCommand>& commands) {
    // The common chunk holds neither IAC nor zero bytes: hand it on as it is.
    if (m_state == State::Data && !std::memchr(data, IAC, length) && !std::memchr(data, 0, length))
        return false;
    out.clear();
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<std::uint8_t>(data[i]);
        switch (m_state) {
        case State::Data:
            if (b == IAC)
                m_state = State::Iac;
            else if (b != 0)
                out += static_cast<char>(b);
            break;
        case State::Iac:
            m_state = State::Data;
            if (b == IAC || b == 0) {
                // An escaped 255; after IAC a zero byte is dropped like any other.
                out += static_cast<char>(IAC);
            } else if (b >= WILL) {
                m_verb = b;
                m_state = State::Verb;
            } else if (b == SB) {
                m_sub.assign({static_cast<char>(IAC), static_cast<char>(SB)});
                m_subSeen = 2;
                m_subDropped = false;
                m_state = State::Sub;
            } else if (b >= SE) {
                // NOP, data mark, break, interrupt, abort output, are-you-there, erase
                // character / line, go ahead: commands without an answer, never screen text.
            } else {
                // Not a telnet command at all: the bytes are the host's text.
                out += static_cast<char>(IAC);
                out += static_cast<char>(b);
            }
            break;
        case State::Verb:
            commands.push_back(Command(m_verb, b));
            m_state = State::Data;
            break;
        case State::Sub:
        case State::SubIac: {
            ++m_subSeen;
            const bool afterIac = m_state == State::SubIac;
            m_state = State::Sub;
            if (afterIac && b == SE) {
                if (!m_subDropped) {
                    m_sub += static_cast<char>(IAC);
                    m_sub += static_cast<char>(SE);
                    commands.push_back(m_sub);
                }
                m_sub.clear();
                m_state = State::Data;
                break;
            }
            if (!afterIac && b == IAC) {
                m_state = State::SubIac;
                break;
            }
            // Inside the payload IAC IAC is one 255; any other byte after IAC is kept as is.
            if (m_sub.size() >= kMaxSubnegotiation) {
                m_subDropped = true;
                m_sub.clear();
            }
            if (!m_subDropped) m_sub += static_cast<char>(b);
            if (m_subSeen >= kMaxSubnegotiationSkip) {
                // A sub-negotiation that never ends: give the stream back to the screen.
                m_sub.clear();
                m_state = State::Data;
            }
            break;
        }
        }
    }
    return true;
}

std::string NegotiateTelnetOption(const TelnetCommand& command, const std::string& termType,
                                  int width, int height) {
    if (command.size() < 3 || static_cast<std::uint8_t>(command[0]) != IAC) return {};
    const auto verb = static_cast<std::uint8_t>(command[1]);
    const auto option = static_cast<std::uint8_t>(command[2]);
    const bool supported = IsSupported(option);
    switch (verb) {
    case WILL: return Command(supported ? DO : DONT, option);
    case WONT: return Command(DONT, option);
    case DO:
        if (!supported) return Command(WONT, option);
        return option == NAWS ? NawsAnswer(width, height) : Command(WILL, option);
    case DONT: return Command(WONT, option);
    case SB: {
        if (!supported || command.size() < 6 || static_cast<std::uint8_t>(command[3]) != SEND)
            return {};
        std::string out{static_cast<char>(IAC), static_cast<char>(SB), static_cast<char>(option),
                        static_cast<char>(IS)};
        if (option == TTYPE) out += termType;
        out += static_cast<char>(IAC);
        out += static_cast<char>(SE);
        return out;
    }
    default: return {};
    }
}

void CTelnetOptions::Reset() {
    m_host.fill(Agreed::Unknown);
    m_ours.fill(Agreed::Unknown);
}

std::string CTelnetOptions::Answer(const TelnetCommand& command, const std::string& termType,
                                   int width, int height) {
    std::string answer = NegotiateTelnetOption(command, termType, width, height);
    if (command.size() != 3 || answer.size() < 3) return answer;
    const auto verb = static_cast<std::uint8_t>(command[1]);
    const auto option = static_cast<std::uint8_t>(command[2]);
    if (verb != WILL && verb != WONT && verb != DO && verb != DONT) return answer;
    Agreed& side = (verb == WILL || verb == WONT) ? m_host[option] : m_ours[option];
    // DO and WILL in the answer are the enabled state, DONT and WONT the disabled one.
    const auto answered = static_cast<std::uint8_t>(answer[1]);
    const Agreed now = (answered == DO || answered == WILL) ? Agreed::Yes : Agreed::No;
    const bool asksToEnable = verb == WILL || verb == DO;
    // A refusal is given to every request to enable; anything else only once per change.
    const bool refusal = asksToEnable && now == Agreed::No;
    if (side == now && !refusal) return {};
    side = now;
    return answer;
}

std::string CTelnetOptions::Replies(const std::vector<TelnetCommand>& commands,
                                    const std::string& termType, int width, int height) {
    std::string out;
    for (const auto& c : commands) out += Answer(c, termType, width, height);
    return out;
}
