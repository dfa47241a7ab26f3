/*
 * Keeps a list of site records in one binary book file, a header followed by records of fixed size
 * whose passwords are scrambled. ProbeBook measures the file, and ReloadBook fills m_siteNames and
 * m_siteCount, whose positions are the record numbers that edits use, so the list must be current
 * before an edit. An edit describes the wanted book as steps, each an old record's number or a new
 * record; Rewrite builds the whole image in memory and then replaces the file. m_site is shared
 * working space that reading and reloading overwrite, and FindSite returns a pointer to it.
 * Importing a foreign book goes through ReadWholeBook, which checks each record before decoding
 * it.
 */
#include "settings/AddressBook.h"

#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/core/ByteOrder.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "session/core/TextHelpers.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"

const char* const g_addrBookClipFormat = "application/x-Vexal_AddrBook";

namespace {

const QString kCaption = QStringLiteral("地址簿");

// A file descriptor closed on every path.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Close(); }
    // Two owners would close the same number twice, and the second close could hit a file opened
    // in between.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    // Forgetting the number makes a second call harmless, so the destructor may follow an explicit
    // Close.
    int Close() {
        int rc = 0;
        if (m_fd >= 0) rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// Loops because pread may return fewer bytes than asked. Reaching the end of the file early counts
// as failure, and out may then be partly filled.
bool ReadExactly(int fd, std::uint8_t* out, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

// "/a/book" gives "/a", "/book" gives "/" and "book" gives ".".
std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the file at path holds, without reading its records.
BookLoadReport ProbeBook(const std::string& path) {
    // The report is filled step by step, and an early return leaves the later fields at their
    // defaults. Callers therefore check exists and opened before trusting a size or a count.
    BookLoadReport r;
    r.folderExists = IsDirectory(FolderOf(path));
    struct stat st {};
    r.exists = ::stat(path.c_str(), &st) == 0;
    if (!r.exists) return r;
    r.regular = S_ISREG(st.st_mode);
    Fd fd(OpenRegularFile(path));
    // fstat replaces what stat found by path, so the size belongs to the file that was opened even
    // if the path was replaced in between.
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return r;
    r.opened = true;
    r.fileSize = std::uint64_t(st.st_size);
    std::uint8_t magic[4];
    if (r.fileSize >= 4 && ReadExactly(fd.get(), magic, 4, 0)) {
        r.magic = GetU32(magic);
        r.magicOk = r.magic == kBookMagic || r.magic == kOldBookMagic;
    }
    // The record count is worked out from the size, not read from the file: a header with two and
    // a half records behind it gives records 2 and half a record in tailBytes.
    if (r.magicOk && r.fileSize >= kBookHeaderSize) {
        std::uint64_t body = r.fileSize - kBookHeaderSize;
        // Capped while still 64 bits wide, since a huge file would otherwise overflow the int.
        r.records = int(std::min<std::uint64_t>(body / kBookRecordSize, 0x7fffffff));
        r.tailBytes = body % kBookRecordSize;
    }
    return r;
}

// A file that is there, holds bytes and is not a book must never be written over.
bool IsForeignFile(const BookLoadReport& r) { return r.opened && r.fileSize >= 4 && !r.magicOk; }

QString Quoted(std::string_view gbk) { return GbkToQString(gbk); }

}  // namespace

bool BookAllowSameSiteName() { return g_options.AllowSameSiteName; }
bool BookAddrFullName() { return g_options.AddrFullName; }

// ---- stored form ----

SiteRecord::Bytes EncodeStoredRecord(const SiteRecord& site) {
    // Works on a copy, so the caller's record keeps its passwords in clear.
    SiteRecord copy(site);
    // A password that fills its whole field loses its last byte here rather than being stored
    // without an end.
    copy.m_password[SiteRecord::kPasswordSize - 1] = 0;
    copy.m_proxyPassword[SiteRecord::kProxyPasswordSize - 1] = 0;
    copy.ClearStringTails();
    ScrambleField(copy.m_password, SiteRecord::kPasswordSize);
    ScrambleField(copy.m_proxyPassword, SiteRecord::kProxyPasswordSize);
    return copy.ToBytes();
}

// Replaces the whole of out and leaves its passwords in clear; stored must hold one full record.
void DecodeStoredRecord(const std::uint8_t* stored, SiteRecord& out) {
    out.FromBytes(stored);
    out.FixupAfterLoad();  // terminates both password fields before they are unscrambled
    UnscrambleField(out.m_password, SiteRecord::kPasswordSize);
    UnscrambleField(out.m_proxyPassword, SiteRecord::kProxyPasswordSize);
}

// ---- GBK text rules ----

std::string FoldAsciiCaseGbk(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // A lead byte at the very end has no partner and is taken as a single byte, which keeps i
        // inside the text.
        if (c >= 0x81 && c <= 0xFE && i + 1 < out.size()) {
            ++i;  // keep the pair whole: its trail byte may look like a letter
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = char(c + ('a' - 'A'));
        }
    }
    return out;
}

// Folding keeps the length, so differing sizes settle the answer without building two copies.
// "BBS" and "bbs" are the same name.
bool SameSiteName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && FoldAsciiCaseGbk(a) == FoldAsciiCaseGbk(b);
}

// Unless the full name is wanted, shows what follows the first "-": "North-Site" gives "Site",
// "A-B-C" gives "B-C", and a name ending in its only "-" gives an empty text.
std::string DisplayedSiteName(std::string_view name, bool fullName) {
    if (fullName) return std::string(name);
    // The "-" must be a character of its own, not the trail byte of a pair.
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
            ++i;
        } else if (c == '-') {
            return std::string(name.substr(i + 1));
        }
    }
    return std::string(name);
}

// Cuts between characters, never inside a pair: "a" followed by one pair, cut to 2 bytes, gives
// just "a", because 1 + 2 exceeds 2.
std::string CutGbk(std::string_view text, std::size_t maxBytes) {
    std::size_t end = 0;
    while (end < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[end]);
        std::size_t len = (c >= 0x81 && c <= 0xFE && end + 1 < text.size()) ? 2 : 1;
        if (end + len > maxBytes) break;
        end += len;
    }
    return std::string(text.substr(0, end));
}

// What a probe found wrong, from the string table.
constexpr int kEmptyBookText = 61463, kForeignBookText = 61464, kShortHeaderText = 61465,
              kTailIgnoredText = 61466;
// Why an import is refused.
constexpr int kNoBookText = 61457, kCannotOpenText = 61458, kPartialBookText = 61459,
              kNoSitesText = 61460;
constexpr int kTooManySitesText = 61461, kReadFailedText = 61462;

// "%2" stands in the text twice, and the single second arg call fills both places.
QString TooBigText(int records) {
    return QStringLiteral("地址簿有 %1 个站点，超过了 %2 个的上限：只读入了前 %2 "
                          "个；为免丢失其余站点，地址簿不会被改动。")
        .arg(records)
        .arg(kMaxBookSites);
}

// Each test relies on the ones before it, so their order matters. An unopened file gives an empty
// text too, so an empty answer alone does not mean that the book could be read.
QString BookLoadReport::Problem() const {
    if (!opened) return {};
    if (fileSize == 0) return LoadLangQString(kEmptyBookText);
    if (!magicOk) return LoadLangQString(kForeignBookText);
    if (fileSize < kBookHeaderSize) return LoadLangQString(kShortHeaderText).arg(fileSize);
    if (records > kMaxBookSites) return TooBigText(records);
    if (tailBytes > 0) return LoadLangQString(kTailIgnoredText).arg(tailBytes).arg(records);
    return {};
}

// The plain prompter shows nothing and answers No, so overwriting a site or creating a folder is
// declined where nobody can be asked.
void CBookPrompter::Message(const QString&, const QString&, Icon) {}
bool CBookPrompter::Ask(const QString&, const QString&) { return false; }

// ---- CAddrBook ----

CAddrBook::CAddrBook() {
    m_site.InitFromUrl("", 23, SiteFireBird);
    // InsertSite and ImportSites test this copy, not the program option itself.
    m_allowSameSiteName = BookAllowSameSiteName();
}

// One byte is kept for the terminator, and a pair at the limit is dropped whole.
void CAddrBook::SetOwnerName(std::string_view name) {
    SetFieldText(m_ownerName, CutGbk(name, kOwnerNameSize - 1));
}

void CAddrBook::Message(const QString& text, const QString& caption, CBookPrompter::Icon icon) {
    m_prompter->Message(text, caption, icon);
}

bool CAddrBook::Ask(const QString& text, const QString& caption) {
    return m_prompter->Ask(text, caption);
}

// Does nothing here. It is called after a reload with the row to select, or -1 for none.
void CAddrBook::OnBookReloaded(int) {}

bool CAddrBook::CheckBookVersion(const std::string& path) {
    BookLoadReport r = ProbeBook(path);
    // A FIFO or a device in the book's place is never read (it would hold the program).
    if (r.exists && !r.regular)
        Message(QStringLiteral("%1 不是普通文件，不能作为地址簿读入。")
                    .arg(QFile::decodeName(QByteArray::fromStdString(path))),
                kCaption, CBookPrompter::Icon::Stop);
    // A missing file ends here without a message.
    if (!r.opened) return false;
    // Looks at the magic alone: a book with a right magic but a cut-off header passes, and its
    // probe counts no records.
    if (r.magicOk) return true;
    Message(r.Problem());
    return false;
}

// An empty path means the current book. showErrors covers a file that cannot be opened; a bad
// index or a record cut short just returns false.
bool CAddrBook::ReadSiteAt(int index, const std::string& path, bool showErrors) {
    const std::string& file = path.empty() ? m_bookPath : path;
    Fd fd(file.empty() ? -1 : OpenRegularFile(file));
    if (!fd.ok()) {
        if (showErrors) Message(QStringLiteral("打开地址薄文件错误"));
        return false;
    }
    struct stat st {};
    if (index < 0 || ::fstat(fd.get(), &st) != 0) return false;
    // Widened before multiplying, so a large index cannot overflow an int.
    std::uint64_t offset = kBookHeaderSize + std::uint64_t(index) * kBookRecordSize;
    SiteRecord::Bytes bytes;
    if (offset >= std::uint64_t(st.st_size) ||
        !ReadExactly(fd.get(), bytes.data(), bytes.size(), off_t(offset)))
        return false;
    // Reached once the whole record has been read, so a failed read leaves m_site as it was.
    DecodeStoredRecord(bytes.data(), m_site);
    return true;
}

// The old list is dropped first, so a failure leaves it empty. A file that cannot be opened is
// reported in either mode; withInterface adds the probe's complaints and the OnBookReloaded call.
// True means that the file was opened, not that it was sound: m_lastLoad holds the details.
bool CAddrBook::ReloadBook(bool withInterface) {
    m_siteNames.clear();
    m_siteCount = 0;
    m_lastLoad = {};
    if (m_bookPath.empty()) return false;
    m_lastLoad = ProbeBook(m_bookPath);
    if (!m_lastLoad.opened) {
        Message(m_lastLoad.exists ? QStringLiteral("打开地址簿文件失败。")
                                  : QStringLiteral("指定的地址簿文件或路径未找到。"),
                kCaption, CBookPrompter::Icon::Information);
        return false;
    }
    Fd fd(OpenRegularFile(m_bookPath));
    SiteRecord::Bytes bytes;
    for (int i = 0; fd.ok() && i < m_lastLoad.RecordsRead(); ++i) {
        off_t offset = off_t(kBookHeaderSize + std::uint64_t(i) * kBookRecordSize);
        if (!ReadExactly(fd.get(), bytes.data(), bytes.size(), offset)) break;
        // Each pass overwrites m_site, which ends up holding the last record read. Callers that
        // need another site there copy it in after the reload.
        DecodeStoredRecord(bytes.data(), m_site);
        m_siteNames.emplace_back(m_site.Name());
    }
    // Taken from the names really read, so the count and the list agree even if a read stopped the
    // loop early.
    m_siteCount = int(m_siteNames.size());
    if (withInterface) {
        QString problem = m_lastLoad.Problem();
        if (!problem.isEmpty()) Message(problem, kCaption, CBookPrompter::Icon::Information);
        OnBookReloaded(-1);
    }
    return true;
}

// The result points at m_site, so the next read or reload changes it; copy the record to keep it.
// Null stands for an unusable book as well as for an unknown name.
const SiteRecord* CAddrBook::FindSite(std::string_view ownerName, const std::string& bookPath,
                                      std::string_view siteName) {
    // Copied first: the name may be one of our own m_siteNames, which the reload replaces.
    const std::string wanted(siteName);
    SetOwnerName(ownerName);
    m_bookPath = bookPath;
    // Reset first, so that after a failed search UpdateSite cannot pick up the number from an
    // earlier one.
    m_foundIndex = -1;
    if (!CheckBookVersion(m_bookPath) || !ReloadBook(false)) return nullptr;
    int index = IndexOfName(wanted);
    if (index < 0 || !ReadSiteAt(index)) return nullptr;
    m_foundIndex = index;
    return &m_site;
}

// Of several sites with the same name the first is found; -1 means none.
int CAddrBook::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < m_siteNames.size(); ++i)
        if (SameSiteName(m_siteNames[i], name)) return int(i);
    return -1;
}

// Writes exactly kBookHeaderSize bytes, zeroed first. The owner name is cut one byte short of its
// field so that a zero follows it, and the field is scrambled whole before it is copied in.
void CAddrBook::WriteHeader(std::uint8_t* out) const {
    std::memset(out, 0, kBookHeaderSize);
    PutU32(out, m_bookMagic);
    char owner[kBookOwnerSize] = {};
    std::string name = CutGbk(FieldText(m_ownerName), kBookOwnerSize - 1);
    std::memcpy(owner, name.data(), name.size());
    ScrambleField(owner, kBookOwnerSize);
    std::memcpy(out + kBookOffOwner, owner, kBookOwnerSize);
}

// Steps that keep the loaded list as it is, for a caller to change or extend. A record of the file
// that is not in the list would be lost by writing them.
std::vector<CAddrBook::Step> CAddrBook::AllSteps() const {
    std::vector<Step> steps(static_cast<std::size_t>(std::max(m_siteCount, 0)));
    for (int i = 0; i < m_siteCount; ++i) steps[std::size_t(i)].index = i;
    return steps;
}

// A book already over the limit refuses every rewrite, even one that deletes sites, because just
// its first kMaxBookSites sites are loaded and the rest would be dropped. A new count equal to the
// limit is still accepted.
bool CAddrBook::RefusedForSize(int recordsInBook, std::size_t newCount) {
    if (recordsInBook > kMaxBookSites) {
        Message(TooBigText(recordsInBook), kCaption, CBookPrompter::Icon::Stop);
        return true;
    }
    if (newCount > std::size_t(kMaxBookSites)) {
        Message(QStringLiteral("地址簿最多只能有 %1 个站点，地址簿未作改动。").arg(kMaxBookSites),
                kCaption, CBookPrompter::Icon::Stop);
        return true;
    }
    return false;
}

// Checks the size, builds the image, then writes it; a failure in the first two leaves the file
// untouched. The site pointers in the steps must stay valid until this returns, and bringing
// m_siteNames up to date is left to the caller.
bool CAddrBook::Rewrite(const std::vector<Step>& steps, Header header, const QString& failText) {
    if (m_bookPath.empty() || RefusedForSize(ProbeBook(m_bookPath).records, steps.size()))
        return false;
    std::vector<std::uint8_t> image;
    return BuildImage(steps, header, image) && WriteImage(m_bookPath, image, failText);
}

// Reads old records from m_bookPath even when the image is meant for another file, as in
// ExportSites.
bool CAddrBook::BuildImage(const std::vector<Step>& steps, Header header,
                           std::vector<std::uint8_t>& image) {
    BookLoadReport probe = ProbeBook(m_bookPath);
    if (IsForeignFile(probe)) {
        Message(QStringLiteral("地址本版本不兼容!"));
        return false;
    }
    Fd book(probe.opened ? OpenRegularFile(m_bookPath) : -1);

    // The new book in memory first: nothing is created until every record was read.
    image.assign(kBookHeaderSize + steps.size() * kBookRecordSize, 0);
    // KeepStored carries the old header over byte for byte, including its owner field. Without a
    // whole, readable header a new one is written instead.
    bool keepStored = header == Header::KeepStored && probe.magicOk &&
                      probe.fileSize >= kBookHeaderSize &&
                      ReadExactly(book.get(), image.data(), kBookHeaderSize, 0);
    // Clears the header area first, so bytes from a failed read above do not remain in it.
    if (!keepStored) WriteHeader(image.data());
    std::uint8_t* out = image.data() + kBookHeaderSize;
    for (const Step& step : steps) {
        SiteRecord site;
        if (step.site) {
            site.CopyFrom(*step.site);
        } else {
            SiteRecord::Bytes bytes;
            off_t offset = off_t(kBookHeaderSize + std::uint64_t(step.index) * kBookRecordSize);
            // Checked against the file as it is now, not against m_siteCount, so a book that
            // shrank since it was loaded stops the edit instead of losing a site.
            if (!book.ok() || step.index < 0 || step.index >= probe.records ||
                !ReadExactly(book.get(), bytes.data(), bytes.size(), offset)) {
                Message(QStringLiteral("读取地址簿中的第 %1 个站点失败，地址簿未作改动。")
                            .arg(step.index + 1),
                        kCaption, CBookPrompter::Icon::Stop);
                return false;
            }
            DecodeStoredRecord(bytes.data(), site);
        }
        // Old records are decoded and encoded again rather than copied, so every record in the
        // image has passed through the same clean-up.
        SiteRecord::Bytes stored = EncodeStoredRecord(site);
        std::memcpy(out, stored.data(), stored.size());
        out += stored.size();
    }
    return true;
}

bool CAddrBook::WriteImage(const std::string& target, const std::vector<std::uint8_t>& image,
                           const QString& failText) {
    // A temporary of a fresh name, so that two copies saving at once never meet in one.
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    // The file holds passwords, so its mode gives access to the owner alone.
    if (WriteFileWholeWithMode(target, bytes, 0600)) return true;
    // errno is read before Message runs, since showing a message could change it. A full disk, a
    // spent quota or an I/O error gets the text about writing; other causes get the caller's.
    const bool writeFailed = errno == ENOSPC || errno == EDQUOT || errno == EIO;
    Message(writeFailed ? QStringLiteral("写入地址簿失败，地址簿未作改动。") : failText, kCaption,
            CBookPrompter::Icon::Stop);
    return false;
}

// The record keeps its place, but the whole book is still rewritten. No number shifts, so the list
// is corrected by hand without a reload, and OnBookReloaded is not called.
bool CAddrBook::WriteInPlace(int index, const SiteRecord& site) {
    std::vector<Step> steps = AllSteps();
    if (index < 0 || index >= int(steps.size())) return false;
    steps[std::size_t(index)] = Step{-1, &site};
    if (!Rewrite(steps, Header::KeepStored, QStringLiteral("不能写入到站点"))) return false;
    m_siteNames[std::size_t(index)] = std::string(site.Name());
    m_site.CopyFrom(site);
    return true;
}

// A negative index means to look the site up by name. The record last found by FindSite is
// preferred while it still bears that name, which matters when names repeat. The result 0 covers
// both no such site and a failed write.
int CAddrBook::UpdateSite(const SiteRecord& site, int index) {
    if (index < 0) {
        bool foundStill = m_foundIndex >= 0 && m_foundIndex < m_siteCount &&
                          SameSiteName(m_siteNames[std::size_t(m_foundIndex)], site.Name());
        index = foundStill ? m_foundIndex : IndexOfName(site.Name());
    }
    if (index < 0 || index >= m_siteCount) return 0;
    return WriteInPlace(index, site) ? 1 : 0;
}

// Starts from the records the file holds now, not from the loaded list, so it also works before
// any reload. It does not look for a site of the same name.
bool CAddrBook::AppendSite(const SiteRecord& site) {
    if (m_bookPath.empty()) return false;
    BookLoadReport probe = ProbeBook(m_bookPath);
    if (IsForeignFile(probe)) {
        Message(QStringLiteral("地址本版本不兼容!"));
        return false;
    }
    // Refused before the question about the folder, so no folder is created for a book that could
    // not be written.
    if (RefusedForSize(probe.records, std::size_t(probe.records) + 1)) return false;
    std::vector<Step> steps;
    Header header = Header::Fresh;
    if (probe.magicOk && probe.fileSize >= kBookHeaderSize) {
        for (int i = 0; i < probe.records; ++i) steps.push_back(Step{i, nullptr});
        header = Header::KeepStored;
    } else if (!probe.folderExists) {
        std::string folder = FolderOf(m_bookPath);
        if (!Ask(QStringLiteral("目录%1不存在，是否创建？").arg(Quoted(folder)), kCaption))
            return false;
        // Creates one level: if the parent is missing too, this fails and the site is not added.
        if (::mkdir(folder.c_str(), 0700) != 0) {
            Message(QStringLiteral("不能打开地址簿文件"), kCaption, CBookPrompter::Icon::Stop);
            return false;
        }
    }
    steps.push_back(Step{-1, &site});
    if (!Rewrite(steps, header, QStringLiteral("不能打开地址簿文件"))) return false;
    ReloadBook(false);  // the names follow the file, whatever the list held before
    // The reload left the last record read in m_site.
    m_site.CopyFrom(site);
    return true;
}

// Returns the row where the site ended up, or -1. A negative position appends without looking at
// names, and one past the end is pulled back to the end. If the name is taken and duplicates are
// not allowed, a Yes overwrites the existing site, so the result is its row and not position.
int CAddrBook::InsertSite(int position, const SiteRecord& site) {
    int result = -1;
    int existing = IndexOfName(site.Name());
    if (position < 0) {
        // AppendSite has reloaded the list, so the new site is the last row.
        if (AppendSite(site)) result = m_siteCount - 1;
    } else if (existing < 0 || m_allowSameSiteName) {
        position = std::min(position, m_siteCount);
        std::vector<Step> steps = AllSteps();
        steps.insert(steps.begin() + position, Step{-1, &site});
        if (Rewrite(steps, Header::Fresh, QStringLiteral("不能写入到站点"))) {
            result = position;
            m_site.CopyFrom(site);
        }
    } else {
        QString text = QStringLiteral("站点\"%1\"已经存在！覆盖否?").arg(Quoted(site.Name()));
        if (Ask(text, kCaption) && WriteInPlace(existing, site)) result = existing;
    }
    // Done after a failure too, so the list shows what the file holds.
    ReloadBook(false);
    OnBookReloaded(m_siteCount > 0 ? result : -1);
    return result;
}

// order gives the old record numbers in their new sequence; a number left out is deleted, which is
// how DeleteSites uses it.
bool CAddrBook::Reorder(std::vector<int> order, int selectRow, const QString& failText) {
    std::vector<Step> steps;
    for (int i : order) steps.push_back(Step{i, nullptr});
    bool ok = Rewrite(steps, Header::Fresh, failText);
    ReloadBook(false);
    OnBookReloaded(ok ? selectRow : -1);
    return ok;
}

namespace {
std::vector<int> Identity(int n) {
    std::vector<int> v(std::size_t(std::max(n, 0)));
    std::iota(v.begin(), v.end(), 0);
    return v;
}
}  // namespace

// The first row cannot move up, and a refused move leaves the file alone. With 4 sites, c = 2
// gives the order 0, 2, 1, 3 and selects row 1.
bool CAddrBook::MoveSiteUp(int c) {
    if (c < 1 || c >= m_siteCount) return false;
    std::vector<int> order = Identity(m_siteCount);
    std::swap(order[std::size_t(c)], order[std::size_t(c - 1)]);
    return Reorder(order, c - 1, QStringLiteral("不能移动站点"));
}

bool CAddrBook::MoveSiteDown(int c) {
    // The last row is refused, since c + 1 would lie outside the order.
    if (c < 0 || c >= m_siteCount - 1) return false;
    std::vector<int> order = Identity(m_siteCount);
    std::swap(order[std::size_t(c)], order[std::size_t(c + 1)]);
    return Reorder(order, c + 1, QStringLiteral("不能移动站点"));
}

bool CAddrBook::MoveSiteToTop(int c) {
    if (c < 1 || c >= m_siteCount) return false;
    std::vector<int> order = Identity(m_siteCount);
    // A rotation keeps the other sites in sequence, which a swap would not: with 4 sites, c = 2
    // gives 2, 0, 1, 3.
    std::rotate(order.begin(), order.begin() + c, order.begin() + c + 1);
    return Reorder(order, 0, QStringLiteral("不能移动站点"));
}

bool CAddrBook::MoveSiteToEnd(int c) {
    if (c < 0 || c >= m_siteCount - 1) return false;
    std::vector<int> order = Identity(m_siteCount);
    // With 4 sites, c = 1 gives 0, 2, 3, 1.
    std::rotate(order.begin() + c, order.begin() + c + 1, order.end());
    return Reorder(order, m_siteCount - 1, QStringLiteral("不能移动站点"));
}

// Repeated and out-of-range numbers are ignored; if none is left, the file is not rewritten.
bool CAddrBook::DeleteSites(const std::vector<int>& indexes) {
    std::vector<bool> gone(std::size_t(std::max(m_siteCount, 0)), false);
    int first = -1;
    for (int i : indexes) {
        if (i < 0 || i >= m_siteCount) continue;
        gone[std::size_t(i)] = true;
        if (first < 0 || i < first) first = i;
    }
    if (first < 0) return false;
    std::vector<int> order;
    for (int i = 0; i < m_siteCount; ++i)
        if (!gone[std::size_t(i)]) order.push_back(i);
    // The lowest deleted row now holds the next surviving site: deleting 1 and 3 of 5 leaves 0, 2,
    // 4 and selects row 1, the old site 2. If the end of the list was deleted, nothing is
    // selected.
    int select = first < int(order.size()) ? first : -1;
    return Reorder(order, select, QStringLiteral("创建临时文件失败"));
}

// Reorders the file itself, not just the display. The keys stay in old record order, because the
// sort moves numbers and looks its keys up by them; sites with equal keys keep their sequence.
bool CAddrBook::SortBook(bool fullNames) {
    std::vector<std::string> keys;
    for (const std::string& name : m_siteNames)
        keys.push_back(FoldAsciiCaseGbk(DisplayedSiteName(name, fullNames)));
    std::vector<int> order = Identity(m_siteCount);
    // GBK byte order puts the common characters in pinyin order, as a Chinese collation does.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
    return Reorder(order, -1, QStringLiteral("创建临时文件失败！"));
}

// The block is a small head followed by records in their stored form, passwords scrambled as in
// the file. The records come from the book file, and m_site is left holding the last one read.
QByteArray CAddrBook::CopySitesBlock(const std::vector<int>& indexes) {
    QByteArray block;
    if (indexes.empty()) return block;
    block.resize(qsizetype(kClipOffRecords));
    std::uint32_t placed = 0;
    for (int i : indexes) {
        // An unreadable site is left out, which is why the count is written after the loop.
        if (!ReadSiteAt(i, {}, true)) continue;
        SiteRecord::Bytes stored = EncodeStoredRecord(m_site);
        block.append(reinterpret_cast<const char*>(stored.data()), qsizetype(stored.size()));
        ++placed;
    }
    // Taken after the last append, since growing the block may move its bytes.
    auto* head = reinterpret_cast<std::uint8_t*>(block.data());
    PutU32(head, m_bookMagic);
    PutU32(head + kClipOffCount, placed);
    return block;
}

// Returns the number of sites pasted, or -1 for a block with another magic or with fewer records
// than it claims. Each site is a rewrite of its own: if the third of five fails or its overwrite
// is declined, the first two stay and the result is 2.
int CAddrBook::PasteSitesBlock(const QByteArray& block) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(block.constData());
    std::uint64_t size = std::uint64_t(block.size());
    if (size < kClipOffRecords || GetU32(data) != m_bookMagic) return -1;
    // Held in 64 bits so that a huge count in the block cannot wrap the size check below.
    std::uint64_t count = GetU32(data + kClipOffCount);
    if (kClipOffRecords + count * kBookRecordSize > size) {
        Message(QStringLiteral("剪贴板中的站点数据不完整，没有粘贴。"), kCaption,
                CBookPrompter::Icon::Stop);
        return -1;
    }
    int inserted = 0;
    int position = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        SiteRecord site;
        DecodeStoredRecord(data + kClipOffRecords + i * kBookRecordSize, site);
        int at = InsertSite(position, site);
        if (at < 0) {
            Message(QStringLiteral("插入站点错误！"));
            break;
        }
        ++inserted;
        // The next site goes behind the one just placed, which keeps the block's sequence, also
        // after an overwrite further down the list.
        position = at + 1;
    }
    return inserted;
}

// Adds all accepted sites in one rewrite, so either all of them arrive or none. Returns how many
// were added, 0 without touching the file if all were skipped, or -1 on failure.
int CAddrBook::ImportSites(const std::vector<SiteRecord>& sites, int& skipped) {
    skipped = 0;
    std::vector<Step> steps = AllSteps();
    std::vector<std::string> names = m_siteNames;
    for (const SiteRecord& site : sites) {
        const bool taken = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return SameSiteName(n, site.Name());
        });
        if (taken && !m_allowSameSiteName) {
            ++skipped;
            continue;
        }
        // Accepted names join the comparison, so duplicates inside the import are caught too: with
        // "A" in the book, importing "a", "B" and "b" adds one and skips two.
        names.emplace_back(site.Name());
        steps.push_back(Step{-1, &site});
    }
    const int first = m_siteCount;
    const int added = int(steps.size()) - first;
    if (added == 0) return 0;
    const bool ok = Rewrite(steps, Header::Fresh, QStringLiteral("不能写入到站点"));
    ReloadBook(false);
    OnBookReloaded(ok ? first : -1);
    return ok ? added : -1;
}

bool CAddrBook::ExportSites(const std::vector<int>& indexes, const std::string& path) {
    std::vector<Step> steps;
    for (int i : indexes) steps.push_back(Step{i, nullptr});
    std::vector<std::uint8_t> image;
    // The current book is just read here. The exported file gets a new header with this book's
    // magic and owner name.
    return !path.empty() && BuildImage(steps, Header::Fresh, image) &&
           WriteImage(path, image, QStringLiteral("不能创建文件：%1").arg(Quoted(path)));
}

// ---- import ----

namespace {

// Why a whole book cannot be imported, from what its probe found; empty when it can.
QString ImportProblem(const BookLoadReport& r) {
    if (!r.exists) return LoadLangQString(kNoBookText);
    if (!r.opened) return LoadLangQString(kCannotOpenText);
    if (r.fileSize == 0 || !r.magicOk || r.fileSize < kBookHeaderSize) return r.Problem();
    // Stricter than an ordinary load, which merely reports leftover bytes and reads the whole
    // records before them.
    if (r.tailBytes > 0) return LoadLangQString(kPartialBookText).arg(r.tailBytes);
    if (r.records == 0) return LoadLangQString(kNoSitesText);
    if (r.records > kMaxImportSites)
        return LoadLangQString(kTooManySitesText).arg(r.records).arg(kMaxImportSites);
    return {};
}

// A text field of a stored record that ends inside the field and holds no control byte (a
// line break in a host name would reach the connection and the session's title).
bool IsCleanField(const char* field, std::size_t size) {
    const std::string_view text = FieldText(field, size);
    // A text as long as its field has no terminator. The cast matters where char is signed: GBK
    // bytes would be negative there and count as control characters.
    return text.size() < size && std::none_of(text.begin(), text.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
           });
}

template <std::size_t N>
bool IsCleanField(const char (&field)[N]) {
    return IsCleanField(field, N);
}

// A password field as stored: its terminator kept by the scrambler, its bytes checked clear.
template <std::size_t N>
bool IsCleanSecret(const char (&stored)[N]) {
    // Unscrambled in a copy, so the record under test stays as stored.
    char clear[N];
    std::memcpy(clear, stored, N);
    UnscrambleField(clear, N);
    return IsCleanField(clear);
}

bool IsCleanTable(const LoginPromptTable& table) {
    // The count comes from the file and bounds the loop below, so it is checked before it is used
    // to index the entries.
    if (table.m_count < 0 || table.m_count > LoginPromptTable::kMaxEntries) return false;
    for (int i = 0; i < table.m_count; ++i) {
        const LoginPromptEntry& e = table.m_entries[i];
        if (!IsCleanField(e.m_prompt) || !IsCleanField(e.m_reply) || e.m_stop > 1) return false;
    }
    return true;
}

// Why a record of a file to import cannot be a site this program wrote; empty for a sound one.
// A file whose magic is right may still hold anything behind it.
QString DamagedRecordReason(const std::uint8_t* stored) {
    SiteRecord raw;
    // Loaded without FixupAfterLoad, which would put in the missing password terminators that are
    // checked for below.
    raw.FromBytes(stored);
    const SiteDisplaySettings& d = raw.m_display;
    if (raw.m_port < 1 || raw.m_port > 65535)
        return QStringLiteral("端口 %1 不在 1 到 65535 之间").arg(raw.m_port);
    if (raw.m_proxyPort > 65535)
        return QStringLiteral("代理端口 %1 不在 0 到 65535 之间").arg(raw.m_proxyPort);
    if (raw.m_siteType > kSiteTypeMax || raw.m_proxyType < ProxyNone ||
        raw.m_proxyType > ProxyHttp || d.m_termMode > TermFull ||
        d.m_inputConversion > InputGbToUtf8 || d.m_displayConversion > DisplayUtf8ToGb ||
        d.m_colorScheme < 0 || d.m_colorScheme > SiteDisplaySettings::kCustomColorScheme)
        return QStringLiteral("站点类型、代理类型、终端类型、转换或配色超出范围");
    if (raw.m_ssh > 1 || raw.m_autoLoginOn > 1 || d.m_enterSendsCr > 1 || d.m_siteHandlesDbcs > 1)
        return QStringLiteral("开关的值不是 0 或 1");
    if (!IsCleanField(raw.m_name) || !IsCleanField(raw.m_host) || !IsCleanField(raw.m_user) ||
        !IsCleanField(raw.m_proxyEndMarker) || !IsCleanField(raw.m_proxyHost) ||
        !IsCleanField(raw.m_proxyUser) || !IsCleanField(d.m_fontFace) ||
        !IsCleanSecret(raw.m_password) || !IsCleanSecret(raw.m_proxyPassword))
        return QStringLiteral("文字没有结尾或含有控制字符");
    if (!IsCleanTable(raw.m_autoLogin) || !IsCleanTable(raw.m_proxyLogin))
        return QStringLiteral("自动登录表损坏");
    return {};
}

}  // namespace

// All or nothing: whenever this returns false, out is empty and problem holds the text to show.
bool ReadWholeBook(const std::string& path, std::vector<SiteRecord>& out, QString& problem) {
    out.clear();
    const BookLoadReport probe = ProbeBook(path);
    problem = ImportProblem(probe);
    if (!problem.isEmpty()) return false;
    Fd fd(OpenRegularFile(path));
    // ImportProblem has already limited the record count, which bounds this allocation.
    std::vector<std::uint8_t> body(std::size_t(probe.records) * kBookRecordSize);
    if (!fd.ok() || !ReadExactly(fd.get(), body.data(), body.size(), off_t(kBookHeaderSize))) {
        problem = LoadLangQString(kReadFailedText);
        return false;
    }
    out.resize(std::size_t(probe.records));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* stored = body.data() + i * kBookRecordSize;
        // Tested on the stored bytes, before DecodeStoredRecord repairs them.
        if (const QString reason = DamagedRecordReason(stored); !reason.isEmpty()) {
            problem =
                QStringLiteral("第 %1 个站点已损坏（%2），文件未导入。").arg(i + 1).arg(reason);
            out.clear();
            return false;
        }
        DecodeStoredRecord(stored, out[i]);
        if (out[i].Name().empty()) {
            problem = QStringLiteral("第 %1 个站点没有名字，文件已损坏。").arg(i + 1);
            out.clear();
            return false;
        }
    }
    return true;
}

// ---- helpers for the rest of the program ----

bool FindSiteInBook(std::string_view ownerName, const std::string& bookPath,
                    std::string_view siteName, SiteRecord& out) {
    CAddrBook book;
    const SiteRecord* found = book.FindSite(ownerName, bookPath, siteName);
    if (!found) return false;
    // Copied out because found points into the local book, which is gone on return.
    out.CopyFrom(*found);
    return true;
}

// Anything already at the path counts as success and is left alone; otherwise the book is made
// from the file of the same name with ".example" added.
bool CreateFromExample(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return true;
    const std::string example = path + ".example";
    Fd in(OpenRegularFile(example));
    // The size is limited before the buffer for the whole example is allocated.
    if (!in.ok() || ::fstat(in.get(), &st) != 0 || std::uint64_t(st.st_size) > kMaxBookBytes)
        return false;
    std::vector<std::uint8_t> bytes(std::size_t(st.st_size));
    if (!bytes.empty() && !ReadExactly(in.get(), bytes.data(), bytes.size(), 0)) return false;
    std::string folder = FolderOf(path);
    // The result is not checked here: without the folder, creating the file below fails.
    if (!IsDirectory(folder)) ::mkdir(folder.c_str(), 0700);
    // Only where nothing is: a book that appeared meanwhile is never overwritten.
    const bool ok = CreateFileWhole(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
    // If creation failed because another copy of the program made the book first, there is a book
    // all the same.
    return ok || ::stat(path.c_str(), &st) == 0;
}
