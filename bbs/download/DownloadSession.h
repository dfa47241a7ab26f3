// What the downloaders and the send-and-wait engine need of one session: its emulator and
// recogniser, the page state as automation sees it, the bytes it sends and the flags its receive
// path clears. The terminal view implements it (ViewDownloadSession.h); the step logic of every
// download works on this interface alone, so it runs without a window.
#pragma once

#include "session/view/AnsiCopy.h"

#include <cstdint>
#include <string>
#include <string_view>

class CAnsiEmulator;
class CViewSTatus;

class IDownloadSession {
public:
    virtual ~IDownloadSession() = default;

    virtual CAnsiEmulator& Emulator() = 0;
    virtual CViewSTatus& Status() = 0;
    // The page state automation keys on: PageNone while replaying or offline.
    virtual int EffectiveState() const = 0;
    // Connected and not replaying.
    virtual bool IsLive() const = 0;
    virtual int Send(const char* bytes, int length) = 0;
    // Keys and text of the program's own as the session sends them: line ends made its Enter
    // key, the whole through its input conversion (what a key press would send).
    virtual std::string ProgramText(std::string_view keys) const = 0;
    // Set before keys are sent; the session clears both when it handles the next chunk.
    virtual std::uint8_t& AwaitingData() = 0;
    virtual std::uint8_t& ReplyPending() = 0;
    virtual std::int64_t BytesReceived() const = 0;
    // Every chunk received so far is parsed: none waits for the emulator.
    virtual bool ReceiveIdle() const = 0;
    // How many parse passes have drawn on the bottom row, where many pages draw their last
    // element (a pager line, a list's footer).
    virtual std::uint32_t BottomRowPasses() const = 0;
    virtual int TermWidth() const = 0;
    virtual int TermHeight() const = 0;
    virtual int SiteKind() const = 0;
    virtual std::string HostName() const = 0;
    virtual std::string SiteName() const = 0;
    virtual std::string FontFace() const = 0;
    virtual const std::uint32_t* Palette() const = 0;  // 16 entries, 0x00BBGGRR
    // How the session's colour copy ends its rows and starts its sequences; the HTML pages
    // join rows as it does.
    virtual AnsiCopyOptions CopyOptions() const = 0;
    virtual void SetDownloadRunning(bool on) = 0;
    // Whether the session answers an instant message by itself (the automatic reply in force,
    // or the reply dialog), and the keys that dismiss one left unanswered (sent as the
    // program's keys: line ends become the site's Enter).
    virtual bool AnswersMessages() const = 0;
    virtual std::string MessageDeclineKeys() const = 0;

    int Send(const std::string& bytes) { return Send(bytes.data(), int(bytes.size())); }
    // What every engine sends its keys with.
    int SendKeys(std::string_view keys) { return Send(ProgramText(keys)); }
    // A reply that will never come (the connection went): the flags a download set are dropped.
    void ForgetPendingReply() {
        AwaitingData() = 0;
        ReplyPending() = 0;
    }
};
