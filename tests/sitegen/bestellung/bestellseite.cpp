// venalto_bestellseite FOLDER TEMPLATES [key=value ...]
// Writes what a run with orders over the web space puts beside the pages:
// bestellung-config.php from the given values (BestellConfig's fields by
// their config keys), bestellung-artikel.php (each "artikel=NUMMER|NAME|CENT|
// MERKMALE" one article; without any, two coffees), the guarded folder, and
// bestellung.php copied from the template folder.
#include "sitegen/Bestellannahme.h"

#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace venalto;

// Turns the command line into one BestellConfig and has the order files written from it. The
// defaults are set first and the key=value arguments then overwrite them one by one, so the last
// of several equal keys wins, while each artikel argument adds to the list. Exit code 2 stands for
// a bad argument and comes before anything is written, 1 for a failed write or copy.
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
    // Takes the default receiver, before the arguments are read: a later empfaenger=x alone leaves
    // absender as it is here.
    c.absender = c.empfaenger;
    c.geheimnis = neuesGeheimnis();
    c.steuer = QStringLiteral("inkl. MwSt.");
    for (const QString &arg : args.mid(3)) {
        // Splits at the first equals sign, so a value may hold more of them. Without one, indexOf
        // gives -1 and key and value both become the whole argument: a bare "agb" sets agb to
        // false, as its value is not "1".
        const qsizetype eq = arg.indexOf(u'=');
        const QString key = arg.left(eq), value = arg.mid(eq + 1);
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
        else if (key == u"geheimnis")
            c.geheimnis = value;
        else if (key == u"steuer")
            c.steuer = value;
        else if (key == u"schweiz")
            c.schweiz = value == u"1";
        else if (key == u"versand_cent")
            c.versandCent = value.toLongLong();
        else if (key == u"frei_ab_cent")
            c.freiAbCent = value.toLongLong();
        else if (key == u"artikel") {
            // split keeps empty parts, so "K-1|Bohne|1250|" has its four fields with an empty
            // MERKMALE; a bar inside a name makes five and is refused.
            const QStringList f = value.split(u'|');
            if (f.size() != 4) {
                std::fprintf(stderr, "artikel=NUMMER|NAME|CENT|MERKMALE\n");
                return 2;
            }
            // The argument has the cents before the MERKMALE, the struct has them last. Text that
            // is no whole number becomes 0 cents.
            c.artikel.append({f[0], f[1], f[3], f[2].toLongLong()});
        } else {
            std::fprintf(stderr, "unknown key %s\n", qPrintable(key));
            return 2;
        }
    }
    if (c.artikel.isEmpty())
        c.artikel = {{QStringLiteral("K-100"), QStringLiteral("Arabica Hochland 500 g"), QString(), 1250},
                     {QStringLiteral("K-200"), QStringLiteral("Espresso Kräftig 1 kg"), QStringLiteral("Röstung: dunkel"),
                      1890}};
    try {
        QDir().mkpath(args[1]);
        bestellannahmeSchreiben(args[1], c);
        const QString php = args[1] + u'/' + kBestellungPhp;
        // QFile::copy does not overwrite, so the file of an earlier run has to go first. On a
        // first run there is nothing to remove, and the result is not looked at.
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
