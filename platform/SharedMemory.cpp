#include "platform/SharedMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

bool IsInSharedMapping(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    bool shared = false;
    bool lineStart = true;  // a long path comes in more than one piece: only a line's start is read
    char line[512];
    // Each line: "start-end perms offset device inode path"; the perms end in 's' or 'p'.
    while (std::fgets(line, sizeof line, maps)) {
        const bool starts = lineStart;
        lineStart = std::strchr(line, '\n') != nullptr;
        if (!starts) continue;
        std::uintmax_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%jx-%jx %4s", &start, &end, perms) != 3) continue;
        if (wanted < start || wanted >= end) continue;
        shared = perms[3] == 's';
        break;
    }
    std::fclose(maps);
    return shared;
}
