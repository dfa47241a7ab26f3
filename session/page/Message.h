// One instant message as captured from the screen. The same 1008 bytes are the record of the
// message log file, so the stored form has fixed little-endian offsets; the in-memory object is
// an ordinary struct and ToBytes/FromBytes translate between the two.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct CMessage {
    static constexpr std::size_t kByteSize = 1008;
    static constexpr std::size_t kOffReserved0 = 0;
    static constexpr std::size_t kOffSender = 4;
    static constexpr std::size_t kOffDirection = 24;
    static constexpr std::size_t kOffText = 28;
    static constexpr std::size_t kOffTime = 992;
    static constexpr std::size_t kOffReserved996 = 996;
    static constexpr std::size_t kSenderSize = 20;  // at most 19 bytes and a terminator
    static constexpr std::size_t kTextSize = 964;   // at most 963 bytes and a terminator

    char m_sender[kSenderSize] = {};  // the partner's user id, GBK
    std::int32_t m_direction = 0;     // 0 received, 1 a reply sent to the sender
    char m_text[kTextSize] = {};      // GBK, lines joined by CR LF
    std::uint32_t m_time = 0;         // seconds since 1970 (UTC) of the capture

    std::string_view Sender() const;
    std::string_view Text() const;
    // Copies at most the field size - 1 bytes, never ending on half a GBK pair.
    void SetSender(std::string_view sender);
    void SetText(std::string_view text);

    std::array<std::uint8_t, kByteSize> ToBytes() const;
    // Appends the record, text scrambled, to "<userDir><site>-<sender>.msg" (a new file gets
    // its owner header first). False when nothing could be written.
    bool Save(std::string_view siteName, std::string_view userDir) const;
    static CMessage FromBytes(const std::uint8_t* bytes);
};

static_assert(CMessage::kOffDirection == CMessage::kOffSender + CMessage::kSenderSize);
static_assert(CMessage::kOffText == CMessage::kOffDirection + 4);
static_assert(CMessage::kOffTime == CMessage::kOffText + CMessage::kTextSize);
static_assert(CMessage::kOffReserved996 + 12 == CMessage::kByteSize);
