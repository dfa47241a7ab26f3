// A download session without a window: a real emulator and recogniser fed with host bytes,
// the state automation keys on set by the test, and what the downloaders send kept.
#pragma once

#include "bbs/download/DownloadSession.h"
#include "session/page/ViewStatus.h"
#include "session/emu/AnsiEmulator.h"

#include <cstdint>
#include <string>

class FakeSession : public IDownloadSession, public IPageStateHost {
public:
    FakeSession() {
        m_emu.SetOverlay(&m_overlay);
        m_status.Attach(&m_emu, this);
        m_emu.Reset();
    }
    CAnsiEmulator& Emulator() override { return m_emu; }
    CViewSTatus& Status() override { return m_status; }
    int EffectiveState() const override { return m_live ? m_state : PageNone; }
    bool IsLive() const override { return m_live; }
    int Send(const char* bytes, int length) override {
        m_sent.append(bytes, std::size_t(length));
        return length;
    }
    // An LF Enter and no conversion: the keys as the engines write them.
    std::string ProgramText(std::string_view keys) const override { return std::string(keys); }
    std::uint8_t& AwaitingData() override { return m_awaiting; }
    std::uint8_t& ReplyPending() override { return m_pending; }
    std::int64_t BytesReceived() const override { return 0; }
    bool ReceiveIdle() const override { return true; }
    // Every look finds the bottom row drawn anew: the screens a test feeds come whole.
    std::uint32_t BottomRowPasses() const override { return ++m_bottomPasses; }
    int TermWidth() const override { return 80; }
    int TermHeight() const override { return 24; }
    int SiteKind() const override { return m_siteKind; }
    std::string HostName() const override { return "127.0.0.1"; }
    std::string SiteName() const override { return "site"; }
    std::string FontFace() const override { return "Mono"; }
    const std::uint32_t* Palette() const override { return m_palette; }
    AnsiCopyOptions CopyOptions() const override { return m_copyOptions; }
    void SetDownloadRunning(bool) override {}
    bool AnswersMessages() const override { return true; }
    std::string MessageDeclineKeys() const override { return "\r"; }

    CScreenOverlay m_overlay;  // the recogniser's read mark, as in a session
    CAnsiEmulator m_emu;
    CViewSTatus m_status;
    int m_state = PageList;
    int m_siteKind = 1;
    bool m_live = true;
    std::string m_sent;
    std::uint8_t m_awaiting = 0, m_pending = 0;
    mutable std::uint32_t m_bottomPasses = 0;
    AnsiCopyOptions m_copyOptions;
    std::uint32_t m_palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAAAA00, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
};
