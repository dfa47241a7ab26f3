// The batch sender: the ".vbat" image byte for byte, damaged files, the template's expansion,
// the run's one byte per tick with its pauses, and the real dialog typing into a session on
// the scripted test BBS host.
#include "bbs/write/BatDlg.h"
#include "bbs/write/BatchRecord.h"
#include "bbs/download/DownloadDialogs.h"
#include "session/core/ByteOrder.h"
#include "session/core/Charset.h"
#include "session/core/LoginPromptTable.h"
#include "session/view/VexalView.h"

#include "../view/BbsHostSession.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A stored record as another writer might have left it: fields set by offset.
Bytes StoredRecord(std::int32_t count, const std::vector<BatchVariable>& vars, std::int32_t period,
                   const std::string& templ) {
    Bytes b(BatchRecord::kByteSize, 0);
    PutU32(&b[BatchRecord::kOffVariableCount], std::uint32_t(count));
    for (std::size_t i = 0; i < vars.size(); ++i) {
        std::uint8_t* v = &b[BatchRecord::kOffVariables + i * BatchRecord::kVariableSize];
        v[0] = std::uint8_t(vars[i].letter);
        PutU32(v + 4, std::uint32_t(vars[i].k));
        PutU32(v + 8, std::uint32_t(vars[i].b));
    }
    PutU32(&b[BatchRecord::kOffStart], 3);
    PutU32(&b[BatchRecord::kOffEnd], 7);
    PutU32(&b[BatchRecord::kOffPeriod], std::uint32_t(period));
    std::memcpy(&b[BatchRecord::kOffTemplate], templ.data(),
                std::min<std::size_t>(templ.size(), 100));
    PutU32(&b[BatchRecord::kOffPosition], 123456);
    return b;
}

BatchRecord Record(const std::string& templ, std::int32_t start, std::int32_t end,
                   const std::vector<BatchVariable>& vars = {}) {
    BatchRecord r;
    r.SetTemplate(templ);
    r.start = start;
    r.end = end;
    for (const BatchVariable& v : vars) r.SetVariable(v.letter, v.k, v.b);
    return r;
}

// Every tick's byte ("" for a tick that sent nothing) until the batch is over.
std::vector<std::string> Ticks(const BatchRecord& record, int limit = 100) {
    BatchRun run(record);
    std::vector<std::string> out;
    for (int i = 0; i < limit; ++i) {
        std::string sent;
        const BatchRun::TickResult result = run.Tick([&](char c) { sent.push_back(c); });
        out.push_back(sent);
        if (result == BatchRun::Finished) break;
    }
    return out;
}

void WriteBytes(const std::string& path, const Bytes& bytes, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
}

}  // namespace

TEST(BatchRecord, TheImageHasItsFieldsAtTheirOffsetsAndReadsBack) {
    BatchRecord r = Record("%B\\n", -5, 40, {{'B', 2, 1}, {'Z', -3, 70000}});
    r.period = 50;
    Bytes image(BatchRecord::kByteSize, 0xEE);
    r.ToBytes(image.data());
    EXPECT_EQ(image, [] {
        Bytes b(BatchRecord::kByteSize, 0);
        PutU32(&b[848], 2);
        b[852] = 'B';
        PutU32(&b[856], 2);
        PutU32(&b[860], 1);
        b[864] = 'Z';
        PutU32(&b[868], std::uint32_t(-3));
        PutU32(&b[872], 70000);
        PutU32(&b[1164], std::uint32_t(-5));
        PutU32(&b[1168], 40);
        PutU32(&b[1172], 50);
        std::memcpy(&b[1176], "%B\\n", 4);
        return b;
    }());
    BatchRecord back;
    back.FromBytes(image.data());
    EXPECT_EQ(back.variableCount, 2);
    EXPECT_EQ(back.variables[1].letter, 'Z');
    EXPECT_EQ(back.variables[1].k, -3);
    EXPECT_EQ(back.variables[1].b, 70000);
    EXPECT_EQ(back.start, -5);
    EXPECT_EQ(back.end, 40);
    EXPECT_EQ(back.period, 50);
    EXPECT_EQ(back.templ, "%B\\n");
}

TEST(BatchRecord, DamagedFieldsComeOutUsable) {
    const std::string pairAcross = std::string(97, 'a') + "\xD6\xD0" + std::string(5, 'b');
    struct Case {
        const char* what;
        Bytes bytes;
        std::string letters;
        std::int32_t period;
        std::string templ;
    } cases[] = {
        {"count past the table", StoredRecord(1000, {{'B', 1, 0}, {'D', 2, 0}}, 100, "x"), "BD",
         100, "x"},
        {"negative count", StoredRecord(-4, {{'B', 1, 0}}, 100, "x"), "", 100, "x"},
        {"letters that are none, lower case, twice",
         StoredRecord(4, {{'#', 1, 0}, {'c', 2, 0}, {'C', 3, 0}, {'E', 4, 0}}, 100, ""), "CE", 100,
         ""},
        {"period too short", StoredRecord(0, {}, 0, ""), "", 10, ""},
        {"period too long", StoredRecord(0, {}, 999999, ""), "", 50000, ""},
        {"template without its NUL", StoredRecord(0, {}, 100, std::string(100, 'z')), "", 100,
         std::string(98, 'z')},
        {"template cut between a pair", StoredRecord(0, {}, 100, pairAcross), "", 100,
         std::string(97, 'a')},
    };
    for (const Case& c : cases) {
        BatchRecord r;
        r.FromBytes(c.bytes.data());
        std::string letters;
        for (int i = 0; i < r.variableCount; ++i) letters.push_back(r.variables[i].letter);
        EXPECT_EQ(letters, c.letters) << c.what;
        EXPECT_EQ(r.period, c.period) << c.what;
        EXPECT_EQ(r.templ, c.templ) << c.what;
        EXPECT_LE(r.position, std::int32_t(BatchRecord::kMaxExpandedBytes)) << c.what;
        EXPECT_EQ(r.start, 3) << c.what;
        EXPECT_EQ(r.end, 7) << c.what;
    }
}

// Whatever a file of the right size holds, every field is loaded within its range: the run
// counter, the coefficients, the current run, as much as the period and the table.
TEST(BatchRecord, RandomFilesLoadWithEveryFieldInRange) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("random.vbat").toStdString();
    std::mt19937 random(1284);
    const auto within = [](std::int64_t v, std::int64_t low, std::int64_t high) {
        return v >= low && v <= high;
    };
    for (int round = 0; round < 40; ++round) {
        Bytes bytes(BatchRecord::kByteSize);
        for (std::uint8_t& b : bytes) b = std::uint8_t(random());
        if (round == 0) {  // the values a random file was seen to load with
            PutU32(&bytes[BatchRecord::kOffStart], 1604813231u);
            PutU32(&bytes[BatchRecord::kOffEnd], std::uint32_t(-808497005));
            PutU32(&bytes[BatchRecord::kOffVariableCount], 1);
            bytes[BatchRecord::kOffVariables] = 'B';
            PutU32(&bytes[BatchRecord::kOffVariables + 4], std::uint32_t(-1256066564));
        }
        WriteBytes(path, bytes, bytes.size());
        BatchRecord r;
        std::string error;
        ASSERT_TRUE(LoadBatchRecord(path, r, error));
        const std::int64_t count = BatchRecord::kCountLimit,
                           coefficient = BatchRecord::kCoefficientLimit;
        EXPECT_TRUE(within(r.start, -count, count)) << round << ": " << r.start;
        EXPECT_TRUE(within(r.end, -count, count)) << round << ": " << r.end;
        EXPECT_TRUE(within(r.current, -count, count + 1)) << round << ": " << r.current;
        EXPECT_TRUE(within(r.period, BatchRecord::kMinPeriod, BatchRecord::kMaxPeriod)) << round;
        EXPECT_TRUE(within(r.position, 0, BatchRecord::kMaxExpandedBytes)) << round;
        EXPECT_TRUE(within(r.variableCount, 0, BatchRecord::kMaxVariables)) << round;
        EXPECT_LE(r.templ.size(), BatchRecord::kMaxTemplateBytes) << round;
        for (int i = 0; i < r.variableCount; ++i) {
            EXPECT_TRUE(within(r.variables[i].letter, 'A', 'Z')) << round;
            EXPECT_TRUE(within(r.variables[i].k, -coefficient, coefficient))
                << round << ": " << r.variables[i].k;
            EXPECT_TRUE(within(r.variables[i].b, -coefficient, coefficient))
                << round << ": " << r.variables[i].b;
        }
        if (round == 0) {
            EXPECT_EQ(r.start, count);
            EXPECT_EQ(r.end, -count);
            ASSERT_EQ(r.variableCount, 1);
            EXPECT_EQ(r.variables[0].k, -coefficient);
        }
    }
}

TEST(BatchRecord, AShortFileChangesNothingAndALongOneGivesItsFirstRecord) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.vbat").toStdString();
    const Bytes stored = StoredRecord(1, {{'B', 2, 1}}, 50, "%B");
    BatchRecord r = Record("keep", 1, 10);
    std::string error;
    EXPECT_FALSE(LoadBatchRecord(path, r, error));  // no file
    EXPECT_FALSE(error.empty());
    WriteBytes(path, stored, BatchRecord::kByteSize - 1);
    error.clear();
    EXPECT_FALSE(LoadBatchRecord(path, r, error));
    EXPECT_EQ(GbkToQString(error).toStdString(), "批处理记录文件不完整");
    EXPECT_EQ(r.templ, "keep");
    EXPECT_EQ(r.variableCount, 0);
    // A FIFO chosen as the file is refused at once, never waited on.
    const std::string fifo = dir.filePath("fifo.vbat").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(LoadBatchRecord(fifo, r, error));
    EXPECT_EQ(r.templ, "keep");
    Bytes longer = stored;
    longer.resize(BatchRecord::kByteSize + 500, 0xFF);
    WriteBytes(path, longer, longer.size());
    ASSERT_TRUE(LoadBatchRecord(path, r, error));
    EXPECT_EQ(r.templ, "%B");
    EXPECT_EQ(r.period, 50);
    ASSERT_EQ(r.variableCount, 1);
    EXPECT_EQ(r.variables[0].k, 2);
    // What the program writes it reads back unchanged.
    ASSERT_TRUE(SaveBatchRecord(path, r));
    BatchRecord again;
    ASSERT_TRUE(LoadBatchRecord(path, again, error));
    EXPECT_EQ(again.templ, r.templ);
    EXPECT_EQ(again.start, r.start);
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), qint64(BatchRecord::kByteSize));
}

TEST(BatchRecord, VariablesFillAndUpdateTheTable) {
    BatchRecord r;
    for (int i = 0; i < 26; ++i) EXPECT_TRUE(r.SetVariable(char('A' + i), i, 0));
    EXPECT_FALSE(r.SetVariable('#', 1, 1));
    EXPECT_EQ(r.variableCount, 26);
    EXPECT_TRUE(r.SetVariable('c', 9, 9));  // a full table still updates a letter it has
    EXPECT_EQ(r.Find('C')->k, 9);
    r.DeleteVariable(0);
    EXPECT_EQ(r.variableCount, 25);
    EXPECT_EQ(r.variables[0].letter, 'B');
    EXPECT_EQ(r.Find('A'), nullptr);
    EXPECT_TRUE(r.SetVariable('A', 1, 1));  // room again: appended
    EXPECT_EQ(r.variables[25].letter, 'A');
}

TEST(BatchExpansion, VariablesPercentSignsAndEscapes) {
    const std::vector<BatchVariable> vars = {{'B', 2, 1}, {'K', -1000000, 0}};
    struct Case {
        const char* templ;
        std::int64_t n;
        std::string expanded;
    } cases[] = {
        {"%B\\n", 3, "7\n"},
        {"%b", 1, "3"},    // a lower-case letter counts as its upper case
        {"%C.", 2, "0."},  // a letter without a variable
        {"%%B", 2, "%B"},
        {"%5", 2, "5"},  // a percent sign before anything else is dropped
        {"50%", 2, "50"},
        {"\\w10x", 1, "\\w10x"},  // the pause is read while typing, not here
        {"^C\\e[m", 1, "\x03\x1b[m"},
        {"a^@b", 1, "a"},             // an escaped NUL ends the text
        {"%K", 3000, "-3000000000"},  // no 32-bit wrap
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandBatchText(Record(c.templ, 1, 1, vars), c.n), c.expanded) << c.templ;
    // A long expansion is cut at 299 bytes, never inside a double-byte character.
    std::string manyK;
    for (int i = 0; i < 49; ++i) manyK += "%K";
    BatchRecord wide = Record(manyK, 1, 1, {{'K', 0, 1234567}});
    EXPECT_EQ(ExpandBatchText(wide, 1).size(), BatchRecord::kMaxExpandedBytes);
    BatchRecord gbk;
    for (int i = 0; i < 196; ++i) gbk.templ += "\xD6\xD0";  // longer than a template may be
    EXPECT_EQ(ExpandBatchText(gbk, 1).size(), BatchRecord::kMaxExpandedBytes - 1);
}

TEST(BatchRun, OneBytePerTickPausesAndRuns) {
    const std::vector<std::string> linear = Ticks(Record("%B\\n", 1, 3, {{'B', 2, 1}}));
    EXPECT_EQ(linear, (std::vector<std::string>{"3", "\n", "5", "\n", "7", "\n"}));
    // "\w10" sends the x at once, then ten ticks pass before the next run types.
    std::vector<std::string> paused = Ticks(Record("\\w10x", 1, 2));
    std::vector<std::string> expected(12, "");
    expected[0] = expected[11] = "x";
    EXPECT_EQ(paused, expected);
    // A double-byte character takes two ticks; a pause without digits is none.
    EXPECT_EQ(Ticks(Record("\xD6\xD0\\wy", 1, 1)), (std::vector<std::string>{"\xD6", "\xD0", "y"}));
    // At most five digits are the pause; the sixth is typed.
    std::vector<std::string> fiveDigits = Ticks(Record("\\w000026", 1, 1));
    EXPECT_EQ(fiveDigits, (std::vector<std::string>{"6"}));
    // Start above the end: one run, nCount 5, and the bar divides by one.
    const BatchRecord backwards = Record("%B", 5, 3, {{'B', 1, 0}});
    BatchRun run(backwards);
    std::string sent;
    EXPECT_EQ(run.Tick([&](char c) { sent.push_back(c); }), BatchRun::Finished);
    EXPECT_EQ(sent, "5");
    EXPECT_EQ(run.Progress(), 100);
    // An empty template ends a run on every tick.
    EXPECT_EQ(Ticks(Record("", 1, 3)).size(), 3u);
}

// ---- the dialog on a real session ----------------------------------------------------------

namespace {

class BatchDialog : public ::testing::Test {
protected:
    void SetUp() override {
        DownloadQuestions::s_hook = [this](const QString& text) {
            messages << text;
            return false;
        };
    }
    void TearDown() override {
        DownloadQuestions::s_hook = nullptr;
        DownloadFileDialogs::s_hook = nullptr;
        view.reset();
    }
    // On a FireBird site, or on a PttBBS-like one (BIG5, CR as Enter).
    bool Connect(bool ptt = false) {
        const QStringList start{"--no-login", "--start", "articles"};
        if (!host.Start(ptt ? "maple" : "firebird", ptt ? QStringList{"--ptt"} + start : start))
            return false;
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), SiteFireBird);
        SetFieldText(site.m_name, "batch");
        view = std::make_unique<CVexalView>(ptt ? PttSite(host.Port()) : site);
        view->resize(800, 480);
        view->show();
        view->Connect();
        return WaitFor([&] { return view->PageState() == PageList; }, 15000);
    }
    static void Fill(CBatDlg& dlg, const char* templ, int period, int start, int end) {
        dlg.m_template->setText(QString::fromUtf8(templ));
        dlg.m_period->setText(QString::number(period));
        dlg.m_start->setText(QString::number(start));
        dlg.m_end->setText(QString::number(end));
    }
    static void AddVariable(CBatDlg& dlg, char letter, int k, int b) {
        dlg.m_letters->setCurrentIndex(
            int(std::strchr(CBatDlg::kLetters, letter) - CBatDlg::kLetters));
        dlg.m_k->setText(QString::number(k));
        dlg.m_b->setText(QString::number(b));
        dlg.SetVariable();
    }
    // The bytes sent since the host had `before` of them, waiting until there are n.
    std::string SentSince(std::size_t before, std::size_t n) {
        WaitFor([&] { return host.Received().size() >= before + n; }, 5000);
        return host.Received().substr(before);
    }

    BbsHost host;
    std::unique_ptr<CVexalView> view;
    QStringList messages;
};

}  // namespace

TEST_F(BatchDialog, TheVariableListShowsTheTableAndFollowsClicks) {
    CBatDlg dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("执行批处理"));
    ASSERT_EQ(dlg.m_letters->count(), 21);
    EXPECT_EQ(dlg.m_letters->itemText(0), QStringLiteral("B"));
    EXPECT_EQ(dlg.m_period->text(), QStringLiteral("100"));
    EXPECT_EQ(dlg.m_end->text(), QStringLiteral("10"));
    AddVariable(dlg, 'B', 2, 1);
    AddVariable(dlg, 'X', -1, 7);
    AddVariable(dlg, 'B', 3, 0);  // the same letter again: updated in place
    ASSERT_EQ(dlg.m_variables->topLevelItemCount(), 2);
    EXPECT_EQ(dlg.m_variables->topLevelItem(0)->text(0), QStringLiteral("%B"));
    EXPECT_EQ(dlg.m_variables->topLevelItem(0)->text(1), QStringLiteral("= nCount * 3 + 0"));
    EXPECT_EQ(dlg.m_variables->topLevelItem(1)->text(1), QStringLiteral("= nCount * -1 + 7"));
    dlg.m_variables->setCurrentItem(dlg.m_variables->topLevelItem(1));
    dlg.SelectVariable();
    EXPECT_EQ(dlg.m_letters->currentText(), QStringLiteral("X"));
    EXPECT_EQ(dlg.m_k->text(), QStringLiteral("-1"));
    dlg.m_variables->setCurrentItem(dlg.m_variables->topLevelItem(0));
    dlg.DeleteVariable();
    ASSERT_EQ(dlg.m_variables->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.m_variables->topLevelItem(0)->text(0), QStringLiteral("%X"));
    EXPECT_EQ(dlg.m_record.variableCount, 1);
    // k must be a number: nothing is added.
    dlg.m_k->setText(QStringLiteral("two"));
    dlg.SetVariable();
    EXPECT_EQ(dlg.m_record.variableCount, 1);
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(BatchDialog, SavedSetupsLoadBackAndDamagedOnesAreRefused) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("set.vbat").toStdString();
    DownloadFileDialogs::s_hook = [&](bool, const QString& filter, const QString& name) {
        EXPECT_EQ(filter, QStringLiteral("Vexal批处理记录文件(*.vbat)"));
        EXPECT_EQ(name, QStringLiteral("*.vbat"));
        return QString::fromStdString(path);
    };
    {
        CBatDlg dlg(nullptr);
        Fill(dlg, "%B\\n", 50, 1, 3);
        AddVariable(dlg, 'B', 2, 1);
        dlg.SaveRecord();
    }
    CBatDlg dlg(nullptr);
    dlg.LoadRecord();
    EXPECT_EQ(dlg.m_template->text(), QStringLiteral("%B\\n"));
    EXPECT_EQ(dlg.m_period->text(), QStringLiteral("50"));
    EXPECT_EQ(dlg.m_end->text(), QStringLiteral("3"));
    ASSERT_EQ(dlg.m_variables->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.m_variables->topLevelItem(0)->text(1), QStringLiteral("= nCount * 2 + 1"));
    EXPECT_TRUE(messages.isEmpty());
    // A truncated file: a message, and the setup on screen stays.
    std::filesystem::resize_file(path, 600);
    dlg.LoadRecord();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("不完整")));
    EXPECT_EQ(dlg.m_record.variableCount, 1);
    EXPECT_EQ(dlg.m_template->text(), QStringLiteral("%B\\n"));
    // A folder that does not exist: the save says so.
    DownloadFileDialogs::s_hook = [&](bool, const QString&, const QString&) {
        return QString::fromStdString(path + "/no/such.vbat");
    };
    dlg.SaveRecord();
    EXPECT_EQ(messages.size(), 2);
}

TEST_F(BatchDialog, ASetupThatIsNoFileSaysWhyAsOtherFilesDo) {
    // A FIFO chosen in the open dialog is refused without waiting on it, and the message gives
    // the reason, as a missing or damaged setup's does.
    QTemporaryDir dir;
    const std::string path = dir.filePath("setup.vbat").toStdString();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    DownloadFileDialogs::s_hook = [&](bool, const QString&, const QString&) {
        return QString::fromStdString(path);
    };
    CBatDlg dlg(nullptr);
    dlg.LoadRecord();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("不是普通文件"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(dir.filePath("setup.vbat"))) << messages[0].toStdString();
}

// The dialog takes no value that a saved setup could not load back as it was.
TEST_F(BatchDialog, NumbersBeyondTheirRangeAreRefused) {
    CBatDlg dlg(nullptr);
    const QString tooLarge = QString::number(BatchRecord::kCountLimit + 1);
    Fill(dlg, "x", 100, 1, 1);
    dlg.m_start->setText(tooLarge);
    dlg.Start();
    EXPECT_FALSE(dlg.Running());
    dlg.m_start->setText(QStringLiteral("1"));
    dlg.m_end->setText(QStringLiteral("-") + tooLarge);
    dlg.Start();
    EXPECT_FALSE(dlg.Running());
    AddVariable(dlg, 'B', BatchRecord::kCoefficientLimit + 1, 0);
    EXPECT_EQ(dlg.m_record.variableCount, 0);
    ASSERT_EQ(messages.size(), 3);
    for (const QString& message : messages)
        EXPECT_TRUE(message.contains(QString::number(BatchRecord::kCountLimit)))
            << message.toStdString();
}

TEST_F(BatchDialog, APeriodOutOfRangeDoesNotStart) {
    CBatDlg dlg(nullptr);
    for (int period : {9, 50001}) {
        Fill(dlg, "x", period, 1, 1);
        dlg.Start();
        EXPECT_FALSE(dlg.Running()) << period;
        EXPECT_TRUE(dlg.m_startButton->isEnabled());
    }
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("50000")));
}

TEST_F(BatchDialog, EachTickTypesOneByteAtTheHost) {
    if (!Connect()) GTEST_SKIP() << "the test BBS host cannot start";
    struct Case {
        const char* templ;
        int end;
        std::vector<std::string> perTick;
        std::vector<int> progress;
    } cases[] = {
        {"%B\\n", 3, {"3", "\n", "5", "\n", "7", "\n"}, {0, 33, 33, 66, 66, 100}},
        {"\\w10x",
         2,
         {"x", "", "", "", "", "", "", "", "", "", "", "x"},
         {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 100}},
    };
    for (const Case& c : cases) {
        CBatDlg dlg(view.get());
        Fill(dlg, c.templ, 50000, 1, c.end);  // the timer stays quiet: the test ticks
        AddVariable(dlg, 'B', 2, 1);
        dlg.Start();
        ASSERT_TRUE(dlg.Running());
        EXPECT_FALSE(dlg.m_startButton->isEnabled());
        EXPECT_FALSE(dlg.m_loadButton->isEnabled());
        EXPECT_FALSE(dlg.m_saveButton->isEnabled());
        std::vector<std::string> perTick;
        std::vector<int> progress;
        for (int tick = 0; tick < 30 && dlg.Running(); ++tick) {
            const std::size_t hostHad = host.Received().size();
            const std::int64_t sentBefore = view->Session().m_bytesSent;
            dlg.OnTimer();
            progress.push_back(dlg.m_progress->value());
            // Whatever the tick sent has reached the host before the next tick.
            const std::size_t sent = std::size_t(view->Session().m_bytesSent - sentBefore);
            perTick.push_back(SentSince(hostHad, sent).substr(0, sent));
        }
        EXPECT_EQ(perTick, c.perTick) << c.templ;
        EXPECT_EQ(progress, c.progress) << c.templ;
        EXPECT_FALSE(dlg.Running());
    }
}

// Typed text on a BIG5 site goes out converted, and so does the batch's: the characters whole,
// still one byte a tick, and its line end the site's Enter.
TEST_F(BatchDialog, OnAPttSiteTheTemplateArrivesInBig5WithTheSitesEnter) {
    if (!Connect(true)) GTEST_SKIP() << "the test BBS host cannot start";
    CBatDlg dlg(view.get());
    Fill(dlg, "BAT%B 行%%中文\\n", 50000, 1, 1);
    AddVariable(dlg, 'B', 1, 0);
    const std::size_t before = host.Received().size();
    dlg.Start();
    std::size_t ticks = 0;
    for (; ticks < 40 && dlg.Running(); ++ticks) {
        const std::int64_t sentBefore = view->Session().m_bytesSent;
        dlg.OnTimer();
        EXPECT_LE(view->Session().m_bytesSent - sentBefore, 1);
    }
    const std::string want = "BAT1 " + Utf8ToBig5("行") + "%" + Utf8ToBig5("中文") + "\r";
    EXPECT_EQ(SentSince(before, want.size()), want);
    EXPECT_EQ(ticks, want.size());
}

TEST_F(BatchDialog, TheTimerRunsTheBatchAndTheDialogClosesAtItsEnd) {
    if (!Connect()) GTEST_SKIP() << "the test BBS host cannot start";
    LoginPromptTable prompts;
    view->Session().m_extraPrompts = &prompts;
    const std::size_t before = host.Received().size();
    CBatDlg dlg(view.get());
    Fill(dlg, "%B\\n", 50, 1, 3);
    AddVariable(dlg, 'B', 2, 1);
    QTimer::singleShot(0, &dlg, [&] { dlg.m_startButton->click(); });
    QTimer::singleShot(20000, &dlg, [&] { dlg.reject(); });  // a bound, should the batch hang
    QElapsedTimer clock;
    clock.start();
    dlg.exec();
    // Six ticks of 50 ms: the last byte cannot go before a quarter of a second.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(SentSince(before, 6), "3\n5\n7\n");
    EXPECT_EQ(view->Session().m_extraPrompts, nullptr);
    EXPECT_EQ(dlg.m_progress->value(), 100);
}

TEST_F(BatchDialog, TheDialogClosesWhenItsSessionGoes) {
    if (!Connect()) GTEST_SKIP() << "the test BBS host cannot start";
    CBatDlg dlg(view.get());
    Fill(dlg, "slow", 50000, 1, 100);
    dlg.show();
    dlg.Start();
    view.reset();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Running());
    dlg.OnTimer();  // a tick after the session went touches nothing
}

TEST_F(BatchDialog, ItOpensOnlyOnAConnectedSession) {
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", 9, SiteFireBird);
    CVexalView offline(site);
    EXPECT_FALSE(RunBatchDialog(&offline, nullptr));
    EXPECT_FALSE(RunBatchDialog(nullptr, nullptr));
}
