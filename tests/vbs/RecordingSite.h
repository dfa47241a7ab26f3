// A site that records what scripts ask of the program: message boxes, input boxes, programs
// started and errors; its answers come from queues the test fills.
#pragma once

#include "script/VbsEngine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <ostream>
#include <functional>
#include <vector>

// Readable test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class RecordingSite : public IVbsEngineSite {
public:
    void OnScriptError(const VbsErrorInfo& error) override { errors.push_back(error); }

    int ShowMessage(const QString& prompt, int buttons, const QString& title) override {
        output << prompt;
        lastButtons = buttons;
        lastTitle = title;
        if (messageAnswers.empty()) return 1;
        const int answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }

    std::optional<QString> AskInput(const QString& prompt, const QString&,
                                    const QString& defaultText) override {
        output << QStringLiteral("InputBox:%1:%2").arg(prompt, defaultText);
        if (inputAnswers.empty()) return std::nullopt;
        const QString answer = inputAnswers.front();
        inputAnswers.pop_front();
        return answer;
    }

    int RunProgram(const QStringList& argv, int windowStyle, bool wait) override {
        runs.push_back({argv, windowStyle, wait});
        return exitCode;
    }

    void Breathe() override {
        ++breaths;
        if (onBreathe) onBreathe();
    }

    struct Run {
        QStringList argv;
        int style;
        bool wait;
    };

    QStringList output;
    std::vector<VbsErrorInfo> errors;
    std::vector<Run> runs;
    std::deque<int> messageAnswers;
    std::deque<QString> inputAnswers;
    int lastButtons = -1;
    QString lastTitle;
    int exitCode = 0;
    int breaths = 0;
    std::function<void()> onBreathe;
};

// An engine ready to run, connected to site.
inline std::unique_ptr<IVbsEngine> ConnectedEngine(RecordingSite& site) {
    std::unique_ptr<IVbsEngine> engine = CreateVbsEngine();
    engine->SetScriptSite(&site);
    engine->InitNew();
    engine->SetScriptState(IVbsEngine::State::Connected);
    return engine;
}

// The one error a script reports on a fresh engine (a test failure unless there is exactly one);
// compiles says whether the engine should take the text.
inline VbsErrorInfo SingleError(const QString& script, bool compiles = true) {
    RecordingSite site;
    auto engine = ConnectedEngine(site);
    EXPECT_EQ(engine->ParseScriptText(script), compiles) << script.toStdString();
    EXPECT_EQ(site.errors.size(), 1u) << script.toStdString();
    return site.errors.empty() ? VbsErrorInfo{} : site.errors[0];
}

// A table row's name as a test name: its words joined by "_".
struct CaseName {
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const {
        std::string name;
        for (char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    }
};
