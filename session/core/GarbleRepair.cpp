#include "session/core/GarbleRepair.h"

#include "platform/RegularFile.h"
#include "session/core/ByteOrder.h"
#include "session/core/Charset.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kBase64Window = 1000;
constexpr size_t kRepairPiece = 99;
constexpr uint32_t kCommonWeight = 29;
constexpr int kRealignPasses = 3;

std::vector<uint32_t> g_charFrequencies;

bool IsBase64Char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;  // "=" counts as zero bits
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

unsigned char At(std::string_view text, size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

uint32_t Weight(unsigned char lead, unsigned char trail) {
    if (g_charFrequencies.empty() || lead < 0x80) return 0;
    return g_charFrequencies[size_t(lead - 0x80) * 256 + trail];
}

bool IsBoxDrawing(unsigned char lead, unsigned char trail) {
    const unsigned code = unsigned(lead) << 8 | trail;
    return (code >= 0xA854 && code <= 0xA890 && code != 0xA87F) ||
           (code >= 0xA9A4 && code <= 0xA9EF);
}

struct Run {
    size_t start, length;
    bool base64;
};

std::vector<Run> AlphabetRuns(std::string_view text) {
    std::vector<Run> runs;
    text = text.substr(0, kBase64Window);
    for (size_t i = 0; i < text.size();) {
        if (!IsBase64Char(At(text, i)) && text[i] != '=') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && (IsBase64Char(At(text, end)) || text[end] == '=')) ++end;
        const size_t length = end - i;
        runs.push_back({i, length, length > 25 || (length % 4 == 0 && length > 11)});
        i = end;
    }
    return runs;
}

// The line's next piece: up to 99 bytes before CR, LF or the end; the terminator is consumed.
std::string_view NextRepairLine(std::string_view& input, char& terminator) {
    terminator = 0;
    size_t n = 0;
    while (n < input.size() && n < kRepairPiece && input[n] != '\r' && input[n] != '\n') ++n;
    std::string_view line = input.substr(0, n);
    input.remove_prefix(n);
    if (n < kRepairPiece && !input.empty()) {
        terminator = input.front();
        input.remove_prefix(1);
    }
    return line;
}

}  // namespace

std::string DecodeQuotedPrintable(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = HexValue(At(text, i + 1)), low = HexValue(At(text, i + 2));
        if (text[i] == '=' && i + 2 < text.size() && high >= 0 && low >= 0) {
            out.push_back(char(high * 16 + low));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

size_t FindBase64Run(std::string_view text) {
    size_t found = 0, base64Runs = 0, words = 0;
    for (const Run& run : AlphabetRuns(text)) {
        if (run.base64) {
            ++base64Runs;
            found = run.start + 1;
        } else if (run.length > 2) {
            ++words;
        }
    }
    return (base64Runs == 1 && words <= 2) ? found : 0;
}

std::string DecodeBase64Run(std::string_view text) {
    const size_t found = FindBase64Run(text);
    if (found == 0) return std::string(text);
    size_t at = found - 1;
    std::string out(text.substr(0, at));
    while (at + 4 <= text.size() &&
           std::all_of(text.begin() + long(at), text.begin() + long(at + 4), [](char c) {
               return IsBase64Char(static_cast<unsigned char>(c)) || c == '=';
           })) {
        const uint32_t group = uint32_t(Base64Value(At(text, at))) << 18 |
                               uint32_t(Base64Value(At(text, at + 1))) << 12 |
                               uint32_t(Base64Value(At(text, at + 2))) << 6 |
                               uint32_t(Base64Value(At(text, at + 3)));
        for (int shift : {16, 8, 0}) {
            const char byte = char((group >> shift) & 0xFF);
            if (byte == 0) return out;  // padding ends the text
            out.push_back(byte);
        }
        at += 4;
    }
    // One to three run characters left over are dropped; what follows the run stays.
    while (at < text.size() && (IsBase64Char(At(text, at)) || text[at] == '=')) ++at;
    out.append(text.substr(at));
    return out;
}

int ClassifyLine(std::string_view line) {
    if (std::any_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return 1;
    int qp = 0;
    for (size_t i = 0; i + 2 < line.size(); ++i)
        if (line[i] == '=' && HexValue(At(line, i + 1)) >= 10 && HexValue(At(line, i + 2)) >= 0)
            ++qp;
    if (qp >= 2) return 2;
    int hz = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (line[i] == '~' && (line[i + 1] == '{' || line[i + 1] == '}')) ++hz;
    if (hz >= 2) return 3;
    return FindBase64Run(line) ? 8 : 0;
}

bool LoadGarbleTable(const std::string& path) {
    // Only a regular file, and only the table's bytes of it: a FIFO or a device in its place
    // would hold the start of the main window.
    std::string bytes;
    if (!ReadRegularFileHead(path, bytes, CharFrequencyFile::kBytes)) return false;
    bytes.resize(CharFrequencyFile::kBytes, '\0');  // a short file leaves zeros
    g_charFrequencies.assign(CharFrequencyFile::kEntries, 0);
    for (size_t i = 0; i < CharFrequencyFile::kEntries; ++i)
        g_charFrequencies[i] = GetU32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 4 * i);
    g_charFrequencies[size_t(0xA1 - 0x80) * 256 + 0xA1] = 10;  // the full-width space
    return true;
}

void FreeGarbleTable() { std::vector<uint32_t>().swap(g_charFrequencies); }

bool HasGarbleTable() { return !g_charFrequencies.empty(); }

double ScoreGbText(std::string_view text) {
    if (!HasGarbleTable()) return 0;
    double best = 0;
    double window = 1, plain = 1;
    int pairs = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char lead = At(text, i);
        if (lead <= 0x80) continue;
        const unsigned char trail = At(text, ++i);
        const double w = Weight(lead, trail) * 0.01;
        window *= IsBoxDrawing(lead, trail) ? 10 : w;
        plain *= w;
        if (++pairs == 5) {
            best = std::max(best, window);
            window = plain = 1;
            pairs = 0;
        }
    }
    if (pairs >= 2) best = std::max(best, plain);
    return best;
}

void RealignGbText(std::string& line) {
    const size_t n = line.size();
    std::vector<char> good(n, 0);
    for (size_t i = 0; i < n;) {
        const unsigned char c = At(line, i);
        if (c < 0x81) {
            good[i++] = 1;
            continue;
        }
        const bool ok = Weight(c, At(line, i + 1)) > kCommonWeight || i == 79;
        good[i] = ok;
        if (i + 1 < n) good[i + 1] = ok;
        i += 2;
    }
    std::vector<char> smooth = good;
    for (size_t j = 2; j < n; j += 2) {
        const int votes = good[j - 2] + good[j] + (j + 2 < n ? good[j + 2] : 0);
        smooth[j] = votes >= 2;
        if (j + 1 < n) smooth[j + 1] = smooth[j];
    }
    for (size_t i = 0; i < n;) {
        size_t end = i;
        while (end < n && !smooth[end]) ++end;
        if (end - i <= 5) {
            i = std::max(end, i + 1);
            continue;
        }
        const std::string_view run(line.data() + i, end - i);
        if (At(line, i + 1) >= 0x80 || At(line, i + 3) < 0x81) {
            std::string spaced(run);
            spaced[0] = ' ';
            if (ScoreGbText(spaced) > ScoreGbText(run)) line[i] = ' ';
        } else {
            std::swap(line[i + 1], line[i + 2]);
        }
        i = end;
    }
}

void RepairLine(std::string& line) {
    std::string gb = line;
    for (int pass = 0; pass < kRealignPasses; ++pass) RealignGbText(gb);
    std::string big5 = line;
    Big5ToGbCodePage(big5);
    ToSimplifiedGb(big5);
    for (int pass = 0; pass < kRealignPasses; ++pass) RealignGbText(big5);
    line = ScoreGbText(big5) > ScoreGbText(gb) ? big5 : gb;
    // A lead byte left without its trail would pair with what follows on the screen.
    for (size_t i = 0; i < line.size(); ++i) {
        if (At(line, i) < 0x81) continue;
        if (i + 1 == line.size()) line[i] = ' ';
        ++i;
    }
}

std::string RepairGarbledText(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        char terminator = 0;
        std::string line(NextRepairLine(text, terminator));
        if (!line.empty()) {
            switch (ClassifyLine(line)) {
            case 2: line = DecodeQuotedPrintable(line); break;
            case 3: HzDecode(line); break;  // the one HZ decoder, in Charset
            case 8: line = DecodeBase64Run(line); break;
            default: break;
            }
            // Without the table only the decoding is done: the GB/BIG5 choice needs the weights.
            if (ClassifyLine(line) == 1 && HasGarbleTable()) RepairLine(line);
        }
        out += line;
        if (terminator) out.push_back(terminator);
    }
    return out;
}

size_t RepairGarbledText(char* buffer, size_t length) {
    const std::string repaired = RepairGarbledText(std::string_view(buffer, length));
    const size_t n = std::min(repaired.size(), length);
    std::memcpy(buffer, repaired.data(), n);
    return n;
}
