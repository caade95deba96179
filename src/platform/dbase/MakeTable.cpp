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

// Generous widths: a group or a name must hold what traders type.
constexpr int kGroupWidth = 60;
constexpr int kNameWidth = 100;
constexpr int kShortWidth = 30; // number, auction times
constexpr int kPriceWidth = 15;
constexpr int kPictureWidth = 100;
constexpr int kMemoWidth = 10;  // the block number, as every memo field holds it
constexpr int kValueWidth = 60; // "VON" and the six extra fields
// The date the headers give: fixed, so that every build writes the same bytes.
constexpr int kMadeYear = 2026;

NewTable articleTable()
{
    NewTable t;
    t.fields = {
        {"GRUPPE", 'C', kGroupWidth}, {"NAME", 'C', kNameWidth},    {"NUMMER", 'C', kShortWidth},
        {"PREIS", 'C', kPriceWidth},  {"BILD", 'C', kPictureWidth}, {"NOTES", 'M', kMemoWidth},
        {"BEGINN", 'C', kShortWidth}, {"ENDE", 'C', kShortWidth},   {"AKTUELL", 'C', kShortWidth},
        {"VON", 'C', kValueWidth},    {"Z1", 'C', kValueWidth},     {"Z2", 'C', kValueWidth},
        {"Z3", 'C', kValueWidth},     {"Z4", 'C', kValueWidth},     {"Z5", 'C', kValueWidth},
        {"Z6", 'C', kValueWidth},
    };
    t.tags = {"GRUPPE", "NAME"};
    // German dBase driver over code page 850: see artikel-tabelle.txt.
    t.language = langdriver::German850;
    t.date = QDate(kMadeYear, 1, 1);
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
