// Writes the empty article table of the template folder: artikel.dbf,
// artikel.dbt and artikel.MDX. The output depends on nothing but this file,
// so every build writes the same bytes (the date is fixed for that reason).
//
//   venalto_maketable <folder>
#include "platform/Error.h"
#include "platform/dbase/Collation.h"
#include "platform/dbase/TableCreate.h"

#include <QCoreApplication>
#include <cstdio>

using namespace venalto::dbase;

namespace {

NewTable articleTable()
{
    NewTable t;
    // Generous widths: a group or a name must hold what traders type.
    t.fields = {
        {"GRUPPE", 'C', 60},  {"NAME", 'C', 100}, {"NUMMER", 'C', 30}, {"PREIS", 'C', 15},
        {"BILD", 'C', 100},   {"NOTES", 'M', 10}, {"BEGINN", 'C', 30}, {"ENDE", 'C', 30},
        {"AKTUELL", 'C', 30}, {"VON", 'C', 60},   {"Z1", 'C', 60},     {"Z2", 'C', 60},
        {"Z3", 'C', 60},      {"Z4", 'C', 60},    {"Z5", 'C', 60},     {"Z6", 'C', 60},
    };
    t.tags = {"GRUPPE", "NAME"};
    // German dBase driver over code page 850: see artikel-tabelle.txt.
    t.language = langdriver::German850;
    t.date = QDate(2026, 1, 1);
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: venalto_maketable <folder>\n");
        return 2;
    }
    try {
        createTable(args[1], QStringLiteral("artikel"), articleTable());
    } catch (const venalto::Error &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
