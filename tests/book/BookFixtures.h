// Builds address-book files byte by byte for the tests: a header with any magic, whole records
// made from SiteRecord images, and whatever damage a case needs (short header, partial tail,
// unterminated fields, absurd counts).
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "tests/lib/WholeFile.h"

namespace bookfx {

using Bytes = std::vector<std::uint8_t>;

inline void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}
inline std::uint32_t GetLe32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

inline SiteRecord MakeSite(const std::string& name, const std::string& host, int port = 23,
                           const std::string& password = {}) {
    SiteRecord s;
    s.InitFromUrl(host, std::uint32_t(port), SiteFireBird);
    SetFieldText(s.m_name, name);
    SetFieldText(s.m_password, password);
    return s;
}

// The stored image of a record: password fields scrambled as a book holds them.
inline Bytes StoredImage(const SiteRecord& site) {
    SiteRecord copy(site);
    copy.ClearStringTails();
    ScrambleField(copy.m_password, SiteRecord::kPasswordSize);
    ScrambleField(copy.m_proxyPassword, SiteRecord::kProxyPasswordSize);
    SiteRecord::Bytes b = copy.ToBytes();
    return Bytes(b.begin(), b.end());
}

inline Bytes Header(std::uint32_t magic = 0xABCD4321) {
    Bytes b(200, 0);
    PutLe32(b, 0, magic);
    return b;
}

inline Bytes Book(const std::vector<SiteRecord>& sites, std::uint32_t magic = 0xABCD4321) {
    Bytes b = Header(magic);
    for (const SiteRecord& s : sites) {
        Bytes r = StoredImage(s);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    return Bytes(bytes.begin(), bytes.end());
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

inline ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline mode_t Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A fresh folder under the build's temporary space, removed by the destructor.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/vexal-book-XXXXXX";
        m_path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace bookfx
