// main of the benchmarks that need widgets: offscreen unless QT_QPA_PLATFORM names another
// platform (to measure an X server's share from outside), and a private program folder, as
// views read site keys there and sessions may write their logs.
#include "session/core/ProgramPaths.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("VEXAL_HOME", home.path().toLocal8Bit());
    InitProgramPaths();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
