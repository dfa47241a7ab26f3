// Small pieces the fuzz harnesses share: cutting the input into the chunks a socket could
// deliver, and a private scratch folder for harnesses whose code under test reads files.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// An invariant of the code under test: a broken one stops the run with the line that broke,
// and libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzzkit {

// The body split into chunks of 1..maxChunk bytes, sizes drawn from seed, as TCP may cut a
// stream anywhere: escape sequences, GBK pairs and telnet commands cross chunk ends. (The
// sizes come from a seed, not from the input, so that a screen dump as seed stays whole.)
inline std::vector<std::string> Chunks(std::uint32_t seed, const std::string& body,
                                       std::size_t maxChunk) {
    std::minstd_rand draw(seed | 1);
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t n = 1 + draw() % maxChunk;
        out.push_back(body.substr(at, n));
        at += n;
    }
    return out;
}

// A folder of this process in memory (/dev/shm, else /tmp), made once and reused by every
// run: the INI and book writers sync each file they write, which a disk makes slow.
inline const std::string& ScratchDir() {
    // Kept as plain bytes: the exit handler runs after static strings are destroyed.
    static char made[32] = "/dev/shm/vexal-fuzz-XXXXXX";
    static const std::string dir = [] {
        if (!::mkdtemp(made)) {
            std::snprintf(made, sizeof made, "%s", "/tmp/vexal-fuzz-XXXXXX");
            if (!::mkdtemp(made)) std::abort();
        }
        // libFuzzer ends a timed run with exit(): the folder goes with the process.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::string(made);
    }();
    return dir;
}

inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

}  // namespace fuzzkit
