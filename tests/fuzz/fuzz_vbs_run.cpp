// The VBScript engine running any text: whatever the script computes, the run ends (a stop
// after a few breaths bounds loops), errors carry a position, and nothing crashes or trips the
// sanitizers. Memory is held to a small budget so the fuzzer's own limit is never reached.
#include "script/vbs/VbsValue.h"
#include "tests/fuzz/FuzzKit.h"
#include "tests/vbs/RecordingSite.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vbs::SetMemoryBudget(256 * 1024 * 1024);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    site.onBreathe = [&] {
        if (site.breaths >= 20) engine->SetScriptState(IVbsEngine::State::Disconnected);
    };
    const bool compiled = engine->ParseScriptText(text);
    FUZZ_CHECK(!engine->IsRunning());
    FUZZ_CHECK(site.errors.size() <= 1);
    FUZZ_CHECK(compiled || site.errors.size() == 1);
    for (const VbsErrorInfo& e : site.errors) {
        FUZZ_CHECK(e.line >= 0 && e.charPos >= 1);
        FUZZ_CHECK(!e.description.isEmpty());
    }
    return 0;
}
