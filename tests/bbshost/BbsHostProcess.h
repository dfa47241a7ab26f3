// The test BBS host (bbshost.py) as a child process of a test. Start() returns once the host
// has said "LISTEN <port>" on its standard output, so a loaded machine (a full parallel test
// run, a slow Python start) only makes the wait longer, never a failure; the bound is
// generous and ends at once when the host exits instead.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <string>

class BbsHostProcess {
public:
    static constexpr int kListenTimeoutMs = 60000;

    // Runs "python3 bbshost.py ARGUMENTS" and waits for its listening line: the port, or 0
    // when python3 is missing or the host ended or stayed silent for the whole bound.
    int Start(const QStringList& arguments, int timeoutMs = kListenTimeoutMs) {
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty()) return 0;
        m_proc.setProgram(python);
        m_proc.setArguments(QStringList{Script()} + arguments);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        if (!m_proc.waitForStarted(timeoutMs)) return 0;
        QElapsedTimer clock;
        clock.start();
        std::string out;
        while (clock.elapsed() < timeoutMs) {
            m_proc.waitForReadyRead(100);
            out += m_proc.readAllStandardOutput().toStdString();
            const std::size_t at = out.find("LISTEN ");
            if (at != std::string::npos && out.find('\n', at) != std::string::npos)
                return m_port = std::stoi(out.substr(at + 7));
            if (m_proc.state() == QProcess::NotRunning) return 0;
        }
        return 0;
    }
    int Port() const { return m_port; }
    QProcess& Process() { return m_proc; }

    ~BbsHostProcess() { Stop(); }
    void Stop() {
        if (m_proc.state() == QProcess::NotRunning) return;
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) m_proc.kill();
        m_proc.waitForFinished(1000);
    }

    static QString Script() { return QString(VEXAL_TEST_DATA) + "/../bbshost/bbshost.py"; }

private:
    QProcess m_proc;
    int m_port = 0;
};
