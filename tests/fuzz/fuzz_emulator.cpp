// The emulator fed hostile host streams: every site kind and display conversion, cut into
// chunks of any size, then read back through the screen readers.
#include "session/emu/AnsiEmulator.h"
#include "session/view/AnsiCopy.h"
#include "tests/emu/EmuTestHost.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    EmulatorSettings s;
    s.siteType = in.ConsumeIntegralInRange(0, 5);
    s.displayConversion = in.ConsumeIntegralInRange(0, 4);
    s.termWidth = in.ConsumeBool() ? 80 : in.ConsumeIntegralInRange(40, 256);
    s.termHeight = in.ConsumeBool() ? 24 : in.ConsumeIntegralInRange(12, 48);
    s.maxHistLine = in.ConsumeIntegralInRange(0, 3) * 100;
    s.sshBbs = in.ConsumeBool();
    s.forceHiLight = in.ConsumeBool();
    s.showIpAuto = in.ConsumeBool();
    AnsiCopyOptions copy;
    copy.wrapLen = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(1, 300);
    const std::size_t maxChunk =
        in.ConsumeBool() ? 4096 : in.ConsumeIntegralInRange<std::size_t>(1, 16);
    const bool ownCopy = in.ConsumeBool();

    RecordingHost host;
    CScreenOverlay overlay;
    CAnsiEmulator emu(&host, &host);
    emu.SetOverlay(&overlay);
    if (s.showIpAuto) {
        // Marks as the view makes them: the row's own text kept, then written over.
        host.afterPass = [&emu, &overlay](ScreenDamage& damage) {
            overlay.KeepIpRow(emu, damage.from);
            overlay.SetRowText(emu, "[ip location]", damage.from);
        };
    }
    emu.SetSettings(s);
    emu.Reset();
    const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
    const std::string body = in.ConsumeRemainingBytesAsString();
    // Kept until the end: a chunk fed without a copy stays the emulator's until it is done.
    const std::vector<std::string> chunks = fuzzkit::Chunks(seed, body, maxChunk);
    for (const std::string& chunk : chunks) {
        emu.Feed(chunk.data(), int(chunk.size()), ownCopy);
        // The view's timers fire between chunks: a pause ends, a ZMODEM wait gives up.
        host.paused = false;
        host.Fire(emu, ID_TIMER_RESUME);
        host.Fire(emu, ID_TIMER_ZMODEM);
    }
    emu.ProcessData();

    const int w = s.termWidth, h = s.termHeight;
    for (int row = 0; row < h; ++row) (void)emu.GetRowText(row);
    (void)AnsiCopyText(emu, TermRect{0, 0, w, h - 1}, false, false, copy);
    (void)AnsiCopyText(emu, TermRect{w / 3, h / 4, w - 1, h / 2}, true, true, copy);
    emu.NormalizeBlankCells();
    return 0;
}
