// `venalto --import` as a script runs it: a fresh installation (path
// settings, base folder, template folder), a project made with --new, then
// the import; the article table is read back afterwards.
#include "ImportFixtures.h"
#include "XlsBuilders.h"
#include "TestSupport.h"
#include "catalogue/DbfArticleTable.h"
#include "project/ProjectPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace venalto::test::import {
namespace {

// Drives the import command as a child process and judges it by exit code, standard output,
// standard error and the article table it leaves on disk. The fixture builds an installation in a
// temporary folder and creates the project "shop" there, so each test starts with an empty table
// of its own. Tests write their input files into the same folder, run the command, and read the
// table back through the project's own table class. Within a test the runs build on each other:
// every import meets the articles that the earlier ones stored. Exit code 1 stands for an import
// or export that failed, 2 for a call with wrong arguments.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Keeps the paths relative to the source folder. Hidden files are left out, as the filter does not
// ask for them.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        writeBytes(to + u'/' + QDir(from).relativeFilePath(file), readBytes(file));
    }
}

class CliImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings folder lies beside the installation, not in it; the child finds it through
        // VENALTO_SYSCONFDIR, and from the path file in it the base folder. All of this must stand
        // before the --new call below.
        const QString etc = dir.filePath(u"etc"_qs);
        base = dir.filePath(u"venalto"_qs);
        QDir().mkpath(base);
        writeBytes(etc + u"/venaltopfad.ini"_qs, "[Pfad]\r\nPfad=" + base.toLocal8Bit() + "\r\n");
        copyTree(sourceDir() + u"/templates"_qs, base + u"/data"_qs);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VENALTO_SYSCONFDIR"_qs, etc);
        const Outcome made = venalto({u"--new"_qs, u"shop"_qs});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        // --new prints the path of the project file it made; without the trim the line end would
        // become part of the path.
        project = made.out.trimmed();
        ASSERT_TRUE(QFileInfo::exists(project)) << made.out.toStdString();
    }

    // Failures of the run itself get codes that the command's own 0, 1 and 2 cannot be mistaken
    // for: -1 when it did not start or finish in time, -2 when it crashed. Every call uses env as
    // it is at that moment, which the locale test relies on.
    Outcome venalto(const QStringList &args)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromLocal8Bit(qgetenv("VENALTO_BIN")), args);
        Outcome r;
        if (!p.waitForStarted(10000) || !p.waitForFinished(120000)) {
            p.kill();
            // Waits for the killed child to be gone before p is destroyed.
            p.waitForFinished();
            r.err = u"venalto did not run: "_qs + p.errorString();
            return r;
        }
        // QProcess gives a meaningful exit code only after a normal exit.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString put(const char *name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeBytes(path, bytes);
        return path;
    }

    // Opens the table anew on each call, so it shows what the finished command left on disk and
    // nothing kept from earlier. The project name must be the one SetUp gave to --new.
    QList<Article> stored()
    {
        ProjectPaths paths = ProjectPaths::fromInstallFolder(base);
        paths.setProject(u"shop"_qs);
        auto table = makeDbfArticleTable();
        table->setFolder(paths.dataFolder);
        table->open();
        return articles(*table);
    }

    QTemporaryDir dir;
    QString base, project;
    QProcessEnvironment env;
};

TEST_F(CliImport, PrintsHowManyArticlesItAddedAndAppendsOnEachRun)
{
    writeXlwtFixtures(dir.path());
    const QString file = dir.filePath(u"main.xls"_qs);
    // Without --update nothing is matched by number: the second pass adds the same 6 articles
    // again, which makes 12.
    for (int pass = 1; pass <= 2; ++pass) {
        const Outcome r = venalto({u"--import"_qs, project, file});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, u"6 Artikel importiert.\n"_qs);
        EXPECT_EQ(r.err, QString());
    }
    EXPECT_EQ(stored(), mainArticles() + mainArticles());
}

// Characters the table cannot hold: the count on standard output, what was
// stored otherwise on standard error, and still success; the shop shows
// the plain forms, not question marks.
TEST_F(CliImport, TellsWhatWasStoredOtherwiseOnStandardErrorAndSucceeds)
{
    writeXlwtFixtures(dir.path());
    const Outcome r = venalto({u"--import"_qs, project, dir.filePath(u"zeichen.xls"_qs)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"3 Artikel importiert.\n"_qs);
    // Compared as a whole, so any further line on standard error fails the test too.
    EXPECT_EQ(r.err, u"Beim Speichern geändert (die Artikeltabelle kennt diese Zeichen nicht, oder der Text ist zu "
                     "lang):\n"_qs + zeichenChanges().join(u'\n') + u'\n');
    EXPECT_EQ(stored(), zeichenArticles());
    const Outcome exported = venalto({u"--export"_qs, project, dir.filePath(u"seiten"_qs)});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    // The quotes appear as &quot; because the page is HTML; the table itself holds the plain
    // character.
    EXPECT_TRUE(readBytes(dir.filePath(u"seiten/1.htm"_qs)).contains("Preis 5 EUR - &quot;Gut&quot;"));
}

TEST_F(CliImport, FailureGivesExitCodeOneAndTheMessageOnStderr)
{
    struct Case {
        const char *label;
        QStringList args;
        QString message;
    };
    // Text tables are read; bytes no reader takes are not.
    const QString text = put("liste.xls", QByteArray("\x01\x02Gruppe\x00\x1b", 10));
    // Two inputs are given with their length, since a literal alone would end at its first zero
    // byte: liste.xls has 2 + 6 + 1 + 1 = 10 bytes. The last row names a missing project together
    // with an unreadable table, and the message must be about the project.
    const Case cases[] = {
        {"no Excel file", {u"--import"_qs, project, text}, u"File is not a Excel file"_qs},
        {"missing workbook", {u"--import"_qs, project, dir.filePath(u"fehlt.xls"_qs)}, u"fehlt.xls"_qs},
        {"damaged workbook of today", {u"--import"_qs, project, put("kaputt.xlsx", QByteArray("PK\x03\x04kaputt", 10))},
         u"Die Tabellendatei ist beschädigt"_qs},
        {"no heading row", {u"--import"_qs, project, put("ohne.csv", "Farbe;Lager\r\nrot;3\r\n"), u"--named-columns"_qs},
         u"Die erste Zeile der Tabelle enthält keine Spaltennamen"_qs},
        {"missing project", {u"--import"_qs, dir.filePath(u"keins.ifs"_qs), text}, u"keins.ifs"_qs},
    };
    for (const Case &c : cases) {
        const Outcome r = venalto(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.label;
        EXPECT_TRUE(r.err.contains(c.message)) << c.label << ": " << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(u"importiert"_qs)) << c.label;
    }
    // One check after all the cases is enough: a single article stored by any of them would still
    // be here.
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(CliImport, WrongArgumentsGiveExitCodeTwo)
{
    // With --continue-on-error this file yields 3 articles, so a run that merely ignored the
    // surplus "x" below would show up in the table.
    const QString file = put("bad.xls", biff4WithBadRecord());
    const QStringList cases[] = {
        {u"--import"_qs, project},
        {u"--import"_qs, project, file, u"--weiter"_qs},
        {u"--import"_qs, project, file, u"--continue-on-error"_qs, u"x"_qs},
        {u"--import"_qs, project, file, u"--update"_qs, u"--update"_qs},
        {u"--export-articles"_qs, project},
    };
    for (const QStringList &args : cases) {
        const Outcome r = venalto(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(u"--help"_qs)) << r.err.toStdString();
    }
    EXPECT_TRUE(stored().isEmpty());
}

// The table out and back in with named columns and update, in each format:
// nothing changes; then a changed price list updates and appends.
TEST_F(CliImport, ExportedArticlesComeBackUnchangedAndAPriceListUpdatesByNumber)
{
    writeXlwtFixtures(dir.path());
    ASSERT_EQ(venalto({u"--import"_qs, project, dir.filePath(u"main.xls"_qs)}).exitCode, 0);
    // The reference for all three formats: each round must leave the table exactly like this, so
    // the next one starts from the same state.
    const QList<Article> before = stored();
    for (const char *name : {"artikel.xlsx", "artikel.ods", "artikel.csv"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        const Outcome out = venalto({u"--export-articles"_qs, project, file});
        ASSERT_EQ(out.exitCode, 0) << name << out.err.toStdString();
        EXPECT_TRUE(out.out.startsWith(u"6 Artikel exportiert"_qs)) << out.out.toStdString();
        // Two articles of main.xls are empty and one has no number: they
        // cannot be matched and are named on standard error.
        const Outcome in = venalto({u"--import"_qs, project, file, u"--update"_qs, u"--named-columns"_qs});
        EXPECT_EQ(in.exitCode, 0) << name << in.err.toStdString();
        EXPECT_EQ(in.out, u"0 Artikel angefügt, 0 aktualisiert, 3 unverändert.\n"_qs) << name;
        EXPECT_TRUE(in.err.contains(u"Zeile 6: keine Nummer"_qs)) << in.err.toStdString();
        EXPECT_EQ(stored(), before) << name;
    }
    // One row for each outcome: #123 gets a new price, N-9 is not in the table and is appended,
    // A-1 already has its price of 12,50. The column Farbe has no place in the table, so it is
    // named on standard error while the import still succeeds.
    const QString list = put("preise.csv", "Nummer;Preis;Farbe\r\n#123;139,99;rot\r\nN-9;5;blau\r\nA-1;12,50;\r\n");
    const Outcome r = venalto({u"--import"_qs, project, list, u"--named-columns"_qs, u"--update"_qs});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, u"1 Artikel angefügt, 1 aktualisiert, 1 unverändert.\n"_qs);
    EXPECT_TRUE(r.err.contains(u"Farbe"_qs)) << r.err.toStdString();
    QList<Article> expected = before;
    expected[0].preis = u"139,99"_qs;
    // The list gives only number and price, so the other two fields of the new article stay empty.
    expected << Article{{}, {}, u"N-9"_qs, u"5"_qs};
    EXPECT_EQ(stored(), expected);
}

TEST_F(CliImport, BadRecordStopsTheImportUnlessToldToContinue)
{
    const QString file = put("bad.xls", biff4WithBadRecord());

    // The question is answered by the command itself, with the answer printed after it, so a
    // script without a terminal does not hang. Stopping is all or nothing: articles from before
    // the bad record are not stored either.
    const Outcome stopped = venalto({u"--import"_qs, project, file});
    EXPECT_EQ(stopped.exitCode, 1);
    EXPECT_EQ(stopped.out, QString());
    EXPECT_EQ(stopped.err.count(u"Continue?"_qs), 1) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.err.contains(u"Continue? Nein\n"_qs)) << stopped.err.toStdString();
    EXPECT_TRUE(stopped.err.endsWith(u"Import abgebrochen, keine Artikel importiert.\n"_qs))
        << stopped.err.toStdString();
    EXPECT_TRUE(stored().isEmpty());

    // Runs on the table the stopped import left; 3 articles in the end, and not more, show that it
    // had added none.
    const Outcome went = venalto({u"--import"_qs, project, file, u"--continue-on-error"_qs});
    EXPECT_EQ(went.exitCode, 0) << went.err.toStdString();
    EXPECT_EQ(went.out, u"3 Artikel importiert.\n"_qs);
    EXPECT_EQ(went.err.count(u"Continue?"_qs), 1) << went.err.toStdString();
    EXPECT_TRUE(went.err.contains(u"Continue? Ja\n"_qs)) << went.err.toStdString();
    const QList<Article> want = {{u"Eins"_qs, u"Erster"_qs, {}, {}},
                                 {u"Zwei"_qs, {}, {}, {}},
                                 {u"Drei"_qs, u"Dritter"_qs, {}, {}}};
    EXPECT_EQ(stored(), want);
}

// A table typed or imported on a German, Austrian or Swiss machine reads
// the same on the others: imported numbers get the decimal comma, and the
// export reads comma prices everywhere; a point only under de_CH.
TEST_F(CliImport, PricesDoNotDependOnTheMachinesLocale)
{
    writeXlwtFixtures(dir.path());
    const QString main = dir.filePath(u"main.xls"_qs);
    // The price here is a text cell, so the import keeps the point as typed, unlike the number
    // cells of main.xls, which are stored with a comma.
    const QString point = put("punkt.xls", xls::Biff()
                                               .bof(0x0409, 0x10)
                                               .dims(0, 2, 0, 4)
                                               .label(1, 1, "Klingel")
                                               .label(1, 3, "9.80")
                                               .eof()
                                               .bytes());
    // Each round starts again from this copy, so that only LC_ALL differs between the runs.
    const QProcessEnvironment plain = env;
    const QString locales[] = {u"de_DE.UTF-8"_qs, u"de_AT.UTF-8"_qs, u"de_CH.UTF-8"_qs};
    QList<Article> want;
    for (const QString &locale : locales) {
        SCOPED_TRACE(locale.toStdString());
        env = plain;
        env.insert(u"LC_ALL"_qs, locale);
        const Outcome imported = venalto({u"--import"_qs, project, main});
        EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        // The table is not emptied between the locales, so the expected list grows with it: 6, 12,
        // then 18 articles.
        want += mainArticles();
        EXPECT_EQ(stored(), want) << "numbers 129.99 and 99.99 as \"129,99\" and \"99,99\"";
        const Outcome exported = venalto({u"--export"_qs, project, dir.filePath(u"seiten"_qs)});
        EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        // The table holds "129,99", while the page shows the price with a point under each of the
        // three locales.
        EXPECT_TRUE(readBytes(dir.filePath(u"seiten/1i1info.htm"_qs)).contains("129.99 DEM")) << "Möbel: Tisch";
    }
    // "9.80": a price on a Swiss machine only; elsewhere the message says
    // how to write it.
    ASSERT_EQ(venalto({u"--import"_qs, project, point}).exitCode, 0);
    // The article was imported once, still under the de_CH environment that the loop above left
    // behind. From here the table stays the same and only the locale of the export changes.
    for (const QString &locale : locales) {
        SCOPED_TRACE(locale.toStdString());
        env = plain;
        env.insert(u"LC_ALL"_qs, locale);
        const Outcome r = venalto({u"--export"_qs, project, dir.filePath(u"seiten"_qs)});
        if (locale.startsWith(u"de_CH"_qs)) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        } else {
            EXPECT_EQ(r.exitCode, 1);
            // The message names the article by its text because its number is empty, and quotes
            // the price as it was stored.
            EXPECT_TRUE(r.err.contains(u"\"Klingel\" (Nummer \"\"): Preis \"9.80\" ist keine Zahl (z.B. 120,99)"_qs))
                << r.err.toStdString();
        }
    }
}

// A header count that lost records: neither an export of an empty shop nor
// an import over the first articles, but the "beschädigt" message.
TEST_F(CliImport, ATableWhoseCountLostRecordsIsRefusedByExportAndImport)
{
    writeXlwtFixtures(dir.path());
    const QString file = dir.filePath(u"main.xls"_qs);
    ASSERT_EQ(venalto({u"--import"_qs, project, file}).exitCode, 0);
    const QString dbf = base + u"/shop/data/artikel.dbf"_qs;
    QByteArray bytes = readBytes(dbf);
    ASSERT_GT(bytes.size(), 8);
    // Bytes 4 to 7 of a dBase header hold the number of records. Zeroed, the header claims an
    // empty table while the 6 records still follow it; the size check above keeps these writes
    // inside the array.
    bytes[4] = bytes[5] = bytes[6] = bytes[7] = 0;
    writeBytes(dbf, bytes);

    const QStringList commands[] = {{u"--export"_qs, project, dir.filePath(u"shopseiten"_qs)},
                                    {u"--import"_qs, project, file}};
    for (const QStringList &args : commands) {
        const Outcome r = venalto(args);
        EXPECT_EQ(r.exitCode, 1) << args.first().toStdString();
        // The message must name the damaged file by its full path as well.
        EXPECT_TRUE(r.err.contains(u"beschädigt"_qs) && r.err.contains(dbf)) << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(u"importiert"_qs) || r.out.contains(u"erzeugt"_qs)) << r.out.toStdString();
        // Refusing has to come before any write: the damaged file stays byte for byte the same, so
        // its records are still there, and the second command meets the same state as the first.
        EXPECT_EQ(readBytes(dbf), bytes) << args.first().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"shopseiten/index.htm"_qs)));
}

} // namespace
} // namespace venalto::test::import
