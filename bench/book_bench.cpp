// Address-book file operations on a book of realistic size: loading the names, finding a site
// by name (what start-up and every command-line connection do) and one full rewrite.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "settings/AddressBook.h"

namespace {

class BenchBook {
public:
    explicit BenchBook(int sites) {
        char tmpl[] = "/tmp/vexal-bookbench-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        m_path = m_dir + "/Address.bok";
        // Written in one go: the book's own writers would rewrite it once per record.
        std::string bytes(kBookHeaderSize, '\0');
        bytes[0] = '\x21';
        bytes[1] = '\x43';
        bytes[2] = '\xcd';
        bytes[3] = '\xab';
        for (int i = 0; i < sites; ++i) {
            SiteRecord site;
            site.InitFromUrl("host" + std::to_string(i) + ".example.org", 23, SiteFireBird);
            SetFieldText(site.m_name, "Site " + std::to_string(i));
            SiteRecord::Bytes stored = EncodeStoredRecord(site);
            bytes.append(reinterpret_cast<const char*>(stored.data()), stored.size());
        }
        std::ofstream(m_path, std::ios::binary) << bytes;
    }
    ~BenchBook() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_dir, m_path;
};

void BM_ReloadBook(benchmark::State& state) {
    BenchBook file(int(state.range(0)));
    CAddrBook book;
    book.m_bookPath = file.path();
    for (auto _ : state) benchmark::DoNotOptimize(book.ReloadBook());
}
BENCHMARK(BM_ReloadBook)->Arg(50)->Arg(500);

void BM_FindSiteByName(benchmark::State& state) {
    BenchBook file(int(state.range(0)));
    for (auto _ : state) {
        SiteRecord out;
        benchmark::DoNotOptimize(FindSiteInBook("Guest", file.path(), "site 42", out));
    }
}
BENCHMARK(BM_FindSiteByName)->Arg(50)->Arg(500);

void BM_MoveSiteToTop(benchmark::State& state) {
    BenchBook file(int(state.range(0)));
    CAddrBook book;
    book.m_bookPath = file.path();
    book.ReloadBook();
    for (auto _ : state) benchmark::DoNotOptimize(book.MoveSiteToTop(book.m_siteCount - 1));
}
BENCHMARK(BM_MoveSiteToTop)->Arg(50)->Arg(500);

}  // namespace

BENCHMARK_MAIN();
