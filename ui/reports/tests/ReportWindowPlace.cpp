// Opens the reports window the way the main window does, on whatever screen the platform gives,
// and prints where it went: for the test that runs it on screens of several sizes.
//
//   report_window_place [REMEMBERED]   (REMEMBERED as the settings file keeps it)
//   prints: window X Y W H frame X Y W H available X Y W H
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "ReportsWindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget main;
    main.resize(300, 200);
    main.show();
    ui::ReportsWindow window(&main);
    window.setWindowFlag(Qt::Window);
    if (argc > 1) window.SetGeometryText(QString::fromLocal8Bit(argv[1]));
    window.show();
    QTimer::singleShot(50, &app, [&] {
        const QRect g = window.geometry(), f = window.frameGeometry();
        const QRect a = window.screen()->availableGeometry();
        std::printf("window %d %d %d %d frame %d %d %d %d available %d %d %d %d\n", g.x(), g.y(), g.width(), g.height(),
                    f.x(), f.y(), f.width(), f.height(), a.x(), a.y(), a.width(), a.height());
        std::printf("remembered %s\n", qPrintable(window.GeometryText()));
        app.quit();
    });
    return app.exec();
}
