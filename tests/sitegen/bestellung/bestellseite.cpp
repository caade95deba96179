// venalto_bestellseite FOLDER TEMPLATES [key=value ...]
// Writes what a run with orders over the web space puts beside the pages:
// bestellung-config.php from the given values (BestellConfig's fields by
// their config keys), the guarded folder, and bestellung.php copied from
// the template folder.
#include "sitegen/Bestellannahme.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace venalto;

// Builds a BestellConfig from built-in sample values, overrides it with the key=value arguments,
// and then writes the config and copies the handler into FOLDER. All arguments are read before
// anything is written, so an unknown key leaves the folder untouched. Exit code 2 means a wrong
// call, 1 a failure while writing or copying.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: venalto_bestellseite FOLDER TEMPLATES [key=value ...]\n");
        return 2;
    }
    BestellConfig c;
    c.empfaenger = QStringLiteral("haendler@kaffeehaus.example");
    c.shop = QStringLiteral("Kaffeehaus Beispiel");
    // Copied before the arguments are read: a later empfaenger=... does not change absender, which
    // needs its own argument.
    c.absender = c.empfaenger;
    for (const QString &arg : args.mid(3)) {
        const qsizetype eq = arg.indexOf(u'=');
        // Splits at the first equals sign only, so shop=A=B sets the shop to "A=B".
        const QString key = arg.left(eq), value = arg.mid(eq + 1);
        // Only "1" turns agb on. A limit that is no number becomes 0 through toInt.
        if (key == u"empfaenger")
            c.empfaenger = value;
        else if (key == u"shop")
            c.shop = value;
        else if (key == u"absender")
            c.absender = value;
        else if (key == u"anschrift")
            c.anschrift = value;
        else if (key == u"widerrufsbelehrung")
            c.widerrufsbelehrung = value;
        else if (key == u"agb")
            c.agb = value == u"1";
        else if (key == u"grenze_anzahl")
            c.grenzeAnzahl = value.toInt();
        else if (key == u"grenze_minuten")
            c.grenzeMinuten = value.toInt();
        else {
            std::fprintf(stderr, "unknown key %s\n", qPrintable(key));
            return 2;
        }
    }
    try {
        QDir().mkpath(args[1]);
        bestellannahmeSchreiben(args[1], c);
        const QString php = args[1] + u'/' + kBestellungPhp;
        // QFile::copy never overwrites, so a handler from an earlier call must go first. The
        // result is ignored because the file may not exist yet.
        QFile::remove(php);
        if (!QFile::copy(args[2] + u'/' + kBestellungPhp, php)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(kBestellungPhp));
            return 1;
        }
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
