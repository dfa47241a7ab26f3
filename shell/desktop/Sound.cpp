#include "shell/desktop/Sound.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

std::function<void(const std::string&)> g_playWaveHook;

void PlayWaveFile(const std::string& path) {
    if (g_playWaveHook) {
        g_playWaveHook(path);
        return;
    }
    const QString file = QString::fromLocal8Bit(path.c_str());
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        for (const char* player : {"paplay", "aplay"}) {
            const QString program = QStandardPaths::findExecutable(QString::fromLatin1(player));
            // An argument vector, never a shell: the path is the user's but may hold anything.
            if (!program.isEmpty() && QProcess::startDetached(program, {file})) return;
        }
    }
    QApplication::beep();
}
