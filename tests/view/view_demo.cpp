// A session window on an address, before the main frame exists:
//   vexal_view_demo HOST [PORT] [KIND] [--capture FILE.vxt] [--replay FILE.vxt]
//                  [--screenshot OUT.png --after MS]
// KIND is the site kind (0 telnet, 1 FireBird, 2 Maple, 3 KBS, 4 YTHT, 5 LILY; default 1).
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vexal_view_demo HOST [PORT] [KIND] [--capture F] [--replay F] "
                         "[--screenshot OUT.png] [--after MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString capture, replay, shot;
    int after = 3000;
    QStringList plain;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Stepping i here consumes the value, so the loop doesn't also read it as a positional
        // argument. An option in last place gets an empty string: a trailing --capture then counts
        // as not given, and a trailing --after becomes 0 ms.
        auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == "--capture")
            capture = next();
        else if (a == "--replay")
            replay = next();
        else if (a == "--screenshot")
            shot = next();
        else if (a == "--after")
            after = next().toInt();
        else
            plain << a;
    }
    // HOST may be left out only when a replay file stands in for the connection.
    if (plain.isEmpty() && replay.isEmpty()) return Usage();

    InitProgramPaths();
    QDir().mkpath(QString::fromStdString(g_programDir + "user"));
    QDir().mkpath(QString::fromStdString(g_programDir + "temp"));
    LoadOptions();

    SiteRecord site;
    if (!plain.isEmpty()) {
        // toInt yields 0 for text that isn't a number, so a PORT of "abc" ends up as 23 through
        // the port > 0 test below.
        const int port = plain.size() > 1 ? plain[1].toInt() : 23;
        const int kind = plain.size() > 2 ? plain[2].toInt() : SiteFireBird;
        site.InitFromUrl(plain[0].toStdString(), static_cast<std::uint32_t>(port > 0 ? port : 23),
                         kind >= 0 && kind <= kSiteTypeMax ? kind : SiteFireBird);
        // The range check comes before the narrowing cast; a KIND of -1 would otherwise wrap to
        // 255.
        site.m_siteType = static_cast<std::uint8_t>(kind >= 0 && kind <= kSiteTypeMax ? kind : 1);
    }
    CVexalView view(site);
    QObject::connect(&view, &CVexalView::titleChanged, &view, &QWidget::setWindowTitle);
    QObject::connect(&view, &CVexalView::closeRequested, &app, &QApplication::quit);
    // Room for 80 columns by 24 rows at 10 by 20 pixels a cell, 800 by 480 in all.
    view.resize(80 * 10, 24 * 20);
    view.show();
    // Replay wins over HOST: no connection is opened and --capture is ignored.
    if (!replay.isEmpty()) {
        view.OpenCaptureFile(replay.toStdString());
    } else {
        view.Connect();
        if (!capture.isEmpty()) ToggleCapture(&view.Session(), capture.toStdString());
    }
    view.setFocus();
    if (!shot.isEmpty()) {
        // The lambda holds references to locals of main, which stay alive because exec() below
        // blocks until quit. With view as the context object, the timer can't fire after the view
        // is destroyed.
        QTimer::singleShot(after, &view, [&] {
            const bool ok = view.grab().save(shot);
            std::fprintf(stderr, "%s %s\n", ok ? "saved" : "could not save", qPrintable(shot));
            app.quit();
        });
    }
    return app.exec();
}
