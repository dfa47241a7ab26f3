// The main frame's host of the VBScript engine. Everything runs on the user-interface thread; a
// running script lets the event loop run between its statements, so the stop command stays
// within reach.
#include "shell/frame/VbsHost.h"

#include "session/core/TextHelpers.h"
#include "platform/RegularFile.h"
#include "script/ScriptLiteral.h"
#include "script/VbsEngine.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/StatusText.h"
#include "session/view/VexalView.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/FrameApplication.h"
#include "shell/frame/ShippedScripts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>

#include <unistd.h>

#include <iterator>
#include <vector>

std::uint8_t g_vbsReady = 0;

namespace {

// A script file is program text, never data: anything larger is refused rather than read.
constexpr qint64 kMaxScriptBytes = 8 << 20;
// A program the script waits for: at most this long, then the script goes on without it.
constexpr int kProgramWaitMs = 60000;
// How often a running script lets the event loop run.
constexpr int kBreatheEveryMs = 20;

const char* const kCaption = "Vexal";

// The line under the faulty source line: the "v" stands under the character of the column
// (counted from 1); no marker for a column outside 1..254.
QString MarkerLine(long column) {
    if (column <= 0 || column >= 255) return {};
    return QString(static_cast<qsizetype>(column - 1), QLatin1Char('-')) + QLatin1Char('v');
}

// The report of a script error in the named file. The engine counts columns from 1 and lines
// from 0; the report counts both from 1, as an editor shows them.
QString FormatScriptError(const VbsErrorInfo& error, const QString& fileName) {
    return QStringLiteral("Source:'%1'\nFile:'%2'  Line:%3  Char:%4\nError:%5  '%6'\n%7\n%8")
        .arg(error.source, fileName, QString::number(error.line + 1),
             QString::number(error.charPos), QString::number(error.code & 0xFFFF),
             error.description, MarkerLine(error.charPos), error.sourceLine);
}

std::string ScriptFolderFile(const char* name) { return g_options.ScriptDir + "/" + name; }

// A path as GBK text for a literal of the program text.
std::string PathAsGbk(const std::string& path) {
    return QStringToGbk(QFile::decodeName(QByteArray::fromStdString(path)));
}

// MsgBox's button sets (the low three bits of its buttons argument) with the value each
// button answers.
struct MessageButton {
    QMessageBox::StandardButton button;
    int answer;
};
constexpr int vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7;
const std::vector<MessageButton>& ButtonSet(int buttons) {
    static const std::vector<MessageButton> sets[] = {
        {{QMessageBox::Ok, vbOK}},
        {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}},
        {{QMessageBox::Abort, vbAbort},
         {QMessageBox::Retry, vbRetry},
         {QMessageBox::Ignore, vbIgnore}},
        {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}},
        {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}},
        {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}},
    };
    const int set = buttons & 7;
    return sets[set < static_cast<int>(std::size(sets)) ? set : 0];
}

QMessageBox::Icon MessageIcon(int buttons) {
    switch (buttons & 0x70) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x30: return QMessageBox::Warning;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QString CaptionOr(const QString& title) {
    return title.isEmpty() ? QString::fromLatin1(kCaption) : title;
}

}  // namespace

// The engine's site: the frame's message boxes, input box, program start and event loop.
class CVbsHost::XScriptSite final : public IVbsEngineSite {
public:
    XScriptSite(CVbsHost& host, CMainFrame& frame) : m_host(host), m_frame(frame) {}

    void OnScriptError(const VbsErrorInfo& error) override { m_host.OnScriptError(error); }

    int ShowMessage(const QString& prompt, int buttons, const QString& title) override {
        // A box opened after the stop, or once the program is ending, would wait for a user
        // who has gone: its own event loop would keep the script, and the program, from ending.
        if (Ending()) return ButtonSet(buttons).size() > 1 ? vbCancel : vbOK;
        // Tests answer message boxes without a window.
        if (g_messageBoxAnswer) return ShellMessageBox(&m_frame, prompt.toUtf8().constData());
        QMessageBox box(MessageIcon(buttons), CaptionOr(title), prompt, QMessageBox::NoButton,
                        &m_frame);
        const std::vector<MessageButton>& set = ButtonSet(buttons);
        for (const MessageButton& item : set) box.addButton(item.button);
        const std::size_t first = static_cast<std::size_t>((buttons >> 8) & 3);
        if (first < set.size()) box.setDefaultButton(set[first].button);
        box.exec();
        const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
        for (const MessageButton& item : set)
            if (item.button == chosen) return item.answer;
        return set.size() > 1 ? vbCancel : vbOK;
    }

    std::optional<QString> AskInput(const QString& prompt, const QString& title,
                                    const QString& defaultText) override {
        if (Ending()) return std::nullopt;
        if (g_messageBoxAnswer) {
            ShellMessageBox(&m_frame, prompt.toUtf8().constData());
            return *g_messageBoxAnswer == vbCancel ? std::nullopt
                                                   : std::optional<QString>(defaultText);
        }
        bool ok = false;
        const QString text = QInputDialog::getText(&m_frame, CaptionOr(title), prompt,
                                                   QLineEdit::Normal, defaultText, &ok);
        if (!ok) return std::nullopt;
        return text;
    }

    // The program and its arguments go straight to the system, never through a shell, so no
    // character of a link can start another command.
    int RunProgram(const QStringList& argv,
                   int /*windowStyle: every program shows its own windows*/, bool wait) override {
        if (argv.isEmpty() || argv.first().isEmpty()) return -1;
        if (!wait) return QProcess::startDetached(argv.first(), argv.mid(1)) ? 0 : -1;
        // No parent: a program that outlives the wait is left running, and its process
        // object goes when it ends.
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(argv.first(), argv.mid(1));
        if (!process->waitForStarted()) {
            delete process;
            return -1;
        }
        process->closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        while (process->state() != QProcess::NotRunning && clock.elapsed() < kProgramWaitMs &&
               !m_stopAsked && !m_frame.m_closed) {
            process->waitForFinished(kBreatheEveryMs);
            QCoreApplication::processEvents();
        }
        if (process->state() != QProcess::NotRunning) {
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            return -1;
        }
        const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        delete process;
        return code;
    }

    void Breathe() override {
        // A frame that is closing ends the script, or the program could not end.
        if (m_frame.m_closed) {
            m_host.StopScript();
            return;
        }
        if (m_sinceBreath.isValid() && m_sinceBreath.elapsed() < kBreatheEveryMs) return;
        QCoreApplication::processEvents();
        m_sinceBreath.start();
    }

    // The stop command was given since the last run started (ends a wait for a program too).
    bool m_stopAsked = false;

private:
    // The script is to end: stopped, or the frame is closing (which stops it).
    bool Ending() {
        if (m_frame.m_closed && !m_stopAsked) m_host.StopScript();
        return m_stopAsked;
    }

    CVbsHost& m_host;
    CMainFrame& m_frame;
    QElapsedTimer m_sinceBreath;
};

struct CVbsHost::ScriptHost {
    ScriptHost(CVbsHost& host, CMainFrame& frame) : site(host, frame) {}
    XScriptSite site;
    std::unique_ptr<IVbsEngine> engine;  // declared after the site: it goes first
};

void CVbsHost::ScriptHostDeleter::operator()(ScriptHost* host) const {
    g_vbsReady = 0;
    delete host;
}

void CVbsHost::StartVbsHost() {
    g_vbsReady = 0;
    CVexalView::s_mouseHooks.downloadToolAvailable = [] { return g_vbsReady != 0; };
    if (!g_options.EnableVBS) return;
    if (!CreateScriptEngine()) {
        ShellMessageBox(&m_frame,
                        "Can't load the VBScript Engine. Please read FAQ to solve this problem.");
        return;
    }
    g_vbsReady = 1;
    CopyShippedScripts(".vbs");
}

bool CVbsHost::CreateScriptEngine() {
    if (m_scriptHost) return true;
    std::unique_ptr<ScriptHost, ScriptHostDeleter> host(new ScriptHost(*this, m_frame));
    host->engine = CreateVbsEngine();
    if (!host->engine || !host->engine->SetScriptSite(&host->site) || !host->engine->InitNew())
        return false;
    m_scriptHost = std::move(host);
    return true;
}

bool CVbsHost::LoadScriptFile(const std::string& path) {
    m_scriptText.clear();
    m_scriptPrelude.clear();
    m_scriptFileName = QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).fileName();
    QFile file;
    // Only a regular file: a FIFO would hold the window until some writer came, and a device
    // never ends.
    const int fd = OpenRegularFile(path);
    bool read = fd >= 0 &&
                file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle);
    if (fd >= 0 && !file.isOpen()) ::close(fd);
    while (read && !file.atEnd()) {
        QByteArray line = file.readLine(kMaxScriptBytes);
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        m_scriptText.append(line.constData(), static_cast<std::size_t>(line.size()))
            .append(1, '\n');
        read = static_cast<qint64>(m_scriptText.size()) <= kMaxScriptBytes;
    }
    // What Linux editors write: UTF-8, marked by its byte-order mark; GBK otherwise.
    static constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    m_scriptTextUtf8 = read && m_scriptText.starts_with(kUtf8Mark);
    if (m_scriptTextUtf8) m_scriptText.erase(0, kUtf8Mark.size());
    if (read) return true;
    m_scriptText.clear();
    constexpr int kCannotOpen = 61443;  // "打开文件%1出错!"
    ShellMessageBox(&m_frame, LoadLangQString(kCannotOpen)
                                  .arg(QFile::decodeName(QByteArray::fromStdString(path)))
                                  .toUtf8()
                                  .constData());
    return false;
}

bool CVbsHost::RunScriptText(int /*kind*/) {
    if (!g_vbsReady || !m_scriptHost) return false;
    IVbsEngine& engine = *m_scriptHost->engine;
    // One script at a time: a run asked for while one runs (from its own event loop) waits
    // for nothing and starts nothing.
    if (engine.IsRunning()) {
        SetStatusText(kPaneMessage, QStringLiteral("脚本仍在运行"));
        return false;
    }
    m_scriptHost->site.m_stopAsked = false;
    // The prelude holds literals only and always compiles; it runs first.
    if (!m_scriptPrelude.empty()) engine.ParseScriptText(GbkToQString(m_scriptPrelude));
    const QString program =
        m_scriptTextUtf8
            ? QString::fromUtf8(m_scriptText.data(), static_cast<qsizetype>(m_scriptText.size()))
            : GbkToQString(m_scriptText);
    const int errorsBefore = m_scriptErrorsShown;
    if (!engine.ParseScriptText(program)) {
        // A prelude still waiting for the run must not run before the next script.
        if (engine.GetScriptState() != IVbsEngine::State::Connected)
            engine.SetScriptState(IVbsEngine::State::Disconnected);
        if (m_scriptErrorsShown == errorsBefore)
            ShellMessageBox(&m_frame, "Can't compile the program.");
        return false;
    }
    if (!engine.SetScriptState(IVbsEngine::State::Connected)) {
        ShellMessageBox(&m_frame, "Can't run the program.");
        return false;
    }
    return true;
}

void CVbsHost::StopScript() {
    if (!g_vbsReady || !m_scriptHost) return;
    m_scriptHost->site.m_stopAsked = true;
    m_scriptHost->engine->SetScriptState(IVbsEngine::State::Disconnected);
}

bool CVbsHost::StopScriptEnabled() const {
    return g_vbsReady && m_scriptHost &&
           m_scriptHost->engine->GetScriptState() == IVbsEngine::State::Connected;
}

void CVbsHost::OnScriptError(const VbsErrorInfo& error) {
    ++m_scriptErrorsShown;
    ShellMessageBox(&m_frame, FormatScriptError(error, m_scriptFileName).toUtf8().constData());
}

void CVbsHost::RunChosenScript(const std::string& path) {
    const bool jscript =
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(path))).suffix().toLower() == "js";
    if (LoadScriptFile(path)) RunScriptText(jscript ? 2 : 1);
}

void CVbsHost::AppendScriptText(const std::string& gbk) {
    m_scriptText += m_scriptTextUtf8 ? GbkToUtf8(gbk) : gbk;
}

// Every text from the screen, the site or a setting enters the program text as a literal.
void CVbsHost::AddLinkToDownloadTool() {
    CVexalView* view = m_frame.ActiveView();
    if (!g_vbsReady || !view) return;
    std::string link = view->HasSelection() ? view->GetSelectionAsLink(true) : view->LinkText();
    if (link.empty()) return;
    if (!LoadScriptFile(ScriptFolderFile("jc_link.vbs"))) return;
    if (link.find("://") == std::string::npos) link = "http://" + link;
    const std::string host(view->Session().m_site.Host());
    const std::string description =
        "added by vexal from BBS " + std::string(view->Session().m_site.Name()) + ": " + host;
    AppendScriptText("\nuse=" + std::to_string(g_options.DownTool) + "\nCall AddLink(" +
                     ToVbsLiteral(link) + ", " + ToVbsLiteral(description) + ", " +
                     ToVbsLiteral("bbs://" + host) + ")\n");
    RunScriptText(1);
}

void CVbsHost::RunViewPicScript(const std::string& url) {
    if (!g_vbsReady || !LoadScriptFile(ScriptFolderFile("viewpic.vbs"))) return;
    m_scriptPrelude = "download=" + ToVbsLiteral(PathAsGbk(g_options.ScriptDir)) +
                      "\nurl=" + ToVbsLiteral(url) + "\n";
    RunScriptText(1);
}

bool RunPictureScript(const std::string& url) {
    if (!g_mainFrame || !g_vbsReady) return false;
    g_mainFrame->VbsHost().RunViewPicScript(url);
    return true;
}
