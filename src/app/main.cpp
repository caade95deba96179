/*
 * Starts the program: command-line work is tried first, then the display is checked, and only then
 * are Qt and the main window set up. A failed preparation does not end the program but is handed
 * to the window.
 */
#include "app/Application.h"
#include "app/Cli.h"
#include "platform/Error.h"
#include "project/Installation.h"

#include <QIcon>
#include <cstdio>

int main(int argc, char **argv)
{
    // Runs before any Qt application object exists, so commands handled here need no display; rc
    // becomes the exit code.
    if (int rc = 0; venalto::cli::handle(argc, argv, &rc))
        return rc;
    // One non-empty variable is enough to go on: QT_QPA_PLATFORM=offscreen, for example, passes
    // without a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A window that cannot be shown is a failure; say what works instead.
        std::fputs("Venalto: keine grafische Anzeige gefunden (DISPLAY ist nicht gesetzt).\n"
                   "Ohne Fenster erzeugt \"venalto --export PROJEKT.ifs VERZEICHNIS\" die "
                   "Shopseiten; alle Befehle zeigt \"venalto --help\".\n",
                   stderr);
        return 1;
    }
    venalto::GuiApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Venalto"));
    // Lets the desktop match the window to its entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.venalto.Venalto"));
    QIcon icon(QStringLiteral(":/venalto/io.github.venalto.Venalto-48.png"));
    icon.addFile(QStringLiteral(":/venalto/io.github.venalto.Venalto-128.png"));
    QApplication::setWindowIcon(icon);
    venalto::installGermanTranslations();

    // Qt has taken its own options (-platform, -style ...) out already.
    const QStringList args = QCoreApplication::arguments().mid(1);
    // At most one argument, a project file, is accepted: "a.ifs b.ifs" or a lone "-x" ends with 2.
    if (args.size() > 1 || (args.size() == 1 && args.front().startsWith(u'-'))) {
        std::fputs("venalto: falscher Aufruf (siehe venalto --help)\n", stderr);
        return 2;
    }

    QStringList notices;
    QString failure;
    try {
        notices =
            venalto::prepareStartup(venalto::StartupPlaces::ofProcess(QCoreApplication::applicationDirPath())).notices;
    } catch (const venalto::Error &e) {
        // notices stays empty in this case; exceptions of other types are not caught here.
        failure = e.message();
    }
    venalto::Application application;
    // value(0) yields an empty string when no file was given, where front() would be invalid.
    application.start(notices, args.value(0), failure);
    return app.exec();
}
