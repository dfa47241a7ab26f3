// The address book: a ".bok" file of whole site records behind a 200-byte header.
//
// CAddrBook is the book's file layer with no window: the application uses it headless to look a
// site up by name, and the address-book dialog (AddressBookDlg.h) derives from it and drives
// every rewrite from its site list. A book is never held open between operations. Every write
// builds the complete new book in a temporary file of a fresh name beside it (the safe writer,
// platform/SafeFile.h) and renames it over the book, so a crash, a full disk or an unreadable
// record leaves the old book as it was, and two copies saving at once never share a temporary.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "session/core/SiteRecord.h"

// ---- File format ----
constexpr std::uint32_t kBookMagic = 0xABCD4321;     // written and accepted
constexpr std::uint32_t kOldBookMagic = 0x26151663;  // accepted; a rewrite upgrades it
constexpr std::size_t kBookHeaderSize = 200;
constexpr std::size_t kBookOffOwner = 4;
constexpr std::size_t kBookOwnerSize = 98;
constexpr std::size_t kBookOffReserved = 102;
constexpr std::size_t kBookRecordSize = SiteRecord::kByteSize;
static_assert(kBookOffReserved == kBookOffOwner + kBookOwnerSize);
static_assert(kBookHeaderSize == kBookOffReserved + 98);
static_assert(kBookRecordSize == 1332);

// Clipboard block: magic, count, then the records in their stored form.
constexpr std::size_t kClipOffCount = 4;
constexpr std::size_t kClipOffRecords = 8;
// The clipboard format the books travel under, as a MIME type.
extern const char* const g_addrBookClipFormat;

constexpr std::size_t kOwnerNameSize = 100;
constexpr int kMaxFavorites = 10;

// ---- Stored form of one record ----
// The record as written to a book or the clipboard: string tails cleared and both passwords
// scrambled; the record itself is not changed.
SiteRecord::Bytes EncodeStoredRecord(const SiteRecord& site);
// A record from its stored form: passwords unscrambled and the record made safe to use.
void DecodeStoredRecord(const std::uint8_t* stored, SiteRecord& out);

// ---- GBK-aware text rules of the book ----
// Site names compare without regard to case; only ASCII letters fold, and the trail byte of a
// double-byte character is never folded.
std::string FoldAsciiCaseGbk(std::string_view text);
bool SameSiteName(std::string_view a, std::string_view b);
// The name as the site list shows it: with fullName off, a name holding "-" loses its part up
// to and including the first "-".
std::string DisplayedSiteName(std::string_view name, bool fullName);
// The longest head of text of at most maxBytes bytes that does not split a GBK character.
std::string CutGbk(std::string_view text, std::size_t maxBytes);

// The two options the book follows (AllowSameSiteName, AddrFullName), as the option store
// holds them.
bool BookAllowSameSiteName();
bool BookAddrFullName();

// The most sites a book is read with. A bigger one (a damaged or grown file) is read up to
// here and left as it is: no change is written to it, as a rewrite would lose the rest.
constexpr int kMaxBookSites = 10000;
constexpr std::uint64_t kMaxBookBytes =
    kBookHeaderSize + std::uint64_t(kBookRecordSize) * kMaxBookSites;

// What loading found, so that a damaged book can be reported instead of silently shortened.
struct BookLoadReport {
    bool opened = false;
    bool exists = false;        // the file exists
    bool regular = false;       // and is a regular file (no FIFO, device or folder)
    bool folderExists = false;  // its folder exists
    std::uint64_t fileSize = 0;
    bool magicOk = false;
    std::uint32_t magic = 0;
    int records = 0;              // whole records in the file
    std::uint64_t tailBytes = 0;  // bytes of an incomplete record after the last whole one
    // Records a load reads: at most kMaxBookSites.
    int RecordsRead() const { return records < kMaxBookSites ? records : kMaxBookSites; }
    // A sentence for the user about what could not be read; empty for a sound book.
    QString Problem() const;
};

// How the file layer talks to the user. The headless default answers No and stays silent.
class CBookPrompter {
public:
    enum class Icon { None, Information, Stop, Question };
    virtual ~CBookPrompter() = default;
    virtual void Message(const QString& text, const QString& caption, Icon icon);
    virtual bool Ask(const QString& text, const QString& caption);
};

class CAddrBook {
public:
    CAddrBook();
    virtual ~CAddrBook() = default;
    CAddrBook(const CAddrBook&) = delete;
    CAddrBook& operator=(const CAddrBook&) = delete;

    // Book state.
    SiteRecord m_site;                      // last record read or written
    char m_ownerName[kOwnerNameSize] = {};  // current program user, written into every header
    std::string m_bookPath;                 // empty: no book, every operation fails
    std::vector<std::string> m_siteNames;   // name of every record, in file order
    int m_siteCount = 0;                    // records read by the last load
    std::uint32_t m_bookMagic = kBookMagic;
    bool m_allowSameSiteName = false;  // the option AllowSameSiteName, read at construction
    BookLoadReport m_lastLoad;         // what the last ReloadBook found
    int m_foundIndex = -1;             // record index of the last FindSite hit

    void SetPrompter(CBookPrompter* prompter) { m_prompter = prompter; }
    void SetOwnerName(std::string_view name);

    // True for a file starting with one of the two magics. A file that cannot be opened gives
    // false silently; anything else shows "地址本版本不兼容!".
    bool CheckBookVersion(const std::string& path);
    // Reads record index into m_site (empty path: the book).
    bool ReadSiteAt(int index, const std::string& path = {}, bool showErrors = false);
    // Reads every whole record's name. The file is only read, never shortened.
    bool ReloadBook(bool withInterface = false);
    // Looks a site up by name; the record stays owned by this object (callers copy it).
    const SiteRecord* FindSite(std::string_view ownerName, const std::string& bookPath,
                               std::string_view siteName);
    // Writes the record over record index. A negative index means the record FindSite found
    // last when it carries the same name, else the first record of that name. 1 on success.
    int UpdateSite(const SiteRecord& site, int index = -1);
    // Inserts at position (negative: append); the index the record now has, or -1.
    int InsertSite(int position, const SiteRecord& site);
    bool AppendSite(const SiteRecord& site);

    // Rewrites; each gives true when the book was written and ends with a reload.
    bool DeleteSites(const std::vector<int>& indexes);
    bool MoveSiteUp(int c);
    bool MoveSiteDown(int c);
    bool MoveSiteToTop(int c);
    bool MoveSiteToEnd(int c);
    bool SortBook(bool fullNames);

    // Clipboard block of the given records (in the given order); empty when none was read.
    QByteArray CopySitesBlock(const std::vector<int>& indexes);
    // Inserts the block's records at the front; the number inserted, or -1 for a block that is
    // not a book block. Stops at the first insertion that fails, with "插入站点错误！".
    int PasteSitesBlock(const QByteArray& block);

    // Adds the sites at the end of the book in one rewrite. A site whose name the book (or an
    // earlier site of the list) holds already is left out unless AllowSameSiteName is on, and
    // counted in skipped. The number added, or -1 when the book could not be written (it is then
    // as it was).
    int ImportSites(const std::vector<SiteRecord>& sites, int& skipped);
    // Writes a book of the given records, in the given order, to path: built beside it and
    // renamed over it, so that a failed export leaves whatever was there.
    bool ExportSites(const std::vector<int>& indexes, const std::string& path);

    // First record whose name equals name (case-insensitive), or -1.
    int IndexOfName(std::string_view name) const;

protected:
    // Called after every reload with interface and after the rewrites with the row to select
    // (-1: keep the old selection). The dialog refills its lists here.
    virtual void OnBookReloaded(int selectRow);
    void Message(const QString& text, const QString& caption = {},
                 CBookPrompter::Icon icon = CBookPrompter::Icon::None);
    bool Ask(const QString& text, const QString& caption);

private:
    struct Step {
        int index = -1;                    // >= 0: a stored record
        const SiteRecord* site = nullptr;  // else this record
    };
    enum class Header { Fresh, KeepStored };
    // True, with a message, when the book holds more sites than it is read with (a rewrite
    // would lose the rest) or would hold more than that after the change.
    bool RefusedForSize(int recordsInBook, std::size_t newCount);
    // Writes header + steps to the temporary file, then renames it over the book.
    bool Rewrite(const std::vector<Step>& steps, Header header, const QString& failText);
    // The whole new file in memory: header and the steps' records, each read from the book.
    bool BuildImage(const std::vector<Step>& steps, Header header,
                    std::vector<std::uint8_t>& image);
    // The image put in place of target by the safe writer.
    bool WriteImage(const std::string& target, const std::vector<std::uint8_t>& image,
                    const QString& failText);
    std::vector<Step> AllSteps() const;
    void WriteHeader(std::uint8_t* out) const;
    bool WriteInPlace(int index, const SiteRecord& site);
    bool Reorder(std::vector<int> order, int selectRow, const QString& failText);

    CBookPrompter m_silent;
    CBookPrompter* m_prompter = &m_silent;
};

// Every record of a book file that is to be imported: the whole file or nothing. False, with a
// sentence for the user in problem, for a file that cannot be read, is no book, holds no site,
// ends in part of a record (a truncated copy) or holds a record without a name.
bool ReadWholeBook(const std::string& path, std::vector<SiteRecord>& out, QString& problem);
constexpr int kMaxImportSites = kMaxBookSites;

// Looks a site up in a book with a headless object; false when the book or the name is absent.
bool FindSiteInBook(std::string_view ownerName, const std::string& bookPath,
                    std::string_view siteName, SiteRecord& out);

// Copies "<path>.example" to path when path does not exist (never overwriting), mode 0600.
// True when path exists afterwards.
bool CreateFromExample(const std::string& path);
