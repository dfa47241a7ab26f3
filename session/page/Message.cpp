/*
 * Moves a message between its fixed character arrays and its log record; ToBytes reads the strings
 * through the same bounded accessors callers use, so bytes after a terminator never reach the
 * record.
 */
#include "session/page/Message.h"

#include "session/core/ByteOrder.h"

#include "session/page/EntryParsers.h"

#include <cstring>

namespace {

// The bound keeps the view inside the array even when no terminator is present.
std::string_view Field(const char* field, std::size_t size) {
    return {field, ::strnlen(field, size)};
}

}  // namespace

std::string_view CMessage::Sender() const { return Field(m_sender, kSenderSize); }
std::string_view CMessage::Text() const { return Field(m_text, kTextSize); }
void CMessage::SetSender(std::string_view sender) { CopyGbkCut(m_sender, sender, kSenderSize - 1); }
void CMessage::SetText(std::string_view text) { CopyGbkCut(m_text, text, kTextSize - 1); }

std::array<std::uint8_t, CMessage::kByteSize> CMessage::ToBytes() const {
    // Zero fill supplies the string padding and both reserved ranges, which nothing below writes.
    std::array<std::uint8_t, kByteSize> out{};
    const std::string_view sender = Sender();
    const std::string_view text = Text();
    std::memcpy(out.data() + kOffSender, sender.data(), sender.size());
    PutU32(out.data() + kOffDirection, std::uint32_t(m_direction));
    std::memcpy(out.data() + kOffText, text.data(), text.size());
    PutU32(out.data() + kOffTime, m_time);
    return out;
}

// Reads offsets 4 to 995 unchecked, so the caller must supply that many bytes.
CMessage CMessage::FromBytes(const std::uint8_t* bytes) {
    CMessage m;
    std::memcpy(m.m_sender, bytes + kOffSender, kSenderSize);
    // A stored sender filling all 20 bytes loses its last one here.
    m.m_sender[kSenderSize - 1] = '\0';
    m.m_direction = std::int32_t(GetU32(bytes + kOffDirection));
    std::memcpy(m.m_text, bytes + kOffText, kTextSize);
    m.m_text[kTextSize - 1] = '\0';
    m.m_time = GetU32(bytes + kOffTime);
    return m;
}
