/*
 * Console entry that hands its single argument to makeDemoProject as the base folder and prints
 * the returned string. It exits with 2 on a wrong argument count, 1 on an Error and 0 otherwise.
 */
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"
#include "project/DemoProject.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fputs("Aufruf: venalto_demo BASISORDNER\n", stderr);
        return 2;
    }
    try {
        const auto table = venalto::makeDbfArticleTable();
        std::printf("%s\n", qPrintable(venalto::makeDemoProject(args[1], *table)));
    } catch (const venalto::Error &e) {
        std::fprintf(stderr, "venalto_demo: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
