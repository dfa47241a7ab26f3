// Writes the shipped example address book and its per-site settings ("res/Address.bok.example",
// "res/addrinfo.ini.example") with the program's own writers, so the examples always have the
// format the program reads. Run: vexal_make_book_example <res folder>.
#include <cstdio>
#include <string>

#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "settings/AddressBook.h"

namespace {

struct ExampleSite {
    const char* name;  // UTF-8
    const char* address;
    int kind;
    bool big5;  // the site sends BIG5
};

// Public sites, one of each kind the program knows.
const ExampleSite kSites[] = {
    {"水木社区", "newsmth.net", SiteKBS, false},
    {"批踢踢实业坊", "ptt.cc", SiteMaple, true},
    {"日月光华", "bbs.fudan.edu.cn", SiteFireBird, false},
    {"北大未名", "bbs.pku.edu.cn", SiteYTHT, false},
    {"南京大学小百合", "bbs.nju.edu.cn", SiteLILY, false},
    {"Star Wars ASCII", "towel.blinkenlights.nl", SiteTelnet, false},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <res folder>\n", argv[0]);
        return 2;
    }
    const std::string res = argv[1];
    const std::string book = res + "/Address.bok.example";
    const std::string info = res + "/addrinfo.ini.example";
    std::remove(book.c_str());
    CAddrBook writer;
    writer.m_bookPath = book;
    writer.SetOwnerName("Guest");
    IniFile ini(info);
    for (const ExampleSite& s : kSites) {
        SiteRecord site;
        site.InitFromUrl(s.address, 23, s.kind);
        SetFieldText(site.m_name, Utf8ToGbk(s.name));
        if (s.big5) {
            site.m_display.m_displayConversion = DisplayBig5ToGb;
            site.m_display.m_inputConversion = InputGbToBig5;
        }
        if (!writer.AppendSite(site)) {
            std::fprintf(stderr, "cannot write %s\n", book.c_str());
            return 1;
        }
        const std::string section = Utf8ToGbk(s.name);
        ini.SetInt(section, "TermWidth", 80);
        ini.SetInt(section, "TermHeight", 24);
        ini.SetString(section, "TermType", "vt100");
        ini.SetInt(section, "IsIPv6", 0);
        ini.SetInt(section, "BsIsDel", s.kind == SiteTelnet ? 1 : 0);
    }
    if (!ini.Save()) {
        std::fprintf(stderr, "cannot write %s\n", info.c_str());
        return 1;
    }
    return 0;
}
