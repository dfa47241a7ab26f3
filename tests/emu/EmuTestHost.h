// A session view stand-in that records what the emulator asks of it.
#pragma once

#include "session/emu/AnsiEmulator.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class RecordingHost : public ITerminalHost, public IEmulatorObserver {
public:
    bool online = true;
    int replayMode = 0;
    bool paused = false;
    int pageState = 0;
    std::map<std::uint32_t, int> timers;
    int beeps = 0;
    std::string sent;
    std::vector<std::pair<int, int>> repaints;
    std::string status;
    int chunksDone = 0;
    int erased = 0;
    std::vector<ScreenDamage> damages;  // each pass's report as it came, before the step below
    // The host's own step after a pass (the view recognises, marks, widens the damage).
    std::function<void(ScreenDamage&)> afterPass;

    bool IsOnline() const override { return online; }
    int ReplayMode() const override { return replayMode; }
    bool IsPaused() const override { return paused; }
    void SetPaused(bool p) override { paused = p; }
    void SetTimer(std::uint32_t id, int ms) override { timers[id] = ms; }
    void Beep() override { ++beeps; }
    int Send(const char* bytes, int length) override {
        sent.append(bytes, std::size_t(length));
        return length;
    }
    void RepaintRows(int from, int to) override { repaints.emplace_back(from, to); }
    void SetStatusText(int, const std::string& text) override { status = text; }
    void OnChunkDone(bool) override { ++chunksDone; }
    void OnScreenErased() override { ++erased; }
    void OnRowsChanged(ScreenDamage& damage) override {
        damages.push_back(damage);
        if (afterPass) afterPass(damage);
    }

    // Fires a timer the way the view does: stop it, then hand it to the emulator.
    bool Fire(CAnsiEmulator& emu, std::uint32_t id) {
        if (!timers.erase(id)) return false;
        if (id == ID_TIMER_RESUME)
            emu.OnResumeTimer();
        else if (id == ID_TIMER_ZMODEM)
            emu.OnZmodemTimer();
        return true;
    }
};

// An emulator with a recording host, reset to the given screen.
struct EmuRig {
    RecordingHost host;
    CScreenOverlay overlay;  // what a session writes over the screen, as a session owns one
    CAnsiEmulator emu{&host, &host};

    explicit EmuRig(int siteType = 1, int width = 80, int height = 24) {
        emu.SetOverlay(&overlay);
        emu.SetPageStateSource([this] { return host.pageState; });
        EmulatorSettings s;
        s.siteType = siteType;
        s.termWidth = width;
        s.termHeight = height;
        emu.SetSettings(s);
        emu.Reset();
    }
    void Feed(std::string_view bytes) { emu.Feed(bytes); }
    std::string Row(int row) const {
        std::string text = emu.GetRowText(row);
        const std::size_t end = text.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : text.substr(0, end + 1);
    }
    const ScreenCell& Cell(int col, int row) const { return emu.RowCells(row)[col]; }
};
