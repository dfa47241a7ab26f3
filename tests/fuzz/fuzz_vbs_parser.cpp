// The VBScript parser on any text: it builds a program, or refuses the text with a compile
// error whose position lies inside the text; never a crash, a hang or unbounded recursion.
#include "script/vbs/VbsParser.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const vbs::Program program = vbs::ParseProgram(text);
        FUZZ_CHECK(program.source != nullptr);
        for (const auto& procedure : program.procedures)
            FUZZ_CHECK(procedure->source == program.source);
    } catch (const vbs::CompileError& error) {
        FUZZ_CHECK(error.pos.Known());
        FUZZ_CHECK(error.code >= 1000 || error.code == 28);
        FUZZ_CHECK(!error.description.isEmpty());
        FUZZ_CHECK(error.pos.line <= text.count(u'\n') + text.count(u'\r'));
    }
    return 0;
}
