/*
 * Converts text between GBK, Big5, UTF-8 and UTF-16LE, maps Chinese characters between simplified
 * and traditional, and decodes HZ text. Conversions run through UTF-32: Decode reads bytes to code
 * points and Encode writes them out, with a ? for what cannot be converted, so bad input does not
 * stop them. The iconv descriptors belong to one thread each, while the OpenCC converters are
 * shared and used under a lock. The simplified and traditional mapping works in place on GBK text,
 * so Big5 is turned into GBK before it, or made from GBK after it.
 */
#include "session/Charset.h"

#include <iconv.h>

#include <QList>
#include <QString>

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#ifdef VEXAL_HAVE_OPENCC
#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
#endif

namespace {

enum class Enc { Gbk, Big5, Utf8, Utf16Le, Count };

const char* IconvName(Enc e)
{
    switch (e) {
    case Enc::Gbk: return "CP936";
    case Enc::Big5: return "CP950";
    case Enc::Utf8: return "UTF-8";
    case Enc::Utf16Le: return "UTF-16LE";
    default: return "UTF-32LE";
    }
}

// Older or trimmed iconv installations lack the Windows variants; the plain code pages differ
// from them only in a few rarely used codes.
const char* FallbackName(Enc e)
{
    switch (e) {
    case Enc::Gbk: return "GBK";
    case Enc::Big5: return "BIG5";
    default: return IconvName(e);
    }
}

// iconv descriptors are not shareable between threads; each thread opens its own on first use.
class IconvSet {
public:
    ~IconvSet()
    {
        for (auto& row : m_cd)
            for (iconv_t cd : row)
                if (cd != iconv_t(-1))
                    iconv_close(cd);
    }
    // Descriptor to (toUtf32 true) or from UTF-32LE.
    iconv_t Get(Enc e, bool toUtf32)
    {
        iconv_t& cd = m_cd[int(e)][toUtf32 ? 1 : 0];
        // A failed open leaves the slot at -1, so the next call tries both names again.
        if (cd == iconv_t(-1)) {
            cd = toUtf32 ? iconv_open("UTF-32LE", IconvName(e)) : iconv_open(IconvName(e), "UTF-32LE");
            if (cd == iconv_t(-1))
                cd = toUtf32 ? iconv_open("UTF-32LE", FallbackName(e))
                             : iconv_open(FallbackName(e), "UTF-32LE");
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

private:
    iconv_t m_cd[int(Enc::Count)][2] = {{iconv_t(-1), iconv_t(-1)}, {iconv_t(-1), iconv_t(-1)},
                                        {iconv_t(-1), iconv_t(-1)}, {iconv_t(-1), iconv_t(-1)}};
};

IconvSet& Iconvs()
{
    thread_local IconvSet set;
    return set;
}

char32_t ReadU32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // Puts the bytes together by hand, so the result does not depend on the host's byte order or
    // on alignment.
    return char32_t(b[0]) | char32_t(b[1]) << 8 | char32_t(b[2]) << 16 | char32_t(b[3]) << 24;
}

// Bytes of one encoding to code points; an unreadable unit becomes "?" and reading goes on
// after it (one byte, or one 16-bit unit for UTF-16).
std::u32string Decode(Enc e, std::string_view in)
{
    std::u32string out;
    if (in.empty())
        return out;
    iconv_t cd = Iconvs().Get(e, true);
    if (cd == iconv_t(-1)) {
        // With no converter only ASCII gets through; a GBK character whose two bytes are both
        // above 0x7F turns into two ?.
        for (char c : in)
            out.push_back(static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : U'?');
        return out;
    }
    const std::size_t unit = e == Enc::Utf16Le ? 2 : 1;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        std::size_t dstLeft = buf.size();
        // iconv moves src and dst forward as far as it gets, so what it wrote is taken over before
        // the error is looked at. E2BIG only means the buffer is full, and the loop goes on with
        // the rest.
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        for (const char* p = buf.data(); p + 4 <= dst; p += 4)
            out.push_back(ReadU32(p));
        if (r == std::size_t(-1) && errno != E2BIG) {
            out.push_back(U'?');
            // The min covers a lone last byte of UTF-16. A GBK lead byte cut off at the end also
            // comes here: bytes 41 81 give A and ?.
            std::size_t skip = std::min(unit, srcLeft);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// Code points to bytes of one encoding; a code point the encoding lacks becomes "?".
std::string Encode(Enc e, std::u32string_view in)
{
    std::string out;
    if (in.empty())
        return out;
    iconv_t cd = Iconvs().Get(e, false);
    std::string src;
    src.reserve(in.size() * 4);
    // Written out low byte first, because the descriptor reads UTF-32LE.
    for (char32_t c : in)
        for (int i = 0; i < 4; ++i)
            src.push_back(static_cast<char>((std::uint32_t(c) >> (8 * i)) & 0xFF));
    if (cd == iconv_t(-1)) {
        for (char32_t c : in)
            out.push_back(c < 0x80 ? char(c) : '?');
        return out;
    }
    std::vector<char> buf(in.size() * 4 + 16);
    char* sp = src.data();
    std::size_t srcLeft = src.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        std::size_t dstLeft = buf.size();
        std::size_t r = iconv(cd, &sp, &srcLeft, &dst, &dstLeft);
        out.append(buf.data(), std::size_t(dst - buf.data()));
        if (r == std::size_t(-1) && errno != E2BIG) {
            out.push_back('?');
            // One code point is four bytes, so this drops just the one that failed.
            std::size_t skip = std::min<std::size_t>(4, srcLeft);
            sp += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::string Recode(Enc from, Enc to, std::string_view in)
{
    return Encode(to, Decode(from, in));
}

// ---- simplified / traditional ----

#ifdef VEXAL_HAVE_OPENCC
#ifndef VEXAL_OPENCC_DATADIR
#define VEXAL_OPENCC_DATADIR "/usr/share/opencc"
#endif

// Character tables only: the platform mapping this stands in for works character by
// character, so phrase tables (which may change the length of a text) are left out.
std::string CharacterConfig(const char* dict)
{
    return std::string(R"({"name":"chars","segmentation":{"type":"mmseg","dict":{"type":"ocd2","file":")") +
           dict + R"("}},"conversion_chain":[{"dict":{"type":"ocd2","file":")" + dict + R"("}}]})";
}

struct ChineseMapper {
    std::mutex lock;
    opencc::ConverterPtr toTraditional;
    opencc::ConverterPtr toSimplified;
    bool tried = false;

    // Loads the tables at most once; a failure is remembered and not retried. The caller has to
    // hold lock, since the flag and the pointers are shared.
    bool Open()
    {
        if (tried)
            return toTraditional && toSimplified;
        tried = true;
        try {
            opencc::Config config;
            toTraditional = config.NewFromString(CharacterConfig("STCharacters.ocd2"), VEXAL_OPENCC_DATADIR);
            toSimplified = config.NewFromString(CharacterConfig("TSCharacters.ocd2"), VEXAL_OPENCC_DATADIR);
        } catch (...) {
            // Either both directions work or neither: one table failing drops the other as well.
            toTraditional.reset();
            toSimplified.reset();
        }
        return toTraditional && toSimplified;
    }
};

ChineseMapper& Mapper()
{
    static ChineseMapper mapper;
    return mapper;
}

// Returns the text unchanged when the tables are missing or the conversion throws, so callers need
// no error path.
std::string MapUtf8(bool traditional, const std::string& utf8)
{
    ChineseMapper& m = Mapper();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!m.Open())
        return utf8;
    try {
        return (traditional ? m.toTraditional : m.toSimplified)->Convert(utf8);
    } catch (...) {
        return utf8;
    }
}
#else
std::string MapUtf8(bool, const std::string& utf8)
{
    return utf8;
}
#endif

std::string CodePointToUtf8(char32_t c)
{
    return Encode(Enc::Utf8, std::u32string_view(&c, 1));
}

// One character of GBK text: a lead byte 0x81..0xFE with the byte after it, else one byte.
std::size_t GbkUnitLength(std::string_view text, std::size_t i)
{
    // A lead byte at the very end counts as a single byte, which keeps the caller's two-byte steps
    // inside the text.
    auto b = static_cast<unsigned char>(text[i]);
    return (b >= 0x81 && b <= 0xFE && i + 1 < text.size()) ? 2 : 1;
}

// Maps the collected characters in one call, then writes each changed result back over its two
// bytes. Since replacements are two bytes wide, the text keeps its length and the places collected
// earlier stay valid.
void MapGb(std::string& text, bool traditional)
{
    if (text.empty())
        return;
    // Collect the double-byte characters with their places; single bytes never change.
    struct Unit {
        std::size_t pos;
        char32_t cp;
    };
    std::vector<Unit> units;
    std::u32string cps;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = GbkUnitLength(text, i);
        if (n == 2) {
            std::u32string one = Decode(Enc::Gbk, std::string_view(text).substr(i, 2));
            // A pair that does not decode to exactly one code point is left as it is.
            if (one.size() == 1 && one[0] != U'?') {
                units.push_back({i, one[0]});
                cps.push_back(one[0]);
            }
        }
        i += n;
    }
    if (units.empty())
        return;
    std::u32string mapped = Decode(Enc::Utf8, MapUtf8(traditional, Encode(Enc::Utf8, cps)));
    for (std::size_t k = 0; k < units.size(); ++k) {
        char32_t to = units[k].cp;
        // Results are matched to characters by index, which needs equal counts. If the counts
        // differ, each character is mapped alone and kept when its result is not a single code
        // point.
        if (mapped.size() == units.size()) {
            to = mapped[k];
        } else {
            std::u32string one = Decode(Enc::Utf8, MapUtf8(traditional, CodePointToUtf8(units[k].cp)));
            if (one.size() == 1)
                to = one[0];
        }
        if (to == units[k].cp)
            continue;
        std::string bytes = Encode(Enc::Gbk, std::u32string_view(&to, 1));
        // A result that GBK lacks comes back as a one-byte ?, so the original character stays.
        if (bytes.size() == 2)
            text.replace(units[k].pos, 2, bytes);
    }
}

} // namespace

std::string GbkToUtf8(std::string_view gbk) { return Recode(Enc::Gbk, Enc::Utf8, gbk); }
std::string Utf8ToGbk(std::string_view utf8) { return Recode(Enc::Utf8, Enc::Gbk, utf8); }
std::string Big5ToUtf8(std::string_view big5) { return Recode(Enc::Big5, Enc::Utf8, big5); }
std::string Utf8ToBig5(std::string_view utf8) { return Recode(Enc::Utf8, Enc::Big5, utf8); }
std::string GbkToUtf16Le(std::string_view gbk) { return Recode(Enc::Gbk, Enc::Utf16Le, gbk); }
std::string Utf16LeToGbk(std::string_view utf16le) { return Recode(Enc::Utf16Le, Enc::Gbk, utf16le); }
std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToGbk(utf8); }
std::string AnsiToUtf8(std::string_view ansi) { return GbkToUtf8(ansi); }

QString GbkToQString(std::string_view gbk)
{
    std::u32string cps = Decode(Enc::Gbk, gbk);
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size()));
}

QString Big5ToQString(std::string_view big5)
{
    std::u32string cps = Decode(Enc::Big5, big5);
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size()));
}

std::string QStringToGbk(const QString& text)
{
    // toUcs4 joins surrogate pairs, so a character beyond 16 bits that GBK lacks becomes one ? and
    // not two.
    QList<uint> ucs4 = text.toUcs4();
    std::u32string cps(ucs4.begin(), ucs4.end());
    return Encode(Enc::Gbk, cps);
}

void Big5ToGbCodePage(std::string& text)
{
    if (!text.empty())
        text = Recode(Enc::Big5, Enc::Gbk, text);
}

void GbToBig5CodePage(std::string& text)
{
    if (text.empty())
        return;
    std::string out = Recode(Enc::Gbk, Enc::Big5, text);
    // Keeps the result no longer than the input.
    if (out.size() > text.size())
        out.resize(text.size());
    text = std::move(out);
}

void ToSimplifiedGb(std::string& text) { MapGb(text, false); }
void ToTraditionalGb(std::string& text) { MapGb(text, true); }

void Big5ToGb(std::string& text)
{
    // The mapping reads GBK bytes, so the code page has to be changed first.
    Big5ToGbCodePage(text);
    ToSimplifiedGb(text);
}

void GbToBig5(std::string& text)
{
    // Traditional first, because Big5 lacks many simplified characters and they would come out as
    // ?.
    ToTraditionalGb(text);
    GbToBig5CodePage(text);
}

void HzDecode(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Each call starts outside a GB run; one opened in an earlier call is not carried on.
    bool gb = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '~' && i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '}')) {
            gb = text[i + 1] == '{';
            ++i;
            continue;
        }
        // Setting the high bit turns the seven-bit form into GBK: between the marks, VP (56 50)
        // becomes D6 D0.
        out.push_back(gb ? static_cast<char>(text[i] | 0x80) : text[i]);
    }
    text = std::move(out);
}

bool ChineseMappingAvailable()
{
#ifdef VEXAL_HAVE_OPENCC
    // Open may load the tables and set shared fields, so even this question needs the lock.
    std::lock_guard<std::mutex> guard(Mapper().lock);
    return Mapper().Open();
#else
    return false;
#endif
}
