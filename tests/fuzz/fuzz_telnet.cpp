// The telnet filter on any stream in any chunking: never more data out than in, and the same
// data and commands however the stream was cut.
#include "session/net/TelnetFilter.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Result {
    std::string data;
    std::vector<TelnetCommand> commands;
};

Result Run(const std::vector<std::string>& chunks) {
    CTelnetFilter filter;
    Result r;
    for (const std::string& chunk : chunks) {
        std::string out;
        if (filter.Filter(chunk.data(), chunk.size(), out, r.commands))
            r.data += out;
        else
            r.data += chunk;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::size_t maxChunk = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
    const std::string body = in.ConsumeRemainingBytesAsString();
    const Result whole = Run({body});
    const Result cut = Run(fuzzkit::Chunks(seed, body, maxChunk));
    FUZZ_CHECK(whole.data.size() <= body.size());
    // A command split across chunks reads as the whole one does.
    FUZZ_CHECK(whole.data == cut.data);
    FUZZ_CHECK(whole.commands == cut.commands);
    return 0;
}
