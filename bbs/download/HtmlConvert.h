// Turns rows of a session's screen into HTML that keeps colours, bold text and glyph faces, and
// appends them to one file that is complete after every call: the file always ends with its
// closing tags, and the next append starts exactly where they begin, overwriting them. One
// object serves one file; deleting it changes nothing on disk.
#pragma once

#include "bbs/download/PageOverlap.h"
#include "session/emu/ScreenBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

class CAnsiEmulator;
class IDownloadSession;

// The colours written into the pages: the palette of the session whose converter was created
// last (0x00BBGGRR, red in the low byte).
extern std::uint32_t g_htmlPalette[16];

// Texts from the host put into a page: & < > and the double quote as entities, control bytes
// as blanks.
std::string HtmlEscape(std::string_view text);

// Fragments the list and digest downloaders add to their pages.
namespace HtmlFragments {
std::string IndexTableStart(int number);
std::string IndexRow(int number, std::string_view kindOrAuthor, std::string_view link);
extern const char* const kTableEnd;
std::string DigestLink(std::string_view fileName, std::string_view title);
std::string ListLink(int number, std::string_view title);
extern const char* const kEmptyDirText;
extern const char* const kListParagraphOpen;
extern const char* const kListParagraphClose;
// A navigation paragraph: each link given (non-empty target) in the order of the parameters.
std::string NavBar(std::string_view start, std::string_view index, std::string_view up,
                   std::string_view previous, std::string_view next);
}  // namespace HtmlFragments

class CHTMLConvert {
public:
    static constexpr int kPathSize = 300;
    static constexpr int kTextSize = 100;
    static constexpr std::string_view kClosingTags = "</span></BODY>\r\n</HTML>";

    explicit CHTMLConvert(IDownloadSession* session);
    virtual ~CHTMLConvert() = default;
    CHTMLConvert(const CHTMLConvert&) = delete;
    CHTMLConvert& operator=(const CHTMLConvert&) = delete;

    // With the temporary flag the file is "temp/temp.htm" inside the folder, else the path.
    bool Begin(std::string_view pathOrFolder, std::string_view host, std::string_view siteName,
               std::string_view title, bool temporary);
    // Nothing, or a page of ours, is at path: what a resume may begin anew (a record names any
    // path it likes).
    static bool MayRewrite(const std::string& path);
    // Takes over a page written before, for a resume. Fails when the file cannot be opened for
    // update or the recorded offset lies beyond its end; otherwise the file is cut right after
    // the closing tags at the offset, so that anything written after them is gone.
    bool Reopen(std::string_view path, std::uint32_t endOffset, IDownloadSession* session);
    // The article page on screen: rows 0..h-3, or with the continuation flag (the article's
    // last page) rows h-2 and those above it down to the first that does not repeat the page
    // appended before. False when the rows could not be written.
    bool AppendScreen(bool continuation);
    // The row above the pager line of the page appended last, for the classic pager that left
    // that page for another (the article ended there). False when it could not be written.
    bool AppendHeldRow();
    const CCopiedPageRows& PageRows() const { return m_pageRows; }
    // Rows first..last, both included; last -1 means the first row alone.
    bool AppendRows(int first, int last);
    bool AppendText(std::string_view html);
    // Takes back everything appended after the offset (an earlier end offset): the file ends
    // with its closing tags there. It only shrinks the file, so it works on a full disk too.
    bool CutBack(std::uint32_t endOffset);
    // Removes the file, for a page that could not be written whole; only a file this object
    // began (a page taken over for a resume, or a file it could not open, stays).
    void Remove();
    // Why the last call that failed did (an errno value), 0 while none has.
    int WriteError() const { return m_writeError; }
    std::uint32_t GetEndOffset() const { return m_endOffset; }
    const char* GetTitle() const { return m_title; }
    const char* GetPath() const { return m_path; }
    // Rows first up to, not including, last (-1: h-2) as HTML; returns the length appended.
    int RowsToHtml(std::string& out, int first, int last);

    char m_path[kPathSize] = {};
    CAnsiEmulator* m_emu = nullptr;
    IDownloadSession* m_view = nullptr;
    ScreenCell m_attr = ScreenCell::Blank();
    std::int32_t m_isTemp = 0;
    char m_siteName[kTextSize] = {};
    char m_title[kTextSize] = {};
    std::uint32_t m_endOffset = 0;
    char m_host[kTextSize] = {};
    int m_writeError = 0;
    bool m_begun = false;  // the file is one this object created

private:
    // The rows the last page appended (rows 0..h-3), and its row above the pager line as HTML.
    CCopiedPageRows m_pageRows;
    std::string m_heldRow;

    ScreenCell DefaultLook() const;
    std::string Header() const;
    bool Write(std::string_view html);
    std::string FontTag(const ScreenCell& cell) const;
    std::string SpanTag(const ScreenCell& cell) const;
};
