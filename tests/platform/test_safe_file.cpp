// The program's writer on real files: whatever stands at the name (a link to a file elsewhere,
// a dangling link, a FIFO, an old file) is replaced whole, never written through or waited on,
// and a write that cannot be made leaves nothing behind.
#include "platform/SafeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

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
        EXPECT_EQ(ReadAll(name), "new") << c.what;
        EXPECT_EQ(ReadAll(dir / "elsewhere"), "keep") << c.what;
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
    EXPECT_EQ(ReadAll(dir / "elsewhere"), "keep");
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
    EXPECT_EQ(ReadAll(name), "line\n");
    EXPECT_EQ(ReadAll(dir / "elsewhere"), "keep");
}
