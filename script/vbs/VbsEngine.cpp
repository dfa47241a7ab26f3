// The engine behind the host's calls: parsing, the state the host sets, and the guard that no
// second run starts while one runs (a breath may reach the host's commands).
#include "script/VbsEngine.h"

#include "script/vbs/VbsInterpreter.h"
#include "script/vbs/VbsParser.h"

#include <QRegularExpression>

#include <deque>

namespace {

// The source named for compile errors; run-time errors use kRuntimeSource unless the script named
// its own.
const QString kCompileSource = QStringLiteral("VBScript compilation error");

class VbsEngine : public IVbsEngine {
public:
    // The site is kept as a plain pointer and not owned, so it must outlive its use here. The
    // interpreter gets the same one.
    bool SetScriptSite(IVbsEngineSite* site) override {
        if (m_running || !site) return false;
        m_site = site;
        m_interpreter.SetSite(site);
        return true;
    }

    bool InitNew() override {
        if (m_running || !m_site) return false;
        // A repeated call succeeds but leaves a later state as it is.
        if (m_state == State::Uninitialized) m_state = State::Initialized;
        return true;
    }

    bool ParseScriptText(const QString& text) override {
        if (m_running || m_state == State::Uninitialized) return false;
        vbs::Program program;
        try {
            program = vbs::ParseProgram(text);
        } catch (const vbs::CompileError& error) {
            // A text that fails to parse is reported and dropped whole: nothing of it is defined
            // or queued.
            Report(kCompileSource, error.code, error.description, error.pos,
                   LineOf(text, error.pos.line));
            return false;
        }
        // Define needs the program intact, so it comes before the move into the queue.
        m_interpreter.Define(program);
        m_pending.push_back(std::make_shared<vbs::Program>(std::move(program)));
        // In other states the code waits in the queue until the host sets Connected.
        if (m_state == State::Connected) RunPending();
        return true;
    }

    bool SetScriptState(State state) override {
        if (state == State::Disconnected) {
            // Disconnecting is the one change allowed during a run. It only asks the interpreter
            // to stop, so the run may still be active when this returns; clearing the queue and
            // the state keeps RunPending from starting another program.
            if (m_running) m_interpreter.RequestStop();
            m_pending.clear();
            m_state = state;
            return true;
        }
        if (m_running || m_state == State::Uninitialized) return false;
        m_state = state;
        if (state == State::Connected) RunPending();
        return true;
    }

    State GetScriptState() const override { return m_state; }
    bool IsRunning() const override { return m_running; }

private:
    void RunPending() {
        m_running = true;
        while (!m_pending.empty() && m_state == State::Connected) {
            // This copy keeps the program alive while it runs, after it has left the queue.
            const std::shared_ptr<vbs::Program> program = m_pending.front();
            m_pending.pop_front();
            // An error ends its own program; the next one in the queue still runs unless the host
            // disconnects, which it may do from within the report.
            if (const std::optional<vbs::RuntimeError> error = m_interpreter.Run(*program))
                Report(error->source.isEmpty() ? vbs::kRuntimeSource : error->source, error->code,
                       error->description, error->pos, error->sourceLine);
        }
        m_running = false;
    }

    static QString LineOf(const QString& text, int line) {
        // The pair \r\n stands first in the pattern so that it counts as one line break and not
        // two.
        const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        return line >= 0 && line < lines.size() ? lines[line] : QString();
    }

    // The host draws charPos - 1 dashes and a "v": a one-based column puts the mark under the
    // character in error.
    void Report(const QString& source, int code, const QString& description, vbs::SourcePos pos,
                const QString& sourceLine) {
        if (!m_site) return;
        VbsErrorInfo info;
        info.source = source;
        info.description = description;
        info.code = code;
        info.line = pos.Known() ? pos.line : 0;
        info.charPos = pos.Known() ? pos.col + 1 : 0;
        info.sourceLine = sourceLine;
        m_site->OnScriptError(info);
    }

    IVbsEngineSite* m_site = nullptr;
    State m_state = State::Uninitialized;
    vbs::Interpreter m_interpreter;
    std::deque<std::shared_ptr<vbs::Program>> m_pending;
    bool m_running = false;
};

}  // namespace

std::unique_ptr<IVbsEngine> CreateVbsEngine() { return std::make_unique<VbsEngine>(); }
