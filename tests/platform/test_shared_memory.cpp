#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <memory>

namespace {
const long kPage = sysconf(_SC_PAGESIZE);

char* Map(int flags) {
    void* p = mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, flags | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<char*>(p);
}
}  // namespace

// Shared mappings (also a System V segment, as an X server's MIT-SHM image is) are told from
// private ones at every byte; an address outside any mapping is not shared.
TEST(SharedMemory, TellsSharedMappingsFromPrivateMemory) {
    char* shared = Map(MAP_SHARED);
    char* priv = Map(MAP_PRIVATE);
    ASSERT_TRUE(shared && priv);
    EXPECT_TRUE(IsInSharedMapping(shared));
    EXPECT_TRUE(IsInSharedMapping(shared + 4 * kPage - 1));
    EXPECT_FALSE(IsInSharedMapping(priv));
    EXPECT_FALSE(IsInSharedMapping(priv + 2 * kPage + 5));
    auto heap = std::make_unique<char[]>(1 << 20);
    EXPECT_FALSE(IsInSharedMapping(heap.get()));
    EXPECT_FALSE(IsInSharedMapping(nullptr));
    munmap(priv, 4 * kPage);
    EXPECT_FALSE(IsInSharedMapping(priv));

    const int id = shmget(IPC_PRIVATE, 2 * kPage, IPC_CREAT | 0600);
    ASSERT_NE(id, -1);
    void* segment = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    ASSERT_NE(segment, reinterpret_cast<void*>(-1));
    EXPECT_TRUE(IsInSharedMapping(static_cast<char*>(segment) + kPage));
    shmdt(segment);
    munmap(shared, 4 * kPage);
}
