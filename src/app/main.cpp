#include "app/Application.h"
#include "app/Cli.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (int rc = 0; venalto::cli::handle(argc, argv, &rc))
        return rc;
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
    venalto::installGermanTranslations();
    venalto::Application application;
    application.show();
    return app.exec();
}
