// Pages of a download from any host stream: the screen the host drew, its title and its list
// texts go through the HTML converter into a page on disk. Whatever the bytes, the page ends with
// its closing tags, every tag in it is one the converter writes (no text of the host becomes
// markup), and it holds no control byte but its line ends.
#include "bbs/download/HtmlConvert.h"
#include "tests/downloads/FakeDownloadSession.h"
#include "tests/fuzz/FuzzKit.h"
#include "tests/lib/WholeFile.h"

#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kTags[] = {
    "<HTML>",
    "</HTML>",
    "<HEAD>",
    "</HEAD>",
    "<title>",
    "</title>",
    "<meta http-equiv=",
    "<STYLE type=",
    "</STYLE>",
    "<BODY link=",
    "</BODY>",
    "<font ",
    "</font>",
    "<span style=",
    "</span>",
    "<br>",
    "<a href=",
    "</a>",
    "<table border=",
    "</table>",
    "<tr>",
    "</tr>",
    "<td width=",
    "</td>",
    "<p ALIGN=",
    "</p>",
    "<P ALIGN=",
    "</P>",
};

bool OnlyOurTags(std::string_view page) {
    for (std::size_t at = page.find('<'); at != std::string_view::npos;
         at = page.find('<', at + 1)) {
        bool known = false;
        for (std::string_view tag : kTags) known = known || page.substr(at, tag.size()) == tag;
        if (!known) return false;
    }
    return true;
}

bool NoControlBytes(std::string_view page) {
    for (char c : page)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') || c == 0x7F)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string title = in.ConsumeRandomLengthString(160);
    const std::string author = in.ConsumeRandomLengthString(40);
    const int number = in.ConsumeIntegral<int>();
    const bool continuation = in.ConsumeBool();
    FakeSession session;
    session.m_emu.Feed(in.ConsumeRemainingBytesAsString());
    session.m_emu.ProcessData();

    const std::string path = fuzzkit::ScratchDir() + "/page.htm";
    CHTMLConvert page(&session);
    FUZZ_CHECK(page.Begin(path, "host", "site",
                          title.empty() ? session.m_emu.GetArticleTitle() : title, false));
    page.AppendScreen(continuation);
    page.AppendRows(0, session.TermHeight() - 2);
    page.AppendText(HtmlFragments::IndexTableStart(number));
    page.AppendText(
        HtmlFragments::IndexRow(number, author, HtmlFragments::ListLink(number, title)));
    page.AppendText(HtmlFragments::DigestLink(author + ".htm", title));
    page.AppendText(HtmlFragments::NavBar("index.htm", author, title, "", author));

    const std::string html = ReadWholeFile(path);
    FUZZ_CHECK(html.ends_with(CHTMLConvert::kClosingTags));
    FUZZ_CHECK(html.size() == page.GetEndOffset() + CHTMLConvert::kClosingTags.size());
    FUZZ_CHECK(OnlyOurTags(html));
    FUZZ_CHECK(NoControlBytes(html));
    return 0;
}
