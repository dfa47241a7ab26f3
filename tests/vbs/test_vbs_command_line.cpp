// Shell.Run's command line becomes an argument vector by the command-line rules, so that
// quotes group and nothing in the line is ever read by a shell.
#include "script/vbs/VbsCommandLine.h"
#include "tests/vbs/RecordingSite.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* line;
    QStringList argv;
};

TEST(CommandLine, SplitsAsTheUsualCommandLineRulesSay) {
    const SplitCase cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\t\"a b\" c ", {"a b", "c"}},
        {"\"\" x", {"", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\\\"quoted\\\"", {"\"quoted\""}},
        {"C:\\dir\\ x", {"C:\\dir\\", "x"}},
        {"\"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"x; rm -rf / | y $(z) `w`", {"x;", "rm", "-rf", "/", "|", "y", "$(z)", "`w`"}},
        {"   ", {}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(vbs::SplitCommandLine(QString::fromUtf8(c.line)), c.argv) << c.line;
}

TEST(CommandLine, AnEmptyCommandIsAnInvalidCall) {
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    EXPECT_TRUE(engine->ParseScriptText("CreateObject(\"WScript.Shell\").Run \"  \""));
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].code, 5);
    EXPECT_TRUE(site.runs.empty());
}

}  // namespace
