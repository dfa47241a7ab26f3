#include "bbs/download/HtmlConvert.h"

#include "bbs/download/DownloadSession.h"
#include "session/page/EntryParsers.h"
#include "session/page/ViewStatus.h"
#include "session/emu/AnsiEmulator.h"
#include "session/view/AnsiCopy.h"

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/Charset.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

// A grey-on-black terminal palette until the first converter copies its session's.
std::uint32_t g_htmlPalette[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
    0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

namespace {

// False with errno set when the bytes could not all be written.
bool WriteAt(int fd, std::string_view bytes, std::uint32_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// A page as Begin and the appends leave it: its head, and its closing tags at its end.
constexpr std::string_view kPageStart = "<HTML><HEAD><title>";
constexpr std::string_view kBodyTag = "<BODY link=";
// Pages are an article or a list of links: anything larger is not one of ours.
constexpr std::size_t kMaxPageBytes = 256u << 20;

// The file is a page of ours, and a cut at offset keeps its head and falls between tags.
bool IsPageCut(const std::string& path, std::uint32_t offset) {
    std::string bytes;
    ReadRegularFile(path, bytes, kMaxPageBytes);
    const std::size_t body = bytes.find(kBodyTag);
    const std::size_t bodyEnd = body == std::string::npos ? body : bytes.find('>', body);
    if (!bytes.starts_with(kPageStart) || !bytes.ends_with(CHTMLConvert::kClosingTags) ||
        bodyEnd == std::string::npos || offset <= bodyEnd || offset > bytes.size())
        return false;
    const std::string_view before(bytes.data(), offset);
    const std::size_t open = before.rfind('<');
    return open == std::string_view::npos || before.find('>', open) != std::string_view::npos;
}

std::string Hex(std::uint32_t colorRef) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", unsigned(colorRef & 0xFF),
                  unsigned((colorRef >> 8) & 0xFF), unsigned((colorRef >> 16) & 0xFF));
    return buf;
}

// The pages are text with CR LF line ends; the fragments are written with "\n".
std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// A control byte is never part of a GBK pair (lead and trail bytes lie above 0x3F), and no page
// holds one: it stands as a blank.
bool IsControlByte(std::uint8_t c) { return c < 0x20 || c == 0x7F; }

void AppendCellChar(std::string& out, std::uint8_t c) {
    if (IsControlByte(c)) c = ' ';
    switch (c) {
    case ' ': out += "&nbsp;"; break;
    case '"': out += "&quot;"; break;
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += char(c);
    }
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (IsControlByte(std::uint8_t(c))) c = ' ';
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace HtmlFragments {

std::string IndexTableStart(int number) {
    return std::string("<table border=\"0\" width=\"80%\" align=\"center\" bgcolor=\"") +
           (number % 2 == 0 ? "#103010" : "#302010") + "\">\n";
}

std::string IndexRow(int number, std::string_view kindOrAuthor, std::string_view link) {
    return "<tr>\n<td width=\"15%\"><font color=\"#FFFFFF\">" + std::to_string(number) +
           "</font></td>\n<td width=\"30%\"><font color=\"#FFFFFF\">" + HtmlEscape(kindOrAuthor) +
           "</font></td>\n<td width=\"55%\">" + std::string(link) + "</td>\n</tr>\n";
}

const char* const kTableEnd = "</table>\n";

std::string DigestLink(std::string_view fileName, std::string_view title) {
    return "<a href=\"" + HtmlEscape(fileName) + "\"><font color=\"#FFFFFF\">" + HtmlEscape(title) +
           " </font></a>";
}

std::string ListLink(int number, std::string_view title) {
    return "<a href=\"" + std::to_string(number) + ".htm\"><font color=\"#FFFFFF\">" +
           HtmlEscape(title) + "</font></a>";
}

const char* const kEmptyDirText =
    "\n<font align=\"center\" color=\"#FFFFFF\">\xC3\xBB\xD3\xD0\xC4\xDA\xC8\xDD</font>\n";
const char* const kListParagraphOpen = "<p ALIGN=\"center\">\n";
const char* const kListParagraphClose = "</p>";

std::string NavBar(std::string_view start, std::string_view index, std::string_view up,
                   std::string_view previous, std::string_view next) {
    std::string out = "<P ALIGN=\"center\"><font size=\"2\" color=\"#FFFFFF\">\n";
    const auto link = [&out](std::string_view target, const char* label) {
        if (!target.empty())
            out += "<a href=\"" + HtmlEscape(Utf8ToGbk(target)) + "\">" + label +
                   "</a>";  // a GBK page
    };
    link(start, "\xC6\xF0\xCA\xBC\xD2\xB3\xC3\xE6");  // "起始页面"
    link(index, "\xCB\xF7\xD2\xFD\xD2\xB3\xC3\xE6");  // "索引页面"
    link(up, "|\xC9\xCF\xD2\xBB\xB2\xE3");            // "|上一层"
    link(previous, "|\xC9\xCF\xD2\xBB\xC6\xAA");      // "|上一篇"
    link(next, "|\xCF\xC2\xD2\xBB\xC6\xAA");          // "|下一篇"
    return out + "\n</font></P>";
}

}  // namespace HtmlFragments

CHTMLConvert::CHTMLConvert(IDownloadSession* session) : m_view(session) {
    if (!session) return;
    m_emu = &session->Emulator();
    std::memcpy(g_htmlPalette, session->Palette(), sizeof g_htmlPalette);
}

ScreenCell CHTMLConvert::DefaultLook() const {
    ScreenCell cell;
    InitDefaultCell(cell, m_emu && m_emu->Settings().forceHiLight);
    return cell;
}

std::string CHTMLConvert::Header() const {
    std::string h = "<HTML><HEAD>";
    h += "<title>" + HtmlEscape(m_title) + " </title>";
    h += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n";
    h += "<STYLE type=text/css media=screen>\nbody {\n";
    h += "font-family: " + HtmlEscape(m_view ? m_view->FontFace() : std::string()) + ";\n";
    h += "background-color:#" + Hex(g_htmlPalette[0]) + ";\n";
    h += "color: #" + Hex(g_htmlPalette[7]) + ";\n";
    h += "}\n</STYLE>\n</HEAD>\n";
    h += "<BODY link=\"#0099CC\" vlink=\"#00CCCC\" alink=\"#CCFF00\">";
    return ToCrLf(h);
}

bool CHTMLConvert::Begin(std::string_view pathOrFolder, std::string_view host,
                         std::string_view siteName, std::string_view title, bool temporary) {
    if (pathOrFolder.empty()) return false;
    std::string path(pathOrFolder);
    if (temporary) {
        if (path.back() != '/') path += '/';
        path += "temp/";
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        path += "temp.htm";
    }
    if (path.size() >= kPathSize) return false;
    CopyGbkCut(m_path, path, kPathSize - 1);
    m_pageRows.Clear();
    m_heldRow.clear();
    m_isTemp = temporary ? 1 : 0;
    CopyGbkCut(m_host, host, kTextSize - 1);
    CopyGbkCut(m_siteName, siteName, kTextSize - 1);
    CopyGbkCut(m_title, title, kTextSize - 1);
    m_begun = false;
    m_attr = DefaultLook();
    const std::string head = Header();
    // Made beside and renamed over the name: a link planted there (a download folder may be a
    // shared one) is replaced, never written through, and a full disk leaves no half page.
    if (!WriteFileWhole(m_path, head + std::string(kClosingTags))) {
        m_writeError = errno;
        return false;
    }
    m_begun = true;
    m_endOffset = std::uint32_t(head.size());
    return true;
}

void CHTMLConvert::Remove() {
    if (m_begun) ::unlink(m_path);
    m_begun = false;
}

bool CHTMLConvert::CutBack(std::uint32_t endOffset) {
    if (endOffset > m_endOffset) return false;
    m_endOffset = endOffset;
    return Write({});
}

bool CHTMLConvert::MayRewrite(const std::string& path) {
    std::string bytes;
    if (!ReadRegularFile(path, bytes, kMaxPageBytes)) return errno == ENOENT;
    return bytes.starts_with(kPageStart);
}

bool CHTMLConvert::Reopen(std::string_view path, std::uint32_t endOffset,
                          IDownloadSession* session) {
    if (path.empty() || path.size() >= kPathSize) return false;
    const std::string p(path);
    // The cut below rewrites the file: only a page of ours is taken over (a record names any
    // path and offset it likes).
    if (!IsPageCut(p, endOffset)) return false;
    CopyGbkCut(m_path, p, kPathSize - 1);
    m_pageRows.Clear();
    m_heldRow.clear();
    m_view = session;
    m_emu = session ? &session->Emulator() : nullptr;
    m_attr = DefaultLook();
    m_endOffset = endOffset;
    // Whatever lies after the recorded end (a later append that was never recorded) is cut.
    return Write({});
}

bool CHTMLConvert::Write(std::string_view html) {
    // Only the regular file itself: a link put in its place since is not followed.
    const int fd = OpenRegularForWrite(m_path, O_RDWR);
    if (fd < 0) {
        m_writeError = errno;
        return false;
    }
    // The new text and the closing tags go in one write, and only a whole write moves the end:
    // a full disk (or a size limit) leaves the page as it was, complete with its closing tags,
    // never a text without them or a tail of zeros.
    const std::string text = ToCrLf(html);
    const std::string piece = text + std::string(kClosingTags);
    bool ok = WriteAt(fd, piece, m_endOffset);
    int error = ok ? 0 : errno;
    if (ok)
        m_endOffset += std::uint32_t(text.size());
    else
        WriteAt(fd, kClosingTags, m_endOffset);
    if (::ftruncate(fd, off_t(m_endOffset + kClosingTags.size())) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) m_writeError = error;
    return ok;
}

bool CHTMLConvert::AppendText(std::string_view html) { return Write(html); }

// The pager scrolls its last page back so that it ends on the article's last line: its leading
// rows repeat the page before. They are found here, against the rows this page holds, not
// through the recogniser's count, which holds only for the first look at the page: a message
// drawn over the page and taken away again leaves it at 0.
bool CHTMLConvert::AppendScreen(bool continuation) {
    if (!m_view) return true;
    const int h = m_view->TermHeight();
    std::string html;
    if (continuation) {
        RowsToHtml(html, m_pageRows.RepeatedAtTop(*m_emu), h - 1);
        m_pageRows.Clear();
        m_heldRow.clear();
    } else {
        RowsToHtml(html, 0, h - 2);
        m_pageRows.Keep(*m_view);
        m_heldRow.clear();
        RowsToHtml(m_heldRow, h - 2, h - 1);
    }
    return html.empty() || Write(html);
}

bool CHTMLConvert::AppendHeldRow() {
    const std::string html = std::move(m_heldRow);
    m_heldRow.clear();
    m_pageRows.Clear();
    return html.empty() || Write(html);
}

bool CHTMLConvert::AppendRows(int first, int last) {
    std::string html;
    RowsToHtml(html, first, last < 0 ? first + 1 : last + 1);
    return Write(html);
}

std::string CHTMLConvert::FontTag(const ScreenCell& cell) const {
    const ScreenCell def = DefaultLook();
    const bool bold = cell.Flags() & ScreenCell::kBold;
    if (bold == bool(def.Flags() & ScreenCell::kBold) && cell.Font() == def.Font() &&
        cell.Fg() == def.Fg())
        return {};
    int f = cell.Fg();
    if (bold && f < 8)
        f += 8;
    else if (!bold && f > 8)
        f -= 8;
    std::string tag = "<font color=\"#" + Hex(g_htmlPalette[f]) + "\" ";
    switch (cell.Font()) {
    case 1: tag += "face=\"\xCB\xCE\xCC\xE5\""; break;         // "宋体"
    case 2: tag += "face=\"\xBA\xDA\xCC\xE5\""; break;         // "黑体"
    case 3: tag += "face=\"\xBF\xAC\xCC\xE5_GB2312\""; break;  // "楷体_GB2312"
    default: break;
    }
    return tag + ">";
}

std::string CHTMLConvert::SpanTag(const ScreenCell& cell) const {
    int b = cell.Bg();
    if (b == 0) return {};
    const bool bright = cell.Flags() & ScreenCell::kBrightBg;
    if (bright && b < 8)
        b += 8;
    else if (!bright && b > 8)
        b -= 8;
    return "<span style=\"background-color: #" + Hex(g_htmlPalette[b]) + "\">";
}

int CHTMLConvert::RowsToHtml(std::string& out, int first, int last) {
    if (!m_emu || !m_view) return 0;
    const int h = m_view->TermHeight();
    if (last == -1) last = h - 2;
    if (first < 0 || first > h - 1 || last < 0 || last > h - 1 || first > last) return 0;
    const std::size_t start = out.size();
    const AnsiCopyOptions copy = m_view->CopyOptions();
    const int w = copy.WrapWidth(m_view->TermWidth());
    const ScreenCell def = DefaultLook();
    for (int r = first; r < last; ++r) {
        const ScreenRowView cells = m_emu->RowCells(r);
        int k = CScreenLine::kCells - 1;
        while (k > 0 && cells[k].Char() == ' ' && cells[k].Bg() == 0) --k;
        m_attr = def;
        bool spanOpen = false;
        bool fontOpen = false;
        for (int i = 0; i <= k; ++i) {
            const ScreenCell& cell = cells[i];
            bool fontClosed = false;
            if (cell.Bg() != m_attr.Bg()) {
                // A font tag open inside the span closes first, so that the tags nest; it is
                // opened again inside the next span.
                if (fontOpen) out += "</font>";
                fontClosed = fontOpen;
                fontOpen = false;
                if (spanOpen) out += "</span>";
                const std::string span = SpanTag(cell);
                out += span;
                spanOpen = !span.empty();
                m_attr.SetBg(cell.Bg());
            }
            const bool boldDiffers =
                (cell.Flags() & ScreenCell::kBold) != (m_attr.Flags() & ScreenCell::kBold);
            if (fontClosed || boldDiffers || cell.Font() != m_attr.Font() ||
                cell.Fg() != m_attr.Fg()) {
                if (fontOpen) out += "</font>";
                const std::string font = FontTag(cell);
                out += font;
                fontOpen = !font.empty();
                m_attr = cell;
            }
            AppendCellChar(out, cell.Char());
        }
        if (fontOpen) out += "</font>";
        if (spanOpen) out += "</span>";
        if (!(copy.noReturn && k >= w - 1)) out += "<br>\n";
    }
    return int(out.size() - start);
}
