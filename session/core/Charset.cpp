#include "session/core/Charset.h"
#include "session/core/SiteRecord.h"

#include <iconv.h>

#include <QList>
#include <QString>

#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#ifdef VEXAL_HAVE_OPENCC
#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
#endif

namespace {

enum class Enc { Gbk, Big5, Utf8, Utf16Le, Count };

const char* IconvName(Enc e) {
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
const char* FallbackName(Enc e) {
    switch (e) {
    case Enc::Gbk: return "GBK";
    case Enc::Big5: return "BIG5";
    default: return IconvName(e);
    }
}

// iconv descriptors are not shareable between threads; each thread opens its own on first use.
class IconvSet {
public:
    ~IconvSet() {
        for (auto& row : m_cd)
            for (iconv_t cd : row)
                if (cd != iconv_t(-1)) iconv_close(cd);
    }
    // Descriptor to (toUtf32 true) or from UTF-32LE.
    iconv_t Get(Enc e, bool toUtf32) {
        iconv_t& cd = m_cd[int(e)][toUtf32 ? 1 : 0];
        if (cd == iconv_t(-1)) {
            cd = toUtf32 ? iconv_open("UTF-32LE", IconvName(e))
                         : iconv_open(IconvName(e), "UTF-32LE");
            if (cd == iconv_t(-1))
                cd = toUtf32 ? iconv_open("UTF-32LE", FallbackName(e))
                             : iconv_open(FallbackName(e), "UTF-32LE");
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }

private:
    iconv_t m_cd[int(Enc::Count)][2] = {{iconv_t(-1), iconv_t(-1)},
                                        {iconv_t(-1), iconv_t(-1)},
                                        {iconv_t(-1), iconv_t(-1)},
                                        {iconv_t(-1), iconv_t(-1)}};
};

IconvSet& Iconvs() {
    thread_local IconvSet set;
    return set;
}

char32_t ReadU32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return char32_t(b[0]) | char32_t(b[1]) << 8 | char32_t(b[2]) << 16 | char32_t(b[3]) << 24;
}

// Bytes of one encoding to code points; an unreadable unit becomes "?" and reading goes on
// after it (one byte, or one 16-bit unit for UTF-16).
std::u32string IconvDecode(Enc e, std::string_view in) {
    std::u32string out;
    if (in.empty()) return out;
    iconv_t cd = Iconvs().Get(e, true);
    if (cd == iconv_t(-1)) {
        for (char c : in) out.push_back(static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : U'?');
        return out;
    }
    const std::size_t unit = e == Enc::Utf16Le ? 2 : 1;
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buf.data();
        std::size_t dstLeft = buf.size();
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        for (const char* p = buf.data(); p + 4 <= dst; p += 4) out.push_back(ReadU32(p));
        if (r == std::size_t(-1) && errno != E2BIG) {
            out.push_back(U'?');
            std::size_t skip = std::min(unit, srcLeft);
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// Code points to bytes of one encoding; a code point the encoding lacks becomes "?".
std::string IconvEncode(Enc e, std::u32string_view in) {
    std::string out;
    if (in.empty()) return out;
    iconv_t cd = Iconvs().Get(e, false);
    std::string src;
    src.reserve(in.size() * 4);
    for (char32_t c : in)
        for (int i = 0; i < 4; ++i)
            src.push_back(static_cast<char>((std::uint32_t(c) >> (8 * i)) & 0xFF));
    if (cd == iconv_t(-1)) {
        for (char32_t c : in) out.push_back(c < 0x80 ? char(c) : '?');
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
            std::size_t skip = std::min<std::size_t>(4, srcLeft);
            sp += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

// GBK is converted on every received chunk and at every paint, so it goes through tables
// built once from iconv's own answers instead of an iconv call per text.
struct GbkTables {
    std::vector<char32_t> pairs = std::vector<char32_t>(126 * 256, 0);  // (lead-0x81)*256+trail
    char32_t single[256] = {};  // bytes 0x80..0xFF that stand alone
    std::vector<std::uint16_t> encode = std::vector<std::uint16_t>(0x10000, 0);  // BMP -> code

    GbkTables() {
        for (unsigned b = 0x80; b <= 0xFF; ++b) {
            if (b >= 0x81 && b <= 0xFE) continue;
            const char c = static_cast<char>(b);
            std::u32string cp = IconvDecode(Enc::Gbk, std::string_view(&c, 1));
            if (cp.size() == 1 && cp[0] != U'?') Add(b, cp[0]);
        }
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) AddLead(lead);
    }
    // The pairs of one lead byte, read in one pass: iconv stops only at an unreadable pair,
    // so the table costs a few hundred calls instead of one per pair (it is built before the
    // first window shows).
    void AddLead(unsigned lead) {
        constexpr unsigned kFirstTrail = 0x40, kTrails = 0xFE - kFirstTrail + 1;
        char in[2 * kTrails];
        for (unsigned t = 0; t < kTrails; ++t) {
            in[2 * t] = static_cast<char>(lead);
            in[2 * t + 1] = static_cast<char>(kFirstTrail + t);
        }
        iconv_t cd = Iconvs().Get(Enc::Gbk, true);
        char out[4 * kTrails];
        unsigned next = 0;  // the first pair not read yet
        while (cd != iconv_t(-1) && next < kTrails) {
            char* src = in + 2 * next;
            std::size_t srcLeft = 2 * (kTrails - next);
            char* dst = out;
            std::size_t dstLeft = sizeof out;
            const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
            const auto taken = static_cast<unsigned>(src - (in + 2 * next));
            const auto got = static_cast<unsigned>(dst - out) / 4;
            if (taken % 2 != 0 || got != taken / 2) break;  // not one character a pair
            for (unsigned i = 0; i < got; ++i) {
                const char32_t cp = ReadU32(out + 4 * i);
                if (cp != U'?') Add(lead << 8 | (kFirstTrail + next + i), cp);
            }
            next += got;
            if (r != std::size_t(-1)) return;
            ++next;  // an unreadable pair
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        // An iconv that does not read pair by pair: one call a pair, as any text is read.
        for (; next < kTrails; ++next) AddPair(lead, kFirstTrail + next);
    }
    void AddPair(unsigned lead, unsigned trail) {
        const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::u32string cp = IconvDecode(Enc::Gbk, std::string_view(pair, 2));
        if (cp.size() == 1 && cp[0] != U'?') Add(lead << 8 | trail, cp[0]);
    }
    void Add(unsigned code, char32_t cp) {
        if (code > 0xFF)
            pairs[((code >> 8) - 0x81) * 256 + (code & 0xFF)] = cp;
        else
            single[code] = cp;
        if (cp < 0x10000 && !encode[cp]) encode[cp] = static_cast<std::uint16_t>(code);
    }
};

const GbkTables& Gbk() {
    static const GbkTables tables;
    return tables;
}

std::u32string DecodeGbk(std::string_view in) {
    const GbkTables& t = Gbk();
    std::u32string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(b);
        } else if (b >= 0x81 && b <= 0xFE && i + 1 < in.size()) {
            char32_t cp = t.pairs[(b - 0x81) * 256u + static_cast<unsigned char>(in[i + 1])];
            out.push_back(cp ? cp : U'?');
            i += cp ? 1 : 0;  // an unreadable pair: "?" and go on with its second byte
        } else {
            out.push_back(t.single[b] ? t.single[b] : U'?');
        }
    }
    return out;
}

std::string EncodeGbk(std::u32string_view in) {
    const GbkTables& t = Gbk();
    std::string out;
    out.reserve(in.size() * 2);
    for (char32_t cp : in) {
        std::uint16_t code = cp < 0x80      ? static_cast<std::uint16_t>(cp)
                             : cp < 0x10000 ? t.encode[cp]
                                            : 0;
        if (cp != 0 && code == 0)
            out.push_back('?');
        else if (code > 0xFF)
            out.append({static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)});
        else
            out.push_back(static_cast<char>(code));
    }
    return out;
}

std::u32string Decode(Enc e, std::string_view in) {
    return e == Enc::Gbk ? DecodeGbk(in) : IconvDecode(e, in);
}

std::string Encode(Enc e, std::u32string_view in) {
    return e == Enc::Gbk ? EncodeGbk(in) : IconvEncode(e, in);
}

std::string Recode(Enc from, Enc to, std::string_view in) { return Encode(to, Decode(from, in)); }

// ---- simplified / traditional ----

#ifdef VEXAL_HAVE_OPENCC
#ifndef VEXAL_OPENCC_DATADIR
#define VEXAL_OPENCC_DATADIR "/usr/share/opencc"
#endif

// Character tables only: the platform mapping this stands in for works character by
// character, so phrase tables (which may change the length of a text) are left out. The table
// is named with its whole path, so that OpenCC looks in that folder only.
std::string CharacterConfig(const std::string& folder, const char* dict) {
    std::string path;
    for (const char c : folder + "/" + dict) {
        if (c == '"' || c == '\\') path += '\\';
        path += c;
    }
    return R"({"name":"chars","segmentation":{"type":"mmseg","dict":{"type":"ocd2","file":")" +
           path + R"("}},"conversion_chain":[{"dict":{"type":"ocd2","file":")" + path + R"("}}]})";
}

struct ChineseMapper {
    std::mutex lock;
    std::string folder = VEXAL_OPENCC_DATADIR;
    opencc::ConverterPtr toTraditional;
    opencc::ConverterPtr toSimplified;
    std::string error;  // why the tables could not be opened
    bool tried = false;

    bool Open() {
        if (tried) return toTraditional && toSimplified;
        tried = true;
        try {
            opencc::Config config;
            toTraditional =
                config.NewFromString(CharacterConfig(folder, "STCharacters.ocd2"), folder);
            toSimplified =
                config.NewFromString(CharacterConfig(folder, "TSCharacters.ocd2"), folder);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {}
        if (!toTraditional || !toSimplified) {
            toTraditional.reset();
            toSimplified.reset();
            // OpenCC gave no words of its own: at least say what could not be opened.
            if (error.empty()) error = "OpenCC: STCharacters.ocd2 / TSCharacters.ocd2 in " + folder;
        }
        return toTraditional && toSimplified;
    }
};

ChineseMapper& Mapper() {
    static ChineseMapper mapper;
    return mapper;
}

// The mapped text, or none when OpenCC could not map it (its tables did not open, or the
// conversion failed), so that a caller never takes the unmapped text for the mapping.
std::optional<std::string> MapUtf8(bool traditional, const std::string& utf8) {
    ChineseMapper& m = Mapper();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!m.Open()) return std::nullopt;
    try {
        return (traditional ? m.toTraditional : m.toSimplified)->Convert(utf8);
    } catch (...) {
        return std::nullopt;
    }
}
#else
std::optional<std::string> MapUtf8(bool, const std::string&) { return std::nullopt; }
#endif

std::string CodePointToUtf8(char32_t c) { return Encode(Enc::Utf8, std::u32string_view(&c, 1)); }

// Characters mapped so far, each way.
struct CharMemo {
    std::mutex lock;
    std::unordered_map<char32_t, char32_t> memo[2];
};

CharMemo& Memo() {
    static CharMemo memo;
    return memo;
}

// The mapping of one character, remembered: texts repeat the same few thousand characters.
char32_t MapChar(char32_t cp, bool traditional) {
    CharMemo& memo = Memo();
    std::lock_guard<std::mutex> guard(memo.lock);
    auto& m = memo.memo[traditional ? 1 : 0];
    auto it = m.find(cp);
    if (it != m.end()) return it->second;
    const std::optional<std::string> mapped = MapUtf8(traditional, CodePointToUtf8(cp));
    if (!mapped) return cp;  // unchanged this time, and not remembered: a later mapping may succeed
    std::u32string one = Decode(Enc::Utf8, *mapped);
    const char32_t to = one.size() == 1 ? one[0] : cp;
    m.emplace(cp, to);
    return to;
}

// Character by character over the GBK pairs; a character keeps its place and its two bytes
// (a mapped character GBK cannot hold in two bytes stays as it was). Single bytes never change.
void MapGb(std::string& text, bool traditional) {
    const GbkTables& t = Gbk();
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x81 || lead > 0xFE) continue;
        const char32_t cp = t.pairs[(lead - 0x81) * 256u + static_cast<unsigned char>(text[i + 1])];
        if (!cp) continue;  // not a character: the byte after it may start one
        ++i;
        const char32_t to = MapChar(cp, traditional);
        const std::uint16_t code = (to != cp && to < 0x10000) ? t.encode[to] : 0;
        if (code > 0xFF) {
            text[i - 1] = static_cast<char>(code >> 8);
            text[i] = static_cast<char>(code & 0xFF);
        }
    }
}

// Well-formed UTF-8: no stray trail bytes, overlong forms, surrogates or code points past
// U+10FFFF. GBK text of any length is hardly ever all of that.
bool IsWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int trails = 0;
        char32_t cp = 0, least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            trails = 1, cp = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trails = 2, cp = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trails = 3, cp = lead & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i <= static_cast<std::size_t>(trails)) return false;
        for (int k = 1; k <= trails; ++k) {
            const auto trail = static_cast<unsigned char>(text[i + k]);
            if ((trail & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (trail & 0x3Fu);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(trails) + 1;
    }
    return true;
}

}  // namespace

std::string UserTextFileToGbk(std::string_view bytes) {
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kUtf8Mark)) return Utf8ToGbk(bytes.substr(kUtf8Mark.size()));
    if (IsWellFormedUtf8(bytes)) return Utf8ToGbk(bytes);
    return std::string(bytes);
}

std::string GbkToUtf8(std::string_view gbk) { return Recode(Enc::Gbk, Enc::Utf8, gbk); }
std::string Utf8ToGbk(std::string_view utf8) { return Recode(Enc::Utf8, Enc::Gbk, utf8); }
std::string Big5ToUtf8(std::string_view big5) { return Recode(Enc::Big5, Enc::Utf8, big5); }
std::string Utf8ToBig5(std::string_view utf8) { return Recode(Enc::Utf8, Enc::Big5, utf8); }
std::string GbkToUtf16Le(std::string_view gbk) { return Recode(Enc::Gbk, Enc::Utf16Le, gbk); }
std::string Utf16LeToGbk(std::string_view utf16le) {
    return Recode(Enc::Utf16Le, Enc::Gbk, utf16le);
}
std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToGbk(utf8); }
std::string AnsiToUtf8(std::string_view ansi) { return GbkToUtf8(ansi); }

QString GbkToQString(std::string_view gbk) {
    std::u32string cps = Decode(Enc::Gbk, gbk);
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size()));
}

QString Big5ToQString(std::string_view big5) {
    std::u32string cps = Decode(Enc::Big5, big5);
    return QString::fromUcs4(cps.data(), static_cast<qsizetype>(cps.size()));
}

std::string QStringToGbk(const QString& text) {
    QList<uint> ucs4 = text.toUcs4();
    std::u32string cps(ucs4.begin(), ucs4.end());
    return Encode(Enc::Gbk, cps);
}

void Big5ToGbCodePage(std::string& text) {
    if (!text.empty()) text = Recode(Enc::Big5, Enc::Gbk, text);
}

void GbToBig5CodePage(std::string& text) {
    if (text.empty()) return;
    std::string out = Recode(Enc::Gbk, Enc::Big5, text);
    if (out.size() > text.size()) out.resize(text.size());
    text = std::move(out);
}

void ToSimplifiedGb(std::string& text) { MapGb(text, false); }
void ToTraditionalGb(std::string& text) { MapGb(text, true); }

void Big5ToGb(std::string& text) {
    Big5ToGbCodePage(text);
    ToSimplifiedGb(text);
}

void GbToBig5(std::string& text) {
    ToTraditionalGb(text);
    GbToBig5CodePage(text);
}

int DisplayConversionInForce(int conversion) {
    if (conversion == DisplayGbToBig5 && !ChineseMappingAvailable()) return DisplayGb;
    return conversion;
}

bool ScreenHoldsBig5(int conversion) {
    const int inForce = DisplayConversionInForce(conversion);
    return inForce == DisplayGbToBig5 || inForce == DisplayBig5;
}

void ApplyDisplayConversion(std::string& text, int conversion) {
    switch (DisplayConversionInForce(conversion)) {
    case DisplayBig5ToGb: Big5ToGb(text); break;
    case DisplayGbToBig5: GbToBig5(text); break;
    case DisplayUtf8ToGb: text = Utf8ToAnsi(text); break;
    default: break;
    }
}

bool DisplayConversionChangesText(int conversion) {
    conversion = DisplayConversionInForce(conversion);
    return conversion == DisplayBig5ToGb || conversion == DisplayGbToBig5 ||
           conversion == DisplayUtf8ToGb;
}

std::string ApplyInputConversion(std::string_view gbk, int conversion) {
    std::string out(gbk);
    switch (conversion) {
    case InputBig5ToGb:
        // The text stands for BIG5 input: its characters as BIG5, then to simplified GB.
        out = Recode(Enc::Gbk, Enc::Big5, out);
        Big5ToGb(out);
        break;
    case InputGbToBig5: GbToBig5(out); break;
    case InputGbToUtf8: out = AnsiToUtf8(out); break;
    default: break;
    }
    return out;
}

void HzDecode(std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool gb = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '~' && i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '}')) {
            gb = text[i + 1] == '{';
            ++i;
            continue;
        }
        out.push_back(gb ? static_cast<char>(text[i] | 0x80) : text[i]);
    }
    text = std::move(out);
}

bool ChineseMappingAvailable(std::string* why) {
#ifdef VEXAL_HAVE_OPENCC
    std::lock_guard<std::mutex> guard(Mapper().lock);
    const bool open = Mapper().Open();
    if (!open && why) *why = Mapper().error;
    return open;
#else
    if (why) *why = "OpenCC: not part of this build";
    return false;
#endif
}

void SetChineseMappingFolder(const std::string& folder) {
#ifdef VEXAL_HAVE_OPENCC
    {
        ChineseMapper& m = Mapper();
        std::lock_guard<std::mutex> guard(m.lock);
        m.folder = folder.empty() ? VEXAL_OPENCC_DATADIR : folder;
        m.tried = false;
        m.error.clear();
        m.toTraditional.reset();
        m.toSimplified.reset();
    }
#else
    (void)folder;
#endif
    CharMemo& memo = Memo();
    std::lock_guard<std::mutex> guard(memo.lock);
    memo.memo[0].clear();
    memo.memo[1].clear();
}
