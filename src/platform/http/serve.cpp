// venalto_serve FOLDER: serves FOLDER on 127.0.0.1 and prints the address of
// its index.htm on one line; runs until it is stopped.
#include "platform/http/PreviewServer.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "Aufruf: venalto_serve ORDNER\n";
        return 2;
    }
    venalto::PreviewServer server;
    if (!server.start(QString::fromLocal8Bit(argv[1]))) {
        err << "Der Ordner kann nicht bereitgestellt werden: " << QString::fromLocal8Bit(argv[1]) << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << server.url().toString() << "\n";
    out.flush();
    return app.exec();
}
