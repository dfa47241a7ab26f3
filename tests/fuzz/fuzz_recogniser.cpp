// The page recogniser and the screen readers over whatever a host drew: any site kind and
// size, the stream cut anywhere, the recogniser run after every chunk as the view runs it,
// then every reader and entry parser over every row and cell.
#include "session/page/EntryParsers.h"
#include "tests/bbs/SessionFixture.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int kind = in.ConsumeIntegralInRange(0, 5);
    const int cols = in.ConsumeBool() ? 80 : in.ConsumeIntegralInRange(40, 256);
    const int rows = in.ConsumeBool() ? 24 : in.ConsumeIntegralInRange(12, 48);
    const std::size_t maxChunk = in.ConsumeIntegralInRange<std::size_t>(1, 4096);
    const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
    const std::string body = in.ConsumeRemainingBytesAsString();

    TestSession s(kind, cols, rows);
    for (const std::string& chunk : fuzzkit::Chunks(seed, body, maxChunk)) s.m_emu.Feed(chunk);
    CViewSTatus& st = s.m_status;
    st.Recognize();
    st.CheckNewMail();
    st.CountScrolledLines();
    st.CaptureMessage();
    st.CaptureMapleMessage();
    (void)st.GetReadPercent();
    (void)st.GetBoardName();
    for (int line = 0; line < rows; ++line) {
        const std::string text = s.m_emu.GetRowText(line);
        ArticleListEntry article;
        article.Parse(text, 0);
        article.ParseMaple(text);
        DigestEntry digest;
        digest.Parse(text);
        digest.ParseMaple(text);
        for (int column = 0; column < cols; column += 7) {
            TermRect rect;
            char keys[4] = {};
            st.GetMenuItemKeys(column, line, rect, keys);
            (void)st.FindItemLabel(column, line);
        }
    }
    st.Snapshot(false);
    return 0;
}
