// A small application that quits while it makes a card video, the way the
// tray's "Quit" ends the real one: `video_quit_helper <file> quit` leaves its
// event loop, `video_quit_helper <file> return` returns from main without
// ever leaving one. Either way it must end at once, cleanly, with no file.
#include "../share_fixtures.h"
#include "share/share_export.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    using namespace zephlow;
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool viaLoop = qstrcmp(argv[2], "quit") == 0;

    auto video = ShareExport::video(ShareDesign::chart, ShareSize::square, test::march(), path);
    if (viaLoop) {
        QTimer::singleShot(300, &app, &QCoreApplication::quit);
        return app.exec();
    }
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return 0;
}
