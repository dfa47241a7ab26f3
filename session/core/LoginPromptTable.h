// The auto-login table: up to nine prompt/reply pairs that a site answers by itself.
//
// The table is stored byte for byte inside every SiteRecord (twice: the BBS log-in and the
// telnet-proxy log-in) and therefore inside address-book files, so its stored form is a fixed
// 444-byte little-endian image. The in-memory object is an ordinary struct; ToBytes/FromBytes
// translate between the two at explicit offsets, whatever the compiler's layout or pointer size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct SiteRecord;

// What the matcher needs of the connection it answers through: a way to send, and a place to
// say whether the shown text asks for a password (so that the answer stays out of the logs).
// The session socket is one.
class LoginReplyChannel {
public:
    enum class PasswordPrompt { NoNews, Asked, Gone };
    virtual int Send(const char* data, int length, int flags = 0) = 0;
    virtual void NotePasswordPrompt(PasswordPrompt news) = 0;

protected:
    ~LoginReplyChannel() = default;
};

struct LoginPromptEntry {
    static constexpr std::size_t kPromptSize = 20;
    static constexpr std::size_t kReplySize = 20;
    static constexpr std::size_t kByteSize = 44;
    // Offsets of the stored image.
    static constexpr std::size_t kOffPrompt = 0;
    static constexpr std::size_t kOffReply = 20;
    static constexpr std::size_t kOffStop = 40;

    // Text to look for, zero-terminated GBK; a leading "!" makes the entry act even while
    // automatic log-in is off.
    char m_prompt[kPromptSize] = {};
    // Reply format with the user-text escapes and the %U %C %A %P %E placeholders.
    char m_reply[kReplySize] = {};
    // Non-zero: the scan ends after this entry matched.
    std::uint32_t m_stop = 0;

    void ToBytes(std::uint8_t* out) const;
    void FromBytes(const std::uint8_t* in);
};

struct LoginPromptTable {
    static constexpr int kMaxEntries = 9;
    static constexpr std::size_t kByteSize = 444;
    static constexpr std::size_t kOffEntries = 0;
    static constexpr std::size_t kOffOwner = 396;
    static constexpr std::size_t kOffUserSent = 400;
    static constexpr std::size_t kOffReserved = 404;
    static constexpr std::size_t kReservedSize = 36;
    static constexpr std::size_t kOffCount = 440;

    // Modes of LoadDefaults: 0 plain telnet host, 1..5 the BBS kinds; any other leaves it empty.
    static constexpr int kModeTelnet = 0;
    // Answers a log-in gives on one connection before it ends by itself. A log-in takes a
    // handful (name, password, a question or two, the pages a site shows before its menu); a
    // table that has not reached its end after this many never will (its end prompt is not
    // what the site shows), and would go on answering the site's pages all session long.
    static constexpr int kMaxLoginAnswers = 12;

    LoginPromptEntry m_entries[kMaxEntries];
    // The record holding this table; the matcher reads user, password, host and port through
    // it. Memory only: the stored 4-byte slot is written as zero and ignored when read.
    SiteRecord* m_owner = nullptr;
    // The user-name reply was sent on this connection (only the lowest byte is meaningful).
    std::uint32_t m_userSent = 0;
    // Not interpreted; carried along so that a record survives a load/save unchanged.
    std::uint8_t m_reserved[kReservedSize] = {};
    // Entries in use. A stored value may be anything; use EntryCount() when iterating.
    std::int32_t m_count = 0;
    // Memory only: the entry answered last, until the host shows it has reacted to the
    // answer (-1: no answer waits).
    int m_answeredEntry = -1;
    // Memory only: the last chunk ended inside the host's own drawing of its log-in form with
    // the account's name filled in (no screen clear after it), so a password prompt that comes
    // next is part of that drawing, not a question.
    bool m_filledFormOpen = false;
    // Memory only: the password went last, after the name (a name typed again, after an
    // error, starts a new round).
    bool m_passwordSent = false;
    // Memory only: answers of the log-in (entries without "!") on this connection.
    int m_loginAnswers = 0;

    // m_count bounded to 0..9, the number of entries any reader may use.
    int EntryCount() const;

    // Count 0.
    void Clear();
    // Deletes entry `index` and moves the later ones up; nothing when index >= count.
    void Remove(int index);
    // Prompt and reply are cut to 19 bytes. An entry with the same prompt (ASCII case ignored)
    // is overwritten, otherwise a new one appended. 1, or 0 when the table is full.
    int AddOrReplace(std::string_view prompt, std::string_view reply, bool stop);
    // Count 0, then the built-in set of the mode added in order.
    void LoadDefaults(int mode);

    // Scans received text as it is displayed and sends the replies of matching entries through
    // the connection; the owner's BBS table sends them through the site's input conversion.
    // The buffer must have room for one byte after length (a terminator is written there).
    // A prompt the host draws again before it has reacted to the answer is not answered again.
    // (Implemented with the matcher in LoginMatch.cpp.)
    void MatchAndReply(char* received, int length, LoginReplyChannel* connection, bool allowAll);
    // A received chunk as it came from the host: the owner's BBS table sees it after the site's
    // display conversion, as the screen shows it, and tells the connection first whether one
    // of its password prompts (an entry that types %C) is asked; other tables (the telnet
    // proxy's) see it as it is.
    void MatchReceived(const char* received, int length, LoginReplyChannel* connection,
                       bool allowAll);
    // The matcher of both over the text as it lies.
    void MatchText(std::string_view text, LoginReplyChannel* connection, bool allowAll);
    // A new connection: the user name was not sent, no answer waits and none was given.
    void ForgetAnswers();

    // Stored image of exactly kByteSize bytes; the owner slot is written as zero.
    void ToBytes(std::uint8_t* out) const;
    // Reads kByteSize bytes; the owner stays as it is (the holder re-points it).
    void FromBytes(const std::uint8_t* in);
};

static_assert(LoginPromptEntry::kOffReply ==
              LoginPromptEntry::kOffPrompt + LoginPromptEntry::kPromptSize);
static_assert(LoginPromptEntry::kOffStop ==
              LoginPromptEntry::kOffReply + LoginPromptEntry::kReplySize);
static_assert(LoginPromptEntry::kByteSize == LoginPromptEntry::kOffStop + 4);
static_assert(LoginPromptTable::kOffOwner ==
              LoginPromptTable::kOffEntries +
                  LoginPromptTable::kMaxEntries * LoginPromptEntry::kByteSize);
static_assert(LoginPromptTable::kOffUserSent == LoginPromptTable::kOffOwner + 4);
static_assert(LoginPromptTable::kOffReserved == LoginPromptTable::kOffUserSent + 4);
static_assert(LoginPromptTable::kOffCount ==
              LoginPromptTable::kOffReserved + LoginPromptTable::kReservedSize);
static_assert(LoginPromptTable::kByteSize == LoginPromptTable::kOffCount + 4);
