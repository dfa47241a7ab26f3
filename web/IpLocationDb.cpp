/*
 * Turns an IPv4 address text into a place name, first from the user's text ranges and then by
 * binary search in the location database. Lookup drives this: LookupUserRanges, then Open,
 * LookupInDatabase and Finish, then Close. The database readers share m_file and seek to an
 * absolute offset before they read, so they need a successful Open but no particular file
 * position. ReadIndexRecord leaves the candidate's range and record offset in members, where
 * ReadPlace finds them. The remaining functions load g_webSettings, whose publisher tag
 * LookupIpLocation hands to the look-up, and pick an address out of clipboard text.
 */
#include "web/IpLocationDb.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "platform/IniFile.h"
#include "platform/RegularFile.h"

#include <unistd.h>

#include <cctype>
#include <sstream>
#include <vector>

namespace {

using namespace IpLocationDbFile;

// Longest place string read from the file; real ones are a few dozen bytes.
constexpr uint32_t kMaxStringBytes = 256;
// Redirects followed before a string is given up as a loop.
constexpr int kMaxRedirects = 16;
// User range lines are read up to this many characters.
constexpr size_t kMaxRangeLine = 254;

// One line of at most kMaxRangeLine characters (the rest of a longer one is passed over, so a
// huge line costs no memory); false at the end of the file.
bool ReadRangeLine(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::fgetc(file);
    // The end counts only when not one character was read: an empty line still gives true, and so
    // does a last line without a line end.
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::fgetc(file))
        if (line.size() < kMaxRangeLine) line.push_back(char(c));
    return true;
}

// A place text comes from files anyone may have made: control bytes would reach the screen
// rows and the dialogs, so they go.
std::string WithoutControlBytes(std::string text) {
    // The cast matters: with a signed char the bytes of GBK text from 0x80 up would be negative
    // and erased as well. GBK second bytes start at 0x40 and leave out 0x7F, so no pair is split.
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return text;
}

std::FILE* OpenForReading(const std::string& path) {
    const int fd = OpenRegularFile(path);
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    // fdopen takes the descriptor over when it succeeds, and fclose then closes it; after a
    // failure it is still ours to close.
    if (fd >= 0 && !file) ::close(fd);
    return file;
}

std::string Trim(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

}  // namespace

CIpLocationDb::CIpLocationDb(std::string path) : m_path(std::move(path)) {}

CIpLocationDb::~CIpLocationDb() { Close(); }

std::optional<uint32_t> CIpLocationDb::TryParseIp(std::string_view text) {
    uint32_t address = 0;
    int parts = 0;
    size_t pos = 0;
    while (true) {
        const size_t dot = text.find('.', pos);
        const std::string_view part =
            text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        unsigned value = 0;
        for (size_t i = 0; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i]));
             ++i) {
            value = value * 10 + unsigned(part[i] - '0');
            // Tested after each digit, so value reaches 2559 at most and a long run of digits
            // cannot overflow it.
            if (value > 255) return std::nullopt;
        }
        // A fifth part is refused before the shift below would push the first one out of the 32
        // bits.
        if (++parts > 4) return std::nullopt;
        address = (address << 8) | value;
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    if (parts != 4) return std::nullopt;
    return address;
}

uint32_t CIpLocationDb::ParseIp(std::string_view text) { return TryParseIp(text).value_or(0); }

std::string CIpLocationDb::LookupUserRanges(const std::string& rangesPath, std::string_view text) {
    // A text that is no address matches no range (it used to read as 0.0.0.0).
    const std::optional<uint32_t> address = TryParseIp(text);
    if (!address) return {};
    std::FILE* in = OpenForReading(rangesPath);
    if (!in) return {};
    std::string line, place;
    if (ReadRangeLine(in, line)) {  // the header
        // Stops at the first matching line that yields a text, so where ranges overlap the earlier
        // line wins.
        while (place.empty() && ReadRangeLine(in, line)) {
            std::istringstream fields(line);
            std::string start, end, first, second;
            if (!(fields >> start >> end >> first)) continue;
            fields >> second;
            const auto from = TryParseIp(start), to = TryParseIp(end);
            // Both ends belong to the range. Plain number comparison works because the first part
            // of an address holds the highest bits.
            if (from && to && *from <= *address && *address <= *to)
                place = WithoutControlBytes(first + second);
        }
    }
    std::fclose(in);
    return place;
}

bool CIpLocationDb::Open() {
    // A file still open from an earlier call would otherwise leak when m_file is overwritten.
    Close();
    m_file = OpenForReading(m_path);
    return m_file != nullptr;
}

void CIpLocationDb::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

// Reads a little-endian number of 1 to 4 bytes, the size of the buffer; a failed seek or a short
// read gives no value. The last byte goes in first: 10 27 00 (hex) becomes 0x002710, 10000.
std::optional<uint32_t> CIpLocationDb::ReadNumber(uint32_t offset, int bytes) {
    unsigned char buffer[4];
    if (std::fseek(m_file, long(offset), SEEK_SET) != 0 ||
        std::fread(buffer, 1, size_t(bytes), m_file) != size_t(bytes))
        return std::nullopt;
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | buffer[i];
    return value;
}

std::string CIpLocationDb::ReadZString(uint32_t offset, uint32_t* consumed) {
    std::string text;
    if (std::fseek(m_file, long(offset), SEEK_SET) == 0) {
        int c;
        // A string that runs into the end of the file ends there.
        while (text.size() < kMaxStringBytes && (c = std::fgetc(m_file)) != EOF && c != 0)
            text.push_back(char(c));
    }
    // The zero byte is counted too, so offset + consumed is where the next string starts: 6 for a
    // text of 5 bytes.
    if (consumed) *consumed = uint32_t(text.size()) + 1;
    return text;
}

std::string CIpLocationDb::ReadRedirectedString(uint32_t offset, uint32_t* consumed) {
    // Only the first hop is in line; what the caller skips is that redirect's 4 bytes.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        const std::optional<uint32_t> mode = ReadNumber(offset, 1);
        if (!mode) {
            if (consumed && hop == 0) *consumed = 1;
            return {};
        }
        // Any other byte is already the first character of the text, so reading starts at offset
        // itself and not behind it.
        if (*mode != 1 && *mode != 2) {
            uint32_t length = 0;
            std::string text = ReadZString(offset, &length);
            if (consumed && hop == 0) *consumed = length;
            return text;
        }
        // Set before the target is looked at, so the caller can step over the redirect even when
        // it leads to an empty string.
        if (consumed && hop == 0) *consumed = 4;
        const std::optional<uint32_t> target = ReadNumber(offset + 1, 3);
        if (!target || *target <= kEmptyStringLimit) return {};
        offset = *target;
    }
    return {};  // a redirect loop
}

// Loads index record number index and the end address, which stands in the record it points to.
// With the first record at 100, index 3 is read at 121 and its record offset at 125.
bool CIpLocationDb::ReadIndexRecord(uint32_t index) {
    const uint32_t at = m_firstIndex + index * kIndexRecordSize;
    const auto start = ReadNumber(at, 4), record = ReadNumber(at + kIndexRecordOffsetAt, 3);
    if (!start || !record) return false;
    const auto end = ReadNumber(*record, 4);
    if (!end) return false;
    // The members change only after all three reads have succeeded, so they do not mix two
    // records.
    m_curStart = *start;
    m_curRecord = *record;
    m_curEnd = *end;
    return true;
}

std::string CIpLocationDb::ReadPlace() {
    const uint32_t placeAt = m_curRecord + kRecordPlaceAt;
    m_mode = int(ReadNumber(placeAt, 1).value_or(0));
    std::string country, area;
    uint32_t length = 0;
    if (m_mode == 1) {
        const uint32_t x = ReadNumber(placeAt + 1, 3).value_or(0);
        // A failed read counts as 0 and so ends here too.
        if (x <= kEmptyStringLimit) return {};
        if (ReadNumber(x, 1).value_or(0) == 2) {
            country = ReadRedirectedString(x);
            area = ReadRedirectedString(x + 4);
        } else {
            // The country has to be read first: its length in the file tells where the area
            // starts.
            country = ReadRedirectedString(x, &length);
            area = ReadRedirectedString(x + length);
        }
    } else if (m_mode == 2) {
        // Starts on the 0x02 byte itself, so ReadRedirectedString follows the redirect; the area
        // comes after those 4 bytes.
        country = ReadRedirectedString(placeAt);
        area = ReadRedirectedString(placeAt + 4);
    } else {
        country = ReadZString(placeAt, &length);
        // With the record at 1000 the place is at 1004; a country of 3 bytes gives length 4, so
        // the area is read at 1008.
        area = ReadRedirectedString(placeAt + length);
    }
    return country + area;
}

std::string CIpLocationDb::LookupInDatabase(uint32_t address) {
    const auto first = ReadNumber(kFirstIndexOffset, 4), last = ReadNumber(kLastIndexOffset, 4);
    if (!first || !last || *last < *first) return {};
    m_firstIndex = *first;
    m_lastIndex = *last;
    // high is the number of the last record, not the count: offsets 100 and 121 give 3, for four
    // records. The type is signed because an address below the first range takes high to -1, which
    // ends the loop.
    int64_t low = 0, high = int64_t(m_lastIndex - m_firstIndex) / kIndexRecordSize;
    while (low <= high) {
        const int64_t middle = (low + high) / 2;
        if (!ReadIndexRecord(uint32_t(middle))) return {};
        if (address < m_curStart)
            high = middle - 1;
        else if (address > m_curEnd)
            low = middle + 1;
        else
            return ReadPlace();
    }
    // The address lies in a gap between two ranges or outside them all.
    return {};
}

std::string CIpLocationDb::Finish(std::string place) const {
    const size_t tag = m_publisherTag.size();
    // The tag goes before the trimming, so that blanks in front of it are trimmed as well.
    if (tag > 0 && place.size() >= tag &&
        place.compare(place.size() - tag, tag, m_publisherTag) == 0)
        place.resize(place.size() - tag);
    place = Trim(WithoutControlBytes(std::move(place)));
    // Texts of up to 3 bytes get two blanks on both sides, "LAN" becoming "  LAN  "; done after
    // Trim, which would take them off again.
    if (!place.empty() && place.size() <= 3) place = "  " + place + "  ";
    return place;
}

std::string CIpLocationDb::Lookup(std::string_view text) {
    m_result.clear();
    if (text.size() <= 6 || !std::isdigit(static_cast<unsigned char>(text.front())))
        return m_result;
    // A hit here returns without opening the database, and its text does not pass through Finish.
    m_result = LookupUserRanges(g_programDir + "user/myips.txt", text);
    if (!m_result.empty()) return m_result;
    if (!Open()) return m_result = Utf8ToGbk("IP数据库文件打开失败");
    if (const std::optional<uint32_t> address = TryParseIp(text))
        m_result = Finish(LookupInDatabase(*address));
    Close();
    return m_result;
}

std::string LookupIpLocation(const std::string& ipText) {
    CIpLocationDb db(g_options.IPWryDatFile);
    db.m_publisherTag = g_webSettings.ipPublisherTag;
    return db.Lookup(ipText);
}

std::string FilterQueryIpText(std::string_view clipboardText) {
    const size_t digit = clipboardText.find_first_of("0123456789");
    // Needed before the substr below, which throws for a position past the end.
    if (digit == std::string_view::npos) return {};
    const std::string_view text = clipboardText.substr(digit, 100);
    std::string host;
    const int parts = CountIpv4Parts(text, &host);
    return (parts == 4 || parts == -2) ? host : std::string();
}

WebSettings g_webSettings;

// Assigns every field of g_webSettings, so a repeated call replaces all earlier values; look-ups
// use the new tag from the next LookupIpLocation on.
void LoadWebSettings(const std::string& optionsPath) {
    IniFile ini(optionsPath);
    ini.Load();
    g_webSettings.ipPublisherTag = ini.GetString("Setup", "IPWryTag", "");
    g_webSettings.updateHost = ini.GetString("Setup", "UpdateHost", "");
    g_webSettings.uploadServer = ini.GetString("Setup", "UploadServer", "");
    g_webSettings.uploadSites[0] = ini.GetString("Setup", "UploadSite1", "");
    g_webSettings.uploadSites[1] = ini.GetString("Setup", "UploadSite2", "");
    g_webSettings.uploadKbsSite = ini.GetString("Setup", "UploadKbsSite", "");
}
