// The IP location look-up against a database written by tests/web/make_ipdb.py in the file's
// own layout, and the user's ranges file.
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "web/IpLocationDb.h"

#include "tests/lib/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

namespace {

class IpLocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_options = VexalOptions();
        m_db = m_home.Dir() + "/test.dat";
        const std::string command = "python3 " VEXAL_TEST_DATA "/../web/make_ipdb.py " + m_db;
        ASSERT_EQ(std::system(command.c_str()), 0);
        g_options.IPWryDatFile = m_db;
        g_webSettings.ipPublisherTag = "TAGTAG12";
    }
    TempHome m_home;
    std::string m_db;
};

TEST_F(IpLocationTest, ReadsEveryPlaceForm) {
    struct Case {
        const char* ip;
        const char* place;
    };
    const Case cases[] = {
        {"1.0.0.0", "CountryAAreaA"},         // a range's start
        {"1.0.0.255", "CountryAAreaA"},       // and its end
        {"2.0.0.7", "M1CountryM1Area"},       // mode 1 to a plain country and its area
        {"3.0.0.7", "SharedCountryM12Area"},  // mode 1 to mode 2
        {"4.0.0.7", "SharedCountryM2Area"},   // mode 2: the area at the record + 8
        {"5.0.0.7", "Country5SharedArea"},    // an area behind a redirect
        {"6.0.0.7", "Area6"},                 // an offset of 11 or less is an empty string
        {"7.0.0.7", "Area7"},                 // an offset past the end is an empty string
        {"8.0.0.7", "Loop8"},                 // a redirect pointing at itself ends
        {"9.0.0.7", "  AB  "},                // 1 to 3 characters are framed
        {"11.0.0.7", "ABCDEFG"},              // 7 characters without the tag stay
        {"12.0.0.7", "Tagged"},               // the publisher's tag and the blanks go
        {"13.0.0.7", "Blanks"},
        {"10.0.0.*", "北京海淀"},    // "*" reads as 0
        {"200.0.0.1", "EndOfFile"},  // the last range; its string runs into the end
        {"255.255.255.255", "EndOfFile"},
        {"14.0.0.1", ""},  // between ranges
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},  // no address: matches nothing, not 0.0.0.0
        {"1.0.0.256", ""},
        {"a.0.0.1", ""},
        {"1.0.0", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LookupIpLocation(c.ip), Utf8ToGbk(c.place)) << c.ip;
}

TEST_F(IpLocationTest, UserRangesComeFirstAndJoinTheirTexts) {
    TempHome::WriteFile(g_programDir + "user/myips.txt",
                        "start\tend\tplace\tdetail\n4.0.0.0\t4.0.0.10\tMine\tHere\nbad line\n"
                        "1.0.0.9 1.0.0.9 Solo\n");
    EXPECT_EQ(LookupIpLocation("4.0.0.10"), "MineHere");
    EXPECT_EQ(LookupIpLocation("4.0.0.11"), "SharedCountryM2Area");
    EXPECT_EQ(LookupIpLocation("1.0.0.9"), "Solo");
}

TEST_F(IpLocationTest, MissingOrDamagedDatabase) {
    g_options.IPWryDatFile = m_home.Dir() + "/none.dat";
    EXPECT_EQ(LookupIpLocation("1.0.0.1"), Utf8ToGbk("IP数据库文件打开失败"));
    // The user's ranges still answer without a database.
    TempHome::WriteFile(g_programDir + "user/myips.txt", "h\n1.0.0.0 1.0.0.9 A B\n");
    EXPECT_EQ(LookupIpLocation("1.0.0.1"), "AB");
    // A truncated file and one whose index points nowhere give no place and no crash.
    const std::string data = ReadWholeFile(m_db);
    for (size_t cut : {size_t(0), size_t(5), size_t(20), data.size() / 2}) {
        TempHome::WriteFile(m_db + ".cut", data.substr(0, cut));
        g_options.IPWryDatFile = m_db + ".cut";
        EXPECT_EQ(LookupIpLocation("200.0.0.1"), "") << cut;
    }
    TempHome::WriteFile(m_db + ".bad", std::string("\xF0\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8));
    g_options.IPWryDatFile = m_db + ".bad";
    EXPECT_EQ(LookupIpLocation("200.0.0.1"), "");
}

// Databases and ranges files anyone may have made, with an address actually looked up: offsets
// that point anywhere, chains that loop, strings without their end, control bytes, a FIFO in
// the file's place, a line of ten megabytes. Each look-up ends at once with a short, clean text.
std::string Le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
    return out;
}

// One range 1.0.0.0 .. 1.0.0.255 whose record (at offset 15) holds the place bytes; the index
// may be stretched past the file and the record offset pointed elsewhere.
std::string OneRangeDb(const std::string& place, std::uint32_t last = 8,
                       std::uint32_t recordAt = 15) {
    return Le(8, 4) + Le(last, 4) + Le(0x01000000, 4) + Le(recordAt, 3) + Le(0x010000FF, 4) + place;
}

TEST_F(IpLocationTest, HostileFilesGiveShortCleanTexts) {
    const std::string fifo = m_home.Dir() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string ranges = g_programDir + "user/myips.txt";
    struct Case {
        const char* what;
        std::string db;      // "FIFO": a FIFO in its place
        std::string ranges;  // empty: no ranges file; "FIFO": a FIFO
        std::string place;
    } const cases[] = {
        {"control bytes in a place", OneRangeDb(std::string("Ctl\x1b[31m\x01X\0Area\x07\0", 17)),
         "", "Ctl[31mXArea"},
        {"a record offset into the header", OneRangeDb(std::string("A\0B\0", 4), 8, 0), "", ""},
        {"an index reaching past the file", OneRangeDb(std::string("A\0B\0", 4), 0x7FFFFFF8), "",
         ""},
        {"a mode-1 chain pointing at itself", OneRangeDb("\x01" + Le(19, 3)), "", ""},
        {"a mode-2 chain pointing at itself",
         OneRangeDb("\x02" + Le(19, 3) + std::string("Area\0", 5)), "", "Area"},
        // Country and area are read up to 256 bytes each.
        {"a string without its end", OneRangeDb(std::string(10000, 'x')), "",
         std::string(512, 'x')},
        {"a FIFO as the database", "FIFO", "", Utf8ToGbk("IP数据库文件打开失败")},
        {"a huge line of ranges", OneRangeDb(std::string("Db\0\0", 4)),
         "head\n" + std::string(10 << 20, '1') + "\n1.0.0.0 1.0.0.9 A B\n", "AB"},
        {"control bytes in ranges", OneRangeDb(std::string("Db\0\0", 4)),
         "head\n1.0.0.0 1.0.0.9 A\x1b[1mB C\x07\x7f\n", "A[1mBC"},
        {"a FIFO as the ranges", OneRangeDb(std::string("Db\0\0", 4)), "FIFO", "  Db  "},
    };
    for (const Case& c : cases) {
        std::remove(ranges.c_str());
        if (c.ranges == "FIFO")
            ASSERT_EQ(::mkfifo(ranges.c_str(), 0600), 0);
        else if (!c.ranges.empty())
            TempHome::WriteFile(ranges, c.ranges);
        g_options.IPWryDatFile = c.db == "FIFO" ? fifo : m_db + ".hostile";
        if (c.db != "FIFO") TempHome::WriteFile(g_options.IPWryDatFile, c.db);
        EXPECT_EQ(LookupIpLocation("1.0.0.1"), c.place) << c.what;
    }
    std::remove(ranges.c_str());
}

TEST(IpParse, AddressTexts) {
    EXPECT_EQ(CIpLocationDb::ParseIp("1.2.3.4"), 0x01020304u);
    EXPECT_EQ(CIpLocationDb::ParseIp("10.0.0.*"), 0x0A000000u);
    EXPECT_EQ(CIpLocationDb::ParseIp("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(CIpLocationDb::TryParseIp("0.0.0.0"), 0u);
    for (const char* bad : {"1.2.3", "1.2.3.4.5", "1.2.3.300", "", "99999999999.1.1.1"})
        EXPECT_FALSE(CIpLocationDb::TryParseIp(bad).has_value()) << bad;
}

TEST(IpParse, QueryFilterKeepsTheDottedHost) {
    EXPECT_EQ(FilterQueryIpText("[FROM: 1.2.3.4/x"), "1.2.3.4");
    EXPECT_EQ(FilterQueryIpText("from 10.0.0.*"), "10.0.0.*");
    EXPECT_EQ(FilterQueryIpText("no digits"), "");
    EXPECT_EQ(FilterQueryIpText("user 12 here"), "");
}

}  // namespace
