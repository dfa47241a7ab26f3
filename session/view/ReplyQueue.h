// The instant messages of one session waiting for the reply dialog: the dialog answers one at a
// time, so a message that arrives while one is answered waits its turn here, and a capture the
// recogniser reports again (a chunk held back leaves the pass before it) is taken once. Of any
// message type: the view's is the page recogniser's.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

template <class Message>
class CReplyQueue {
public:
    struct Waiting {
        Message message;
        bool multiLine = false;  // the host takes a reply of more than one line
    };

    // The recogniser's capture count after a pass: true when it names a capture not taken yet,
    // which is taken now.
    bool TakeCapture(std::uint32_t captureCount) {
        if (captureCount == m_takenCaptures) return false;
        m_takenCaptures = captureCount;
        return true;
    }
    // Queues a message; true when it is the only one waiting (the dialog is to be opened for it).
    bool Push(const Message& message, bool multiLine) {
        m_waiting.push_back({message, multiLine});
        return m_waiting.size() == 1;
    }
    bool Empty() const { return m_waiting.empty(); }
    // The next message in turn, taken off the queue; none when nothing waits.
    std::optional<Waiting> Pop() {
        if (m_waiting.empty()) return std::nullopt;
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        return next;
    }
    void Clear() { m_waiting.clear(); }
    // The message the open dialog answers.
    Message& Answered() { return m_answered; }
    void SetAnswered(const Message& message) { m_answered = message; }

private:
    std::deque<Waiting> m_waiting;
    Message m_answered{};
    std::uint32_t m_takenCaptures = 0;  // captures announced so far
};
