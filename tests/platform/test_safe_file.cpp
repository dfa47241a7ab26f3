// The program's writer on real files: whatever stands at the name (a link to a file elsewhere,
// a dangling link, a FIFO, an old file) is replaced whole, never written through or waited on,
// a write that cannot be made leaves nothing behind, and what a killed write left is found.
#include "platform/SafeFile.h"
#include "tests/lib/WholeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SafeFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vexal-safe-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "elsewhere", std::ios::binary) << "keep";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::size_t Entries() const {
        return std::size_t(std::distance(fs::directory_iterator(dir), {}));
    }
    fs::path dir;
};

}  // namespace

TEST_F(SafeFile, WhateverStandsAtTheNameIsReplacedNeverWrittenThrough) {
    const fs::path name = dir / "page.htm";
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"nothing", [] {}},
        {"an old file", [&] { std::ofstream(name, std::ios::binary) << "old and longer"; }},
        {"a link to a file elsewhere", [&] { fs::create_symlink(dir / "elsewhere", name); }},
        {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", name); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        fs::remove(name);
        c.plant();
        ASSERT_TRUE(WriteFileWhole(name.string(), "new")) << c.what;
        EXPECT_FALSE(fs::is_symlink(name)) << c.what;
        EXPECT_EQ(ReadWholeFile(name), "new") << c.what;
        EXPECT_EQ(ReadWholeFile(dir / "elsewhere"), "keep") << c.what;
        EXPECT_FALSE(fs::exists(dir / "nowhere")) << c.what;
        EXPECT_EQ(Entries(), 2u) << c.what << ": a temporary file was left";
    }
}

TEST_F(SafeFile, AWriteThatCannotBeMadeFailsAndLeavesNothing) {
    errno = 0;
    EXPECT_FALSE(WriteFileWhole((dir / "no-such-folder" / "x").string(), "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(WriteFileWhole((dir / "elsewhere" / "x").string(), "x"));  // a file is no folder
    fs::create_directory(dir / "folder");
    EXPECT_FALSE(WriteFileWhole((dir / "folder").string(), "x"));  // nor is a folder a file
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(ReadWholeFile(dir / "elsewhere"), "keep");
}

TEST_F(SafeFile, InPlaceWritesOpenOnlyARegularFileItself) {
    const fs::path name = dir / "log";
    fs::create_symlink(dir / "elsewhere", name);
    EXPECT_EQ(OpenRegularForWrite(name.string(), O_WRONLY | O_APPEND), -1);
    EXPECT_EQ(errno, ELOOP);
    fs::remove(name);
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);  // no reader: must not wait for one
    EXPECT_EQ(OpenRegularForWrite(name.string(), O_WRONLY | O_APPEND), -1);
    EXPECT_EQ(errno, EINVAL);
    fs::remove(name);
    const int fd = OpenRegularForWrite(name.string(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WriteAllBytes(fd, "line\n"));
    ::close(fd);
    EXPECT_EQ(ReadWholeFile(name), "line\n");
    EXPECT_EQ(ReadWholeFile(dir / "elsewhere"), "keep");
}

// A file that keeps the mode its user gave it, or a private one, gets exactly its mode whatever
// the umask; a file that may only be created never replaces what stands at its name.
TEST_F(SafeFile, ExactModesAndCreationWhereNothingIs) {
    const fs::path name = dir / "book";
    const mode_t umaskBefore = ::umask(077);
    ASSERT_TRUE(WriteFileWholeWithMode(name.string(), "one", 0644));
    ::umask(umaskBefore);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    fs::remove(name);
    ASSERT_TRUE(CreateFileWhole(name.string(), "first", 0600));
    EXPECT_EQ(ReadWholeFile(name), "first");
    const std::function<void()> plants[] = {
        [] {},  // the file just made
        [&] { fs::remove(name), fs::create_symlink(dir / "elsewhere", name); },
        [&] { fs::remove(name), fs::create_symlink(dir / "nowhere", name); },
    };
    for (const auto& plant : plants) {
        plant();
        errno = 0;
        EXPECT_FALSE(CreateFileWhole(name.string(), "second", 0600));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_FALSE(fs::exists(dir / "nowhere"));
        EXPECT_EQ(ReadWholeFile(dir / "elsewhere"), "keep");
        EXPECT_EQ(Entries(), 2u);
    }
}

// A log started anew: whatever stands at its name is replaced by an empty file of the asked
// mode, open for writing; a folder stays.
TEST_F(SafeFile, ANewFileInPlaceOfWhateverStoodThere) {
    const fs::path name = dir / "python.log";
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"nothing", [] {}},
        {"an old log", [&] { std::ofstream(name, std::ios::binary) << "old lines"; }},
        {"a link to a file elsewhere", [&] { fs::create_symlink(dir / "elsewhere", name); }},
        {"a dangling link", [&] { fs::create_symlink(dir / "nowhere", name); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        fs::remove(name);
        c.plant();
        const int fd = OpenNewFileInPlace(name.string(), 0600);
        ASSERT_GE(fd, 0) << c.what;
        EXPECT_TRUE(WriteAllBytes(fd, "new\n")) << c.what;
        ::close(fd);
        EXPECT_FALSE(fs::is_symlink(name)) << c.what;
        EXPECT_EQ(ReadWholeFile(name), "new\n") << c.what;
        EXPECT_EQ(fs::status(name).permissions(), fs::perms(0600)) << c.what;
        EXPECT_EQ(ReadWholeFile(dir / "elsewhere"), "keep") << c.what;
        EXPECT_FALSE(fs::exists(dir / "nowhere")) << c.what;
        EXPECT_EQ(Entries(), 2u) << c.what;
    }
    fs::remove(name);
    fs::create_directory(name);
    EXPECT_EQ(OpenNewFileInPlace(name.string(), 0600), -1);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(name));
    EXPECT_EQ(Entries(), 2u);
}

// The temporaries of killed writes go, of every file or of one; a write going on elsewhere
// holds its own, which stays, and so does anything that only looks like one.
TEST_F(SafeFile, LeftTemporariesGoAndHeldOnesStay) {
    const auto make = [&](const char* name) {
        std::ofstream(dir / name, std::ios::binary) << "half";
        return (dir / name).string();
    };
    const std::string left = make("page.htm.tmpAb12Cd"), other = make("Address.bok.tmpXy34Zw");
    const std::string held = make("page.htm.tmpHeld00");
    const std::string unlike[] = {make("page.htm.tmpAb12C"), make("page.htm.tmpAb12Cd.x"),
                                  make("page.htm.tmp-b12Cd"), make(".tmpAb12Cd")};
    fs::create_symlink(dir / "elsewhere", dir / "link.tmpAb12Cd");
    const int writer = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    RemoveLeftTemporaries(dir.string(), "page.htm");
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(other));  // another file's
    RemoveLeftTemporaries(dir.string());
    EXPECT_FALSE(fs::exists(other));
    EXPECT_TRUE(fs::exists(held));
    for (const std::string& name : unlike) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / "link.tmpAb12Cd"));
    ::close(writer);
    RemoveLeftTemporaries(dir.string());  // the write ended without putting it in place
    EXPECT_FALSE(fs::exists(held));
}

// Writers and a cleaner at work side by side, as two running copies are: every write ends
// whole, and the cleaner never takes a temporary from under a write.
TEST_F(SafeFile, ACleanerBesideWritersBreaksNoWrite) {
    const fs::path name = dir / "Address.bok";
    std::atomic<bool> writing{true};
    std::atomic<int> failed{0};
    std::thread cleaner([&] {
        while (writing) RemoveLeftTemporaries(dir.string());
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            const std::string text(4096, char('a' + w));
            for (int i = 0; i < 200; ++i)
                if (!WriteFileWholeWithMode(name.string(), text, 0600)) ++failed;
        });
    for (std::thread& t : writers) t.join();
    writing = false;
    cleaner.join();
    EXPECT_EQ(failed, 0);
    const std::string last = ReadWholeFile(name);
    EXPECT_TRUE(last == std::string(4096, 'a') || last == std::string(4096, 'b'));
    EXPECT_EQ(Entries(), 2u);
}
