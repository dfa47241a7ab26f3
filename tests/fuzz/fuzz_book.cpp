// Address books and site records from any bytes: loading a damaged book, reading every
// record it holds, importing it, decoding a stored record and taking a site from a typed
// address. A decoded
// record is safe to use, and its stored form decodes and stores again to the same bytes.
#include "session/core/SiteRecord.h"
#include "settings/AddressBook.h"
#include "tests/fuzz/FuzzKit.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string address = in.ConsumeRandomLengthString(64);
    const int kind = in.ConsumeIntegralInRange(0, 7);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    SiteRecord typed;
    typed.InitFromUrl(address, 23, kind);

    if (bytes.size() >= SiteRecord::kByteSize) {
        SiteRecord site;
        DecodeStoredRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()), site);
        (void)site.Name();
        SiteRecord::Bytes stored = EncodeStoredRecord(site);
        SiteRecord again;
        DecodeStoredRecord(stored.data(), again);
        FUZZ_CHECK(EncodeStoredRecord(again) == stored);
    }

    const std::string path = fuzzkit::ScratchDir() + "/Address.bok";
    fuzzkit::WriteFile(path, bytes);
    CAddrBook book;  // the headless prompter: no dialogs
    book.m_bookPath = path;
    book.CheckBookVersion(path);
    book.ReloadBook();
    (void)book.m_lastLoad.Problem();
    const int records = std::min(book.m_siteCount, 64);
    for (int i = 0; i < records; ++i) book.ReadSiteAt(i);
    if (!book.m_siteNames.empty()) book.FindSite("", path, book.m_siteNames.front());
    book.PasteSitesBlock(QByteArray(bytes.data(), qsizetype(bytes.size())));

    // An import takes the file whole or not at all, and never a site without a name.
    std::vector<SiteRecord> imported;
    QString problem;
    const bool whole = ReadWholeBook(path, imported, problem);
    FUZZ_CHECK(whole == problem.isEmpty());
    FUZZ_CHECK(!whole || int(imported.size()) == book.m_siteCount);
    for (const SiteRecord& site : imported) FUZZ_CHECK(!site.Name().empty());
    return 0;
}
