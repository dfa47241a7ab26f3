// Instant-message logs, the key macros (reply, quick leave, attachment) and the chat helper's
// rules, on real files and the exact bytes.
#include "bbs/message/BbsMacros.h"
#include "bbs/message/ChatHelper.h"
#include "bbs/message/MessageLog.h"
#include "session/page/ViewStatus.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "tests/lib/WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A user folder ".../<tmp>/user/bob/" of its own for each test.
struct UserDir {
    fs::path root;
    std::string dir;
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    UserDir() {
        char tmpl[] = "/tmp/vexal-msg-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "user" / "bob");
        // The trailing slash is needed: the tests append file names directly, and the owner
        // "/bob/" is taken from the end of this path.
        dir = (root / "user" / "bob").string() + "/";
    }
    ~UserDir() { fs::remove_all(root); }
};

// The fixed time makes the stored record and the exported text predictable: 1700000000 is
// 0x6553F100, which the file holds as the bytes 00 F1 53 65.
CMessage Message(const char* sender, const char* text, int direction = 0) {
    CMessage m;
    m.SetSender(sender);
    m.SetText(text);
    m.m_direction = direction;
    m.m_time = 1700000000;
    return m;
}

}  // namespace

TEST(MessageLog, RecordsAreAppendedAfterAScrambledOwnerHeader) {
    UserDir u;
    ASSERT_TRUE(Message("sysop", "hello\r\nworld").Save("site", u.dir));
    ASSERT_TRUE(Message("sysop", "my reply", 1).Save("site", u.dir));
    const fs::path file = u.dir + "site-sysop.msg";
    const std::string bytes = ReadWholeFile(file);
    // The second Save adds a record but no second header, so the size is 200 + 2 * 1008 = 2216
    // bytes.
    ASSERT_EQ(bytes.size(), 200u + 2 * 1008u);
    // Only the owner may read or write the log, whatever else the folder allows.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::string header = bytes.substr(0, 200);
    // The name is cut at the first zero byte before unscrambling, since the padding behind it is
    // stored as plain zeros.
    header.resize(header.find('\0'));
    UnscrambleText(header);
    EXPECT_EQ(header, "/bob/");
    EXPECT_EQ(bytes.substr(5, 195), std::string(195, '\0'));
    // The first record: sender in clear, direction 0, the text scrambled up to its end, zeros.
    const std::string rec = bytes.substr(200, 1008);
    EXPECT_EQ(rec.substr(0, 4), std::string(4, '\0'));
    // The explicit length 6 takes the terminating zero into the comparison; without it the literal
    // would end at "sysop".
    EXPECT_EQ(rec.substr(4, 6), std::string("sysop\0", 6));
    EXPECT_EQ(rec.substr(24, 4), std::string(4, '\0'));
    // The text starts at offset 28 and is 12 bytes long, line break included, so it ends at 39 and
    // the zeros checked below run from 40 to 991.
    std::string text = rec.substr(28, 12);
    EXPECT_NE(text, "hello\r\nworld");
    UnscrambleText(text);
    EXPECT_EQ(text, "hello\r\nworld");
    EXPECT_EQ(rec.substr(40, 992 - 40), std::string(992 - 40, '\0'));
    EXPECT_EQ(rec.substr(992, 4), std::string("\x00\xF1\x53\x65", 4));
    EXPECT_EQ(rec.substr(996), std::string(12, '\0'));

    MessageLogContent log;
    ASSERT_TRUE(ReadMessageLog(file.string(), log));
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[0].Text(), "hello\r\nworld");
    EXPECT_EQ(log.records[1].m_direction, 1);
    // Ownership is checked once without a path and once with the log's own path; both must accept
    // bob's folder, while the folder of another user is refused below.
    EXPECT_TRUE(MessageLogOwnedBy(log, "", u.dir));
    EXPECT_TRUE(MessageLogOwnedBy(log, file.string(), u.dir));
    EXPECT_FALSE(MessageLogOwnedBy(log, "", u.root.string() + "/user/eve/"));
    // A record with direction 1 is exported under "Reply" in place of its sender, and the line
    // break inside a text is kept as it is.
    EXPECT_EQ(MessageLogExportText(log.records),
              MessageTimeText(1700000000) + " sysop: hello\r\nworld\n" +
                  MessageTimeText(1700000000) + " Reply: my reply\n");
}

TEST(MessageLog, SenderNamesFromTheScreenStayInsideTheUserFolder) {
    UserDir u;
    // Separators and control bytes become underscores, and so does a leading dot: "../x" turns
    // into "_._x", where the second dot may stay because no separator is left.
    struct Case {
        const char* sender;
        const char* file;
    } cases[] = {
        {"../x", "site-_._x.msg"},
        {"..", "site-_..msg"},
        {"a/b\\c", "site-a_b_c.msg"},
        {"id\x01\x1b", "site-id__.msg"},
        {"\xC4\xE3\xBA\xC3", "site-\xC4\xE3\xBA\xC3.msg"},  // GBK stays whole
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Message(c.sender, "t").Save("site", u.dir)) << c.sender;
        EXPECT_TRUE(fs::exists(u.dir + c.file)) << c.sender;
    }
    // The count covers the whole temporary tree. Five expected files exist and five are found, so
    // no sender shared a file with another or wrote into a neighbouring folder under the root.
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(u.root))
        files += entry.is_regular_file();
    EXPECT_EQ(files, std::size(cases));
    // The record keeps the sender as received.
    MessageLogContent log;
    ASSERT_TRUE(ReadMessageLog(u.dir + "site-_._x.msg", log));
    EXPECT_EQ(log.records.at(0).Sender(), "../x");
}

TEST(MessageLog, NothingIsWrittenWithoutAUsableFolder) {
    EXPECT_FALSE(Message("s", "t").Save("site", "ab/"));        // shorter than 4
    EXPECT_FALSE(Message("s", "t").Save("site", "relative/"));  // one separator: no owner
    EXPECT_FALSE(Message("s", "t").Save(std::string(300, 'x'), "/tmp/a/"));  // name too long
    MessageLogContent log;
    // A log that cannot be opened is reported as a failure and not as an empty log.
    EXPECT_FALSE(ReadMessageLog("/nonexistent/x.msg", log));
}

TEST(AutoReply, TemporaryTextWinsUntilTurnedOff) {
    // g_options is shared by the tests of this program, so the old text is put back at the end.
    // The checks in between are EXPECTs, which do not return early and skip that.
    const std::string saved = g_options.ReplyStr;
    g_options.ReplyStr = "mine";
    SetAutoReply(std::string("busy"));
    EXPECT_EQ(g_autoReplyOn, 1);
    EXPECT_EQ(AutoReplyText(), "busy");
    SetAutoReply(std::nullopt);
    EXPECT_EQ(g_autoReplyOn, 0);
    EXPECT_EQ(AutoReplyText(), "mine");
    g_options.ReplyStr = saved;
}

TEST(BbsMacros, RepliesDeclinesAndQuickLeavePerKind) {
    EXPECT_EQ(AutoReplyBytes(1, "away"), "raway\n");
    // The literal is split because a hex escape takes every hex digit after it: "\x12away" would
    // read the "a" as part of the number.
    EXPECT_EQ(AutoReplyBytes(2, "away"), "\x12"
                                         "away\n\n");
    EXPECT_EQ(MessageDeclineBytes(1), "\r");
    EXPECT_EQ(MessageDeclineBytes(2), "\n\n\n");
    EXPECT_EQ(ReplyEditToWire("a\r\nb"), "a \x11"
                                         "b");
    // The limit of 960 bytes covers the text alone, and the newline comes on top. In the GBK case
    // below, one single byte and 479 whole pairs make 959, as a further byte would be half a pair.
    EXPECT_EQ(MessageReplyBytes(3, std::string(1000, 'x')), std::string(960, 'x') + "\n");
    // A cut never splits a GBK pair.
    EXPECT_EQ(CutMessageReply("x" + std::string(1000, '\xC4')).size(), 959u);

    // Seven cursor-left sequences, the part that every expected macro shares.
    const std::string left7 = "\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D";
    // The state picks the keys before the seven lefts, and the menu needs none. The kind picks the
    // tail: kind 2 ends the same with or without mailBack, while for the others mailBack puts an
    // "M" between the second and third newline.
    struct Case {
        int kind, state;
        bool mailBack;
        std::string want;
    } cases[] = {
        {2, PageChatRoom, true, "/bye\n\n" + left7 + "\ry\r\r\r\r"},
        {2, PageTalk, false, "\x03\x03\n\n" + left7 + "\ry\r\r\r\r"},
        {1, PageChatRoom, true, "\x04" + left7 + "\n\nM\n\n\n"},
        {3, PageTalk, false, "\x04" + left7 + "\n\n\n\n\n"},
        {1, PageEditor, false,
         "\x18"
         "a\n\n" +
             left7 + "\n\n\n\n\n"},
        {4, PageMenu, true, left7 + "\n\nM\n\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickAwayMacro(c.kind, c.state, c.mailBack), c.want) << c.kind << "/" << c.state;
}

TEST(BbsMacros, AttachmentIsByteExactMime) {
    // 114 bytes give exactly 152 Base64 characters: two full lines and an empty last one.
    const std::string content(114, '\x7f');
    const std::string b64 = Base64Encode(content);
    ASSERT_EQ(b64.size(), 152u);
    // Each full line of 76 characters gets its own line break, and the closing two breaks follow
    // whatever is left over. Here nothing is left, so three breaks end the text, while the four
    // characters of "abc" are followed by two.
    const std::string want = "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n" +
                             b64.substr(0, 76) + "\r\n" + b64.substr(76) + "\r\n" + "\r\n\r\n";
    // Only the last part of the path reaches the headers; the folders stay out of the mail.
    EXPECT_EQ(AttachmentMime("/home/u/files/a.bin", content), want);
    const std::string shortMime = AttachmentMime("x", "abc");
    EXPECT_EQ(shortMime.substr(shortMime.size() - 8), "YWJj\r\n\r\n");
    // A quote or line break in the name cannot end the header early.
    EXPECT_EQ(AttachmentFileName("/d/e\"vil\r\nX: y.txt"), "evilX: y.txt");

    char tmpl[] = "/tmp/vexal-att-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    std::string got, error, caption;
    bool stop = false;
    // Opening the stream creates the file and closing it at once leaves it at zero length.
    std::ofstream(dir / "empty").close();
    EXPECT_FALSE(ReadAttachmentFile((dir / "empty").string(), got, error, caption, stop));
    EXPECT_EQ(error, "不能粘贴长度为0的文件");
    EXPECT_FALSE(ReadAttachmentFile((dir / "missing").string(), got, error, caption, stop));
    EXPECT_EQ(caption, "无法打开文件");
    // The temporary stream is destroyed at the end of this statement, which flushes the data
    // before the file is read back.
    std::ofstream(dir / "data", std::ios::binary) << content;
    EXPECT_TRUE(ReadAttachmentFile((dir / "data").string(), got, error, caption, stop));
    EXPECT_EQ(got, content);
    fs::remove_all(dir);
}

TEST(ChatHelper, ActionLinesAndFiles) {
    // The expected kind is 3 for id and msg in either order, 1 for id alone in any case, 2 for the
    // message alone, where "ms" is enough, and 0 for an action with no known field. Lines without
    // "=", or with a carriage return before it, give -1.
    struct Case {
        const char* line;
        int kind;
        const char* label;
        const char* action;
    } cases[] = {
        {"hug=/hug,id,msg\r\n", 3, "hug", "/hug"},
        {"hug=/hug,msg,id", 3, "hug", "/hug"},
        {"hi=/hi,ID", 1, "hi", "/hi"},
        {"say=/say,ms", 2, "say", "/say"},
        {"x=/x,other", 0, "x", "/x"},
        {"plain=/plain", 0, "plain", "/plain"},
        {"no action here", -1, "", ""},
        {"broken\r=x", -1, "", ""},
    };
    for (const Case& c : cases) {
        std::string label, action;
        EXPECT_EQ(ParseChatActionLine(c.line, label, action), c.kind) << c.line;
        // A refused line has no label or action to compare, so only its result is checked.
        if (c.kind >= 0) {
            EXPECT_EQ(label, c.label);
            EXPECT_EQ(action, c.action);
        }
    }
    std::string file = "hello=/a\nhello=/b\nhell=/c\nlong=" + std::string(40, 'z') + "\nnothing\n";
    // The 210 extra lines push the list past its limit. With "hello" and "long" taken, 198 places
    // remain for n1000 to n1197, which makes 200.
    for (int i = 0; i < 210; ++i) file += "n" + std::to_string(1000 + i) + "=/n\n";
    const std::vector<ChatAction> actions = LoadChatActions(file);
    ASSERT_EQ(actions.size(), 200u);
    EXPECT_EQ(std::string(actions[0].action), "/a");  // the first "hello" only
    EXPECT_EQ(actions[1].label, "long");              // "hell" begins "hello": skipped
    // The 40 characters of the action are cut to 31, and the entry itself is kept.
    EXPECT_EQ(std::string(actions[1].action), std::string(31, 'z'));
    EXPECT_EQ(actions.back().label, "n1197");

    ChatAction kind1{"hi", "/hi", ChatActionId};
    // An empty id still leaves the blank that separates it from the action.
    EXPECT_EQ(BuildChatActionLine(kind1, "", ""), "/hi \n");
    ChatAction kind3{"m", "act", ChatActionIdMsg};
    EXPECT_EQ(BuildChatActionLine(kind3, "bob", "text"), "act bob text\n");
    // The full line would have 409 bytes: "act bob " is 8, the text 400 and the newline 1. The
    // result is held to 255.
    EXPECT_EQ(BuildChatActionLine(kind3, "bob", std::string(400, 't')).size(), 255u);
}

TEST(ChatHelper, CollectsIdsUntilTheShortLine) {
    // Builds a coloured row with the given number of words, the id being the first. The padding of
    // colour resets and blanks brings it to at least 120 bytes without adding a word, so length
    // and word count can be tested apart.
    auto line = [](const std::string& id, int words) {
        std::string s = "\x1b[1;33m" + id;
        for (int i = 1; i < words; ++i)
            s += " \x1b[0;3" + std::to_string(i % 8) + "mword" + std::to_string(i);
        while (s.size() < 120) s += "\x1b[0m ";
        return s;
    };
    ChatUserCollector collector;
    std::vector<std::string> users;
    collector.OnReceivedText(line("early", 5) + "\r\n", users);  // not collecting yet
    EXPECT_TRUE(users.empty());
    collector.Start();
    // The chunk mixes both line endings, empty lines and a row of 57 bytes, and none of them may
    // add an id or stop the collecting. "abc" is dropped because it begins "abcdefgh", while
    // "SYSOP2" is longer than "sysop" and stays.
    std::string chunk =
        "\r\n" + line("abcdefghijkl", 5) + "\r\n\r\n" + line("sysop", 6) + "\n" +
        "short line \x1b[1m\x1b[1m\x1b[1m\x1b[1m\x1b[1m\x1b[1m\x1b[1m\x1b[1m but under 100\r\n" +
        line("SYSOP2", 5) + "\r\n" + line("\xB7\xBF\xBC\xE4xx", 5) + "\r\n" + line("abc", 5) +
        "\r\n";
    collector.OnReceivedText(chunk, users);
    // Ids are cut to 8 bytes; "房间" rows and ids that begin a listed one are left out.
    EXPECT_EQ(users, (std::vector<std::string>{"abcdefgh", "sysop", "SYSOP2"}));
    EXPECT_TRUE(collector.Collecting());
    // The row "ended" is as long as the others but has only three words, and that stops the
    // collecting. The five-word row behind it in the same call is therefore not added.
    collector.OnReceivedText(line("ended", 3) + "\r\n" + line("after", 5), users);
    EXPECT_FALSE(collector.Collecting());
    EXPECT_EQ(users.size(), 3u);
}
