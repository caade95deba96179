#include "app/Cli.h"
#include "project/ProjectPaths.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <cstdio>

int main(int argc, char **argv)
{
    if (int rc = 0; venalto::cli::handle(argc, argv, &rc))
        return rc;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::puts("Venalto: keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt).");
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Venalto"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Venalto V1.1"));
    w.showMaximized();
    return app.exec();
}
