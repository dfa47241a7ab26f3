// Place names for IPv4 addresses, from the user's own ranges ("user/myips.txt") and from a
// user-supplied location database file (option IPWryDatFile).
//
// Database file layout (all numbers little-endian, strings GBK ending with a zero byte):
//   offset 0: 4 bytes, offset of the first 7-byte index record
//   offset 4: 4 bytes, offset of the last index record
//   index record: start address (4 bytes), record offset (3 bytes), sorted by start
//   record at R: end address (4 bytes), then at R + 4 the place in one of three forms:
//     0x01 + 3-byte offset X: country and area both found from X (X may hold 0x02 + offset
//          of the country, the area then at X + 4; else the country, the area after it)
//     0x02 + 3-byte offset Y: the country at Y, the area at R + 8
//     else: the country at R + 4, the area after it
// Wherever a string is expected, 0x01/0x02 + 3-byte offset redirects; an offset of 11 or less
// is an empty string. The file is opened for one look-up and closed after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// Byte offsets of the file's fixed parts.
namespace IpLocationDbFile {
constexpr uint32_t kFirstIndexOffset = 0;
constexpr uint32_t kLastIndexOffset = 4;
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kIndexRecordSize = 7;      // start address (4) + record offset (3)
constexpr uint32_t kIndexRecordOffsetAt = 4;  // the record offset inside an index record
constexpr uint32_t kRecordPlaceAt = 4;        // after a record's end address
constexpr uint32_t kEmptyStringLimit = 11;    // redirect offsets up to this are empty strings
static_assert(kIndexRecordOffsetAt + 3 == kIndexRecordSize);
static_assert(kLastIndexOffset + 4 == kHeaderSize);
}  // namespace IpLocationDbFile

class CIpLocationDb {
public:
    explicit CIpLocationDb(std::string path);
    ~CIpLocationDb();
    CIpLocationDb(const CIpLocationDb&) = delete;
    CIpLocationDb& operator=(const CIpLocationDb&) = delete;

    // The place for an address text (user ranges first), empty when nothing matches or the text
    // is no address, or "IP数据库文件打开失败" (GBK) when the database cannot be opened.
    std::string Lookup(std::string_view text);

    // The address a.b.c.d as a·2^24 + b·2^16 + c·2^8 + d; a part without digits ("*") reads 0.
    // 0 when the text is no address (see TryParseIp to tell that apart from 0.0.0.0).
    static uint32_t ParseIp(std::string_view text);
    static std::optional<uint32_t> TryParseIp(std::string_view text);

    // The first line of the ranges file (after its header) holding the address: its two texts
    // joined; empty for no match or no file.
    static std::string LookupUserRanges(const std::string& rangesPath, std::string_view text);

    // The 8-character tag the database's publisher appends to some place texts; removed from
    // results (empty: nothing removed).
    std::string m_publisherTag;

private:
    bool Open();
    void Close();
    std::string LookupInDatabase(uint32_t address);
    bool ReadIndexRecord(uint32_t index);
    std::string ReadPlace();
    std::string ReadZString(uint32_t offset, uint32_t* consumed = nullptr);
    std::string ReadRedirectedString(uint32_t offset, uint32_t* consumed = nullptr);
    std::optional<uint32_t> ReadNumber(uint32_t offset, int bytes);
    std::string Finish(std::string place) const;

    std::FILE* m_file = nullptr;
    std::string m_path;
    std::string m_result;
    uint32_t m_firstIndex = 0, m_lastIndex = 0;
    uint32_t m_curStart = 0, m_curEnd = 0;
    uint32_t m_curRecord = 0;
    int m_mode = 0;
};

// The one look-up the rest of the program calls: the address text on the configured database
// (IPWryDatFile) and "user/myips.txt" under the program folder.
std::string LookupIpLocation(const std::string& ipText);

// Settings of the web services kept in the main settings file, section [Setup]: the database
// publisher's tag removed from place texts (IPWryTag) and the maker's web host for the update
// check (UpdateHost; empty turns the check off). Also the BBS web server that takes attachments
// (UploadServer, "http://host[:port]"), the two host-name fragments of the BBS whose post dialog
// offers the upload panel (UploadSite1, UploadSite2) and the fragment of the KBS site whose posts
// may carry an attachment (UploadKbsSite). All default to empty, which offers no panel.
struct WebSettings {
    std::string ipPublisherTag;
    std::string updateHost;
    std::string uploadServer;
    std::string uploadSites[2];
    std::string uploadKbsSite;
};
extern WebSettings g_webSettings;
void LoadWebSettings(const std::string& optionsPath);

// The address the query dialog starts with when FilterQueryIP is on: the clipboard text from
// its first digit, at most 100 characters, reduced to its host part when that is a dotted
// address of four parts or three and "*"; otherwise empty.
std::string FilterQueryIpText(std::string_view clipboardText);
