// The key bindings without a window: key names, binding rules, the user's binding file.
#include "shell/keys/AccelManager.h"
#include "tests/lib/WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes can be read back as soon as this returns.
void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a manager with three commands and three bindings: 32804 has Alt+Q and a locked
// Alt+F1, 32865 a locked F1, and 32841 none. No window is needed, because the owner callback keeps
// the table that would be put in force in applied.
class AccelFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Tests within one process reuse the name, which works because TearDown removes the
        // folder.
        dir = fs::temp_directory_path() / ("vexal-accel-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        manager.m_path = (dir / "myaccel.dat").string();
        manager.SetOwner(
            [this](const std::vector<AccelEntry>& table) {
                applied = table;
                return true;
            },
            {}, false);
        // A menu command with a default binding, one without, and locked keys.
        ASSERT_TRUE(manager.AddAccel(kAccelVirtKey | kAccelAlt, 32804, 'Q', "File/Quick", false));
        ASSERT_TRUE(manager.AddCommand(32841, "File/Book"));
        ASSERT_TRUE(manager.AddAccel(kAccelVirtKey, 32865, 0x70, "F1", true));
        ASSERT_TRUE(manager.AddAccel(kAccelVirtKey | kAccelAlt, 32804, 0x70, "File/Quick", true));
        // Called after the additions, since this is the state RestoreDefaults goes back to.
        // Bindings added later by a test are not part of it.
        manager.SaveDefaults();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    CAcceleratorManager manager;
    std::vector<AccelEntry> applied;
};

}  // namespace

TEST(KeyNames, TableLookupsAndBindingTexts) {
    EXPECT_EQ(KeyNameToVk("return"), 13);
    EXPECT_EQ(KeyNameToVk("Ctrl"), 0);  // modifiers are no keys
    EXPECT_EQ(KeyNameToVk("nosuchkey"), 0);
    EXPECT_EQ(VkToKeyString(8), "BACK");
    EXPECT_EQ(VkToKeyString(0x99), "");
    const std::pair<int, const char*> rows[] = {
        {16, "SHIFT"},    {17, "CONTROL"},       {18, "MENU"}, {33, "PRIOR"},    {34, "NEXT"},
        {96, "NUMPAD0"},  {112, "F1"},           {135, "F24"}, {144, "NUMLOCK"}, {145, "VK_SCROLL"},
        {246, "VK_ATTN"}, {254, "VK_OEM_CLEAR"}, {'Z', "Z"},   {'0', "0"}};
    for (const auto& [vk, name] : rows) EXPECT_EQ(VkToKeyString(vk), name) << vk;

    EXPECT_EQ(
        CAccelsOb(kAccelVirtKey | kAccelControl | kAccelAlt | kAccelShift, 0x74, false).GetString(),
        "Ctrl+Alt+Shift+F5");
    // Key 0 gives an empty text, modifiers included. An unknown key such as 0x99 keeps its "Alt+"
    // and reports an error instead.
    EXPECT_EQ(CAccelsOb(kAccelVirtKey | kAccelControl, 0, false).GetString(), "");
    std::string error;
    g_accelErrorSink = [&error](const char* text) { error = text; };
    EXPECT_EQ(CAccelsOb(kAccelVirtKey | kAccelAlt, 0x99, false).GetString(), "Alt+");
    EXPECT_EQ(error, "Internal error : (CAccelsOb::GetString) m_wKey invalid");
    // The sink refers to the local variable error, so it must be removed before the test returns.
    g_accelErrorSink = nullptr;

    CAccelsOb accel;
    // The low half 0x0041 is 'A' and the byte 0x13 above it includes the Alt flag. ToWord has to
    // give back the same word, bits this test does not name included.
    accel.FromWord(0x02130041);
    EXPECT_TRUE(accel.IsEqual('A', false, true, false));
    EXPECT_FALSE(accel.m_locked);
    EXPECT_EQ(accel.ToWord(), 0x02130041u);
}

TEST_F(AccelFile, BindingRulesNamesAndLockedCommands) {
    // One name per command and one command per name; no binding twice.
    EXPECT_FALSE(manager.AddAccel(kAccelVirtKey, 32841, 'B', "File/Quick", false));
    EXPECT_FALSE(manager.AddAccel(kAccelVirtKey, 32804, 'B', "Other name", false));
    EXPECT_FALSE(manager.AddAccel(kAccelVirtKey | kAccelAlt, 32804, 'Q', "File/Quick", false));
    EXPECT_FALSE(manager.AddCommand(32999, "File/Book"));
    EXPECT_EQ(manager.FindOwner(kAccelVirtKey | kAccelAlt, 'Q'), 32804);
    // Commands holding a locked binding stay.
    EXPECT_FALSE(manager.RemoveCommand(32865));
    // One locked binding is enough to hold a command: 32804 also has the removable Alt+Q, yet it
    // stays.
    EXPECT_FALSE(manager.RemoveCommand(32804));
    EXPECT_TRUE(manager.RemoveCommand(32841));
    EXPECT_EQ(manager.m_names.count("File/Book"), 0u);
    EXPECT_FALSE(manager.RemoveCommand(32841));

    ASSERT_TRUE(manager.RebuildTable());
    // Alt+Q and Alt+F1 of 32804 plus F1 of 32865. The command without bindings, just removed,
    // would have added nothing.
    EXPECT_EQ(applied.size(), 3u);

    manager.Find(32804)->RemoveUserAccels();
    manager.AddAccel(kAccelVirtKey, 32804, 'Z', "File/Quick", false);
    manager.RestoreDefaults();
    const auto& accels = manager.Find(32804)->m_accels;
    // Z is gone and Alt+Q is back. The locked binding was never removed, so it comes first and the
    // restored one after it.
    ASSERT_EQ(accels.size(), 2u);
    EXPECT_TRUE(accels[0].m_locked);
    EXPECT_EQ(accels[1].m_key, 'Q');
}

TEST_F(AccelFile, UserBindingsSurviveAWriteByteForByte) {
    // The file gives 32804 two bindings and names a command the program does not know.
    const std::vector<std::uint32_t> words = {0x0002FFFF, 32804u | (2u << 16), 0x02130041,
                                              0x020B0042, 40000u | (1u << 16), 0x02130043};
    // Six words: a header with the command count 2 in its high half, 32804 with two bindings, and
    // 40000 with one. The file puts a two-byte little-endian word count in front, 06 00, so it is
    // 2 + 4 * 6 = 26 bytes long.
    const std::string bytes = EncodeBindingFile(words);
    ASSERT_EQ(bytes.size(), 2u + 4 * words.size());
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x06\x00", 2));
    WriteAll(manager.m_path, bytes);
    ASSERT_TRUE(manager.LoadUserBindings());
    const auto& accels = manager.Find(32804)->m_accels;
    ASSERT_EQ(accels.size(), 3u);  // the locked one stays, Alt+Q went
    EXPECT_TRUE(accels[0].m_locked);
    // The three bindings of 32804 and the locked F1 of 32865. The unknown command 40000 adds none.
    EXPECT_EQ(applied.size(), 4u);

    // Removed so that the bytes compared below can only come from the write.
    fs::remove(manager.m_path);
    ASSERT_TRUE(manager.WriteUserBindings());
    // Only bindings that are not locked are written, so 32804 is the one command left. The header
    // therefore counts 1, and 40000 is not carried over.
    EXPECT_EQ(ReadWholeFile(manager.m_path),
              EncodeBindingFile({0x0001FFFF, 32804u | (2u << 16), 0x02130041, 0x020B0042}));
    EXPECT_FALSE(fs::exists(manager.m_path + ".tmp"));
}

TEST_F(AccelFile, DamagedOrForeignFilesKeepTheDefaults) {
    EXPECT_TRUE(manager.LoadUserBindings());  // missing: nothing to do
    const std::vector<std::uint32_t> valid = {0x0001FFFF, 32804u | (1u << 16), 0x02130041};
    const std::string good = EncodeBindingFile(valid);
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    };
    // The good file has three words. The first case claims 0x40, and the second uses the long form
    // to claim 0x7FFFFFFF, whose size in bytes does not fit in 32 bits. The fifth case promises
    // five bindings and holds one. An unfamiliar header or an empty command list still returns
    // true but changes nothing.
    const Case cases[] = {
        {"count beyond the file", std::string("\x40\x00", 2) + good.substr(2), false},
        {"large count beyond the file", std::string("\xff\xff\xff\xff\xff\x7f", 6) + good.substr(2),
         false},
        {"truncated prefix", std::string("\x03", 1), false},
        {"binding words run out", EncodeBindingFile({0x0001FFFF, 32804u | (5u << 16), 0x02130041}),
         false},
        {"header of another form", EncodeBindingFile({0x00010000, 32804u | (1u << 16), 0x02130041}),
         true},
        {"no commands", EncodeBindingFile({0x0000FFFF}), true},
    };
    for (const Case& c : cases) {
        WriteAll(manager.m_path, c.bytes);
        EXPECT_EQ(manager.LoadUserBindings(), c.loads) << c.what;
        const auto& accels = manager.Find(32804)->m_accels;
        ASSERT_EQ(accels.size(), 2u) << c.what;
        // Alt+Q is still in front, in the order SetUp added it. Bindings replaced from a file
        // would follow the locked one, so this shows the list was not touched.
        EXPECT_EQ(accels[0].m_key, 'Q') << c.what;
    }
    // A FIFO or a folder in the file's place is refused at once, never waited on.
    fs::remove(manager.m_path);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test.
    ASSERT_EQ(::mkfifo(manager.m_path.c_str(), 0600), 0);
    EXPECT_FALSE(manager.LoadUserBindings());
    fs::remove(manager.m_path);
    fs::create_directory(manager.m_path);
    EXPECT_FALSE(manager.LoadUserBindings());
    fs::remove(manager.m_path);
}

TEST(BindingFile, LargeArraysUseTheLongCount) {
    // 0x10000 is one more than 16 bits can hold. The prefix is then FF FF as a marker and the
    // count in four little-endian bytes, 00 00 01 00, six bytes in all.
    std::vector<std::uint32_t> words(0x10000, 0x02010041);
    const std::string bytes = EncodeBindingFile(words);
    ASSERT_EQ(bytes.size(), 6u + 4 * words.size());
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xff\xff\x00\x00\x01\x00", 6));
    std::vector<std::uint32_t> back;
    ASSERT_TRUE(DecodeBindingFile(bytes, back));
    EXPECT_EQ(back, words);
}
