#include "app/Application.h"
#include "app/Cli.h"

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
    venalto::GuiApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Venalto"));
    venalto::installGermanTranslations();
    venalto::Application application;
    application.show();
    return app.exec();
}
