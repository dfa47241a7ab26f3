// The scripted test BBS host as a child process on a free loopback port.
#pragma once

#include "ViewTestUtil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

class BbsHost {
public:
    bool Start(const QString& kind, const QStringList& extra = {}) {
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty()) return false;
        m_portFile = m_dir.path() + "/port";
        m_proc.setProgram(python);
        m_proc.setArguments(QStringList{Script(), "--kind", kind, "--port", "0", "--port-file", m_portFile,
                                        "--idle-timeout", "60"} +
                            extra);
        m_proc.start();
        if (!m_proc.waitForStarted(5000)) return false;
        return WaitFor([this] { return Port() > 0; }, 10000);
    }
    static QString Script() { return QString(VEXAL_TEST_DATA) + "/../bbshost/bbshost.py"; }
    int Port() const {
        QFile f(m_portFile);
        if (!f.open(QIODevice::ReadOnly)) return 0;
        return f.readAll().trimmed().toInt();
    }
    // What the host wrote to its error stream so far (a traceback when it failed).
    std::string Errors() { return m_proc.readAllStandardError().toStdString(); }
    ~BbsHost() {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.terminate();
            if (!m_proc.waitForFinished(3000)) m_proc.kill();
            m_proc.waitForFinished(1000);
        }
    }

private:
    QTemporaryDir m_dir;
    QString m_portFile;
    QProcess m_proc;
};
