// The address box's decision tree without a window: what each kind of text does.
#include "shell/keys/AddressInput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes each action as one line of text instead of carrying it out, so a test can compare what was
// done and in which order.
struct Recorder {
    std::vector<std::string> events;
    std::vector<std::string> book{"newsmth"};
    bool python = true;

    // The callbacks hold a pointer to this recorder, so it must stay alive and in place while they
    // are used.
    AddressInputActions Actions() {
        AddressInputActions a;
        a.connectAddress = [this](const std::string& address) {
            events.push_back("connect " + address);
        };
        a.connectByName = [this](const std::string& name) {
            for (const std::string& site : book)
                if (site == name) {
                    events.push_back("site " + name);
                    return true;
                }
            // False means the name is not in the book. Nothing is noted, and the decision goes on:
            // "lonelyword" ends as a web search.
            return false;
        };
        a.sendToSession = [this](const std::string& bytes) { events.push_back("send " + bytes); };
        a.pythonReady = [this] { return python; };
        a.gotoBoard = [this](const std::string& board) { events.push_back("board " + board); };
        a.open = [this](const std::string& address, bool newWindow) {
            events.push_back(std::string(newWindow ? "window " : "open ") + address);
        };
        return a;
    }
};

// Returns the noted actions joined by "|". Text that set off two actions would show both and fail
// the comparison, and an empty result means nothing was done.
std::string RunText(const std::string& text, bool python = true, bool useGoogle = true,
                    bool shift = false) {
    Recorder recorder;
    recorder.python = python;
    AddressInputSettings settings;
    settings.homePage = "https://home.example/";
    settings.useGoogle = useGoogle;
    settings.shiftHeld = shift;
    RunAddressInput(text, settings, recorder.Actions());
    std::string out;
    for (const std::string& event : recorder.events) out += (out.empty() ? "" : "|") + event;
    return out;
}

}  // namespace

TEST(AddressInput, EachKindOfTextDoesItsOneThing) {
    // The expected search addresses are built from these parts. The GB2312 text is escaped byte by
    // byte, so D6 D0 becomes %D6%D0. In "3 ^[[A" the "^[" stands for the escape byte, and the
    // sequence is sent three times; a count of 0 sends nothing. "x something" begins with no known
    // command letter, so the whole text is searched for.
    const std::string g = "https://www.google.com/custom?q=";
    const std::string gTail = "&forid=1&ie=GB2312&oe=GB2312&hl=zh-CN";
    const std::string b = "https://www.baidu.com/baidu?tn=vexal&word=";
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"telnet://127.0.0.1:2323", "connect telnet://127.0.0.1:2323"},
        {"TELNET://host", "connect TELNET://host"},
        {"bbs.example.org", "connect bbs.example.org"},
        {"newsmth", "site newsmth"},
        {"3 ^[[A", "send \x1b[A\x1b[A\x1b[A"},
        {"12 x", "send " + std::string(12, 'x')},
        {"0 x", ""},
        {"j Linux", "board Linux"},
        {"j it's \"quoted\"", "board it's \"quoted\""},
        {"g \xd6\xd0\xce\xc4", "open " + g + "%D6%D0%CE%C4" + gTail},
        {"b two words", "open " + b + "two%20words"},
        // The query encoder keeps "*" and "(" but never "~" or "+".
        {"b a*(b)~c+d", "open " + b + "a*(b)%7Ec%2Bd"},
        {"x something", "open " + g + "x%20something" + gTail},
        {"lonelyword", "open " + g + "lonelyword" + gTail},
        {"www.example.org", "open http://www.example.org"},
        {"http://www.example.org/a", "open http://www.example.org/a"},
        {"", "open https://home.example/"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunText(c.text), c.expected) << c.text;
    // The text is not handed on to the web search either: a board command without Python does
    // nothing at all.
    EXPECT_EQ(RunText("j Linux", false), "") << "no board jump while Python is off";
    // The setting only picks the search engine for plain words. The same word went to the other
    // address in the table above.
    EXPECT_EQ(RunText("lonelyword", true, false), "open " + b + "lonelyword");
    // Holding Shift changes where the page opens, not which address is opened.
    EXPECT_EQ(RunText("www.example.org", true, true, true), "window http://www.example.org");
}
