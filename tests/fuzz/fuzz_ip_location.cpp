// IP location databases and the user's own ranges from any bytes, with addresses actually looked
// up: the one at the end of the input and the start of each of the first index records, so that
// the records and their redirects are reached wherever their offsets point. A look-up ends, and
// its text is short and free of control bytes.
#include "session/core/ProgramPaths.h"
#include "tests/fuzz/FuzzKit.h"
#include "web/IpLocationDb.h"

#include <cstdint>
#include <filesystem>

namespace {

std::string Dotted(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) |
                (at + std::size_t(i) < bytes.size() ? std::uint8_t(bytes[at + std::size_t(i)]) : 0);
    return value;
}

void CheckPlace(const std::string& place) {
    // Two strings of at most 256 bytes, framed by four blanks at most.
    FUZZ_CHECK(place.size() <= 2 * 256 + 4);
    for (char c : place) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Taken from the end, so a database file as seed stays whole at the front.
    const std::uint32_t address = in.ConsumeIntegral<std::uint32_t>();
    const bool asRanges = in.ConsumeBool();
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    static const bool made = [] {
        g_programDir = fuzzkit::ScratchDir() + "/";
        std::filesystem::create_directories(g_programDir + "user");
        return true;
    }();
    (void)made;
    const std::string dbPath = g_programDir + "CoralWry.dat";
    const std::string rangesPath = g_programDir + "user/myips.txt";
    fuzzkit::WriteFile(dbPath, bytes);
    if (asRanges)
        fuzzkit::WriteFile(rangesPath, bytes);
    else
        std::filesystem::remove(rangesPath);

    CIpLocationDb db(dbPath);
    db.m_publisherTag = "CZ88.NET";
    CheckPlace(db.Lookup(Dotted(address)));
    const std::uint32_t first = Le32(bytes, 0);
    for (std::uint32_t i = 0; i < 8; ++i)
        CheckPlace(db.Lookup(
            Dotted(Le32(bytes, std::size_t(first) + i * IpLocationDbFile::kIndexRecordSize))));
    return 0;
}
