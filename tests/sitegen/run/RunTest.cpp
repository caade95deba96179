/*
 * Runs the site generator end to end on a fixture and checks what lies in the target folder, which
 * sources were copied, how the progress bar moved and what the error text says. A test fills the
 * article table and the settings, calls the generator through the fixture class and compares the
 * result; the fixture's table, settings, target, copy job and progress are shared state that stays
 * as it is from one run to the next. Tests that loop over cases therefore reset by hand whatever
 * the next case must not inherit. Refusal cases put an older file into the target first, so that
 * an unchanged folder proves that nothing was touched. The last test works without the generator
 * and exercises the run record alone.
 */
#include "SiteFixture.h"
#include "platform/Error.h"
#include "sitegen/GenerationRun.h"
#include "sitegen/RunRecord.h"


#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace venalto;
using namespace venalto::test;

namespace {

// Google Test builds a new object for each test, so nothing carries over between tests. Within one
// test the fixture keeps its articles, settings and files, and a second run() starts from what the
// first one left.
class Run : public ::testing::Test {
protected:
    SiteFixture site;

    // Templates must be on disk and the table open before a test adds articles or runs. The e-mail
    // address and shop name are a valid base; tests for bad settings change just the one value
    // they are about.
    void SetUp() override
    {
        site.writeTemplates();
        site.table.open();
        site.settings.email = QStringLiteral("shop@example.org");
        site.settings.name = QStringLiteral("Laden");
    }
    // The article number is the name with a "1" appended, so "Stuhl" gets "Stuhl1"; the expected
    // text about absent pictures relies on this. The default price is a valid one with a decimal
    // comma, and an empty picture means the article has none.
    void article(const QString &gruppe, const QString &name, const QString &preis = QStringLiteral("12,50"),
                 const QString &bild = {})
    {
        site.table.addRecord({{field::GRUPPE, gruppe}, {field::NAME, name}, {field::NUMMER, name + u'1'},
                              {field::PREIS, preis}, {field::BILD, bild}});
    }
    // The context is asked for anew on each call, so a test can change the target, the settings or
    // the delete job between two runs without further steps.
    void run()
    {
        SiteContext ctx = site.ctx();
        seitenGenerieren(ctx);
    }
    // Gives the text of the error that ended the run, or an empty string if the run went through;
    // the test of links inside the data folder relies on the empty result.
    std::string runError()
    {
        return errorText([&] { run(); });
    }
    // Joins the two parts without a separator, so the template folder has to end in a slash. The
    // name may carry a subfolder, as in "O/shopping.js".
    QString tpl(const QString &f) const { return site.paths.templateFolder + f; }
};

// Pages the run writes itself for each kind and country. "oben.htm" and "info.htm" are left out of
// both lists because a shop copies them from the templates while the other kinds have them
// written.
const QStringList kWrittenAlways = {
    QStringLiteral("kontakt.htm"), QStringLiteral("versand.htm"), QStringLiteral("menu.htm"),
    QStringLiteral("data.js"),     QStringLiteral("preise.xls"),  QStringLiteral("warenkorb.htm"),
    QStringLiteral("agb.htm"),     QStringLiteral("haupt.htm"),   QStringLiteral("white.htm")};

// Names as they stand in the target, without the folder of a variant: a copy of "O/shopping.js"
// arrives as "shopping.js" and so needs no entry of its own.
const QStringList kCopiedAlways = {
    QStringLiteral("index.htm"),      QStringLiteral("auktion.gif"),       QStringLiteral("logo.gif"),
    QStringLiteral("show.gif"),       QStringLiteral("shopping.js"),       QStringLiteral("download.htm"),
    QStringLiteral("warenkorba.htm"), QStringLiteral("warenkorbd.htm"),    QStringLiteral("weiter.htm"),
    QStringLiteral("frm_suche.html"), QStringLiteral("form_suche.html"),   QStringLiteral("frm_ie_suche.html"),
    QStringLiteral("jg_suche.html"),  QStringLiteral("suche.html"),        QStringLiteral("menu.gif"),
    QStringLiteral("top.gif"),        QStringLiteral("menuoben.gif"),      QStringLiteral("black.htm")};

TEST_F(Run, FinalCopyTakesTheVariantOfKindAndCountry)
{
    struct Case {
        int wie, land;
        const char *shopping, *download, *jgSuche;
    };
    // All nine pairs of kind and country. The two settings act apart from each other: land 1 alone
    // changes shopping.js, wie 1 changes download.htm and jg_suche.html, and wie 2 changes
    // jg_suche.html but keeps the plain download.htm.
    const Case cases[] = {
        {0, 0, "shopping.js", "download.htm", "jg_suche.html"},
        {0, 1, "O/shopping.js", "download.htm", "jg_suche.html"},
        {0, 2, "shopping.js", "download.htm", "jg_suche.html"},
        {1, 0, "shopping.js", "auktion/download.htm", "auktion/jg_suche.html"},
        {1, 1, "O/shopping.js", "auktion/download.htm", "auktion/jg_suche.html"},
        {1, 2, "shopping.js", "auktion/download.htm", "auktion/jg_suche.html"},
        {2, 0, "shopping.js", "download.htm", "auktion/jg_suche.html"},
        {2, 1, "O/shopping.js", "download.htm", "auktion/jg_suche.html"},
        {2, 2, "shopping.js", "download.htm", "auktion/jg_suche.html"},
    };
    article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "wie " << c.wie << " land " << c.land);
        // The target is emptied for each pair, otherwise a file left by the previous pair could
        // stand in for one this run fails to make.
        QDir(site.target).removeRecursively();
        QDir().mkpath(site.target);
        site.settings.wie = c.wie;
        site.settings.land = c.land;
        run();

        const bool shop = c.wie == 0;
        QStringList want;
        // The list is compared in order, so the places of "oben.htm" (second) and "info.htm"
        // (after "weiter.htm") matter. One copy job serves all nine runs, and sources() has to
        // name the files of the latest run alone.
        want << tpl(QStringLiteral("index.htm"));
        if (shop)
            want << tpl(QStringLiteral("oben.htm"));
        want << tpl(QStringLiteral("auktion.gif")) << tpl(QStringLiteral("logo.gif")) << tpl(QStringLiteral("show.gif"))
             << tpl(QLatin1String(c.shopping)) << tpl(QLatin1String(c.download)) << tpl(QStringLiteral("warenkorba.htm"))
             << tpl(QStringLiteral("warenkorbd.htm")) << tpl(QStringLiteral("weiter.htm"));
        if (shop)
            want << tpl(QStringLiteral("info.htm"));
        want << tpl(QStringLiteral("frm_suche.html")) << tpl(QStringLiteral("form_suche.html"))
             << tpl(QStringLiteral("frm_ie_suche.html")) << tpl(QLatin1String(c.jgSuche)) << tpl(QStringLiteral("suche.html"))
             << tpl(QStringLiteral("menu.gif")) << tpl(QStringLiteral("top.gif")) << tpl(QStringLiteral("menuoben.gif"))
             << tpl(QStringLiteral("black.htm"));
        EXPECT_EQ(site.copy.sources(), want);

        EXPECT_EQ(site.page(QStringLiteral("shopping.js")), SiteFixture::templateBytes(QLatin1String(c.shopping)));
        EXPECT_EQ(site.page(QStringLiteral("download.htm")), SiteFixture::templateBytes(QLatin1String(c.download)));
        EXPECT_EQ(site.page(QStringLiteral("jg_suche.html")), SiteFixture::templateBytes(QLatin1String(c.jgSuche)));
        // Both files exist for each kind, but their origin differs: in a shop the bytes equal the
        // template's, otherwise the run makes a page of its own, recognised by its opening tags.
        for (const char *own : {"oben.htm", "info.htm"}) {
            const QByteArray bytes = site.page(QLatin1String(own));
            if (shop)
                EXPECT_EQ(bytes, SiteFixture::templateBytes(QLatin1String(own))) << own;
            else
                EXPECT_TRUE(bytes.startsWith("<html><head>")) << own;
        }
        // One group with one article adds "1.htm" and "1i1info.htm". With the two bars and help
        // pages that makes 9 + 18 + 4 = 31 files, and the exact comparison also catches a file too
        // many.
        QStringList files = kWrittenAlways + kCopiedAlways;
        files << QStringLiteral("oben.htm") << QStringLiteral("info.htm") << QStringLiteral("1.htm")
              << QStringLiteral("1i1info.htm");
        files.sort();
        EXPECT_EQ(site.files(), files);
        EXPECT_EQ(site.progress.position(), 100);
    }
}

TEST_F(Run, OrderFormsOwnTermsAndLogoJoinTheSite)
{
    article(QStringLiteral("Tische"), QStringLiteral("Tisch"), QStringLiteral("1"), QStringLiteral("tisch.jpg"));
    writeBytes(site.paths.dataFolder + QStringLiteral("tisch.jpg"), "picture");
    writeBytes(site.paths.dataFolder + QStringLiteral("agb.txt"), "own terms");
    // Named like a template picture and given with leading blanks: the
    // trader's file is the one the site keeps.
    writeBytes(site.paths.dataFolder + QStringLiteral("logo.gif"), "own logo");
    site.settings.logo = QStringLiteral("  logo.gif");
    site.settings.agb = TermsChoice::Eigene;
    // These two switches ask for the order forms, expected below as "bestellung.htm" and
    // "bestellunga.htm". With them off the forms are not made, and their templates are not needed
    // either.
    site.settings.d = site.settings.a = true;
    run();
    for (const char *f : {"bestellung.htm", "bestellunga.htm", "tisch.jpg"})
        EXPECT_TRUE(site.has(QLatin1String(f))) << f;
    EXPECT_EQ(site.page(QStringLiteral("agb.txt")), "own terms");
    EXPECT_EQ(site.page(QStringLiteral("logo.gif")), "own logo");
    // The logo has to be the last source. It shares its name with a template picture that is
    // copied as well, so in the other order the template's bytes would replace the trader's.
    EXPECT_EQ(site.copy.sources().last(), site.paths.dataFolder + QStringLiteral("logo.gif"));
    // The page uses the name without its leading blanks, the same name the file has in the site; a
    // link with the blanks kept would not match it.
    EXPECT_TRUE(site.page(QStringLiteral("haupt.htm")).contains("<center><img src=logo.gif></center>"));
}

TEST_F(Run, ProgressStepsAndWrapsPastTheEnd)
{
    struct Case {
        int groups;
        QList<int> positions;
    };
    // Six fixed steps lead from 0 to 50, then each group adds 10. With seven groups the first five
    // reach 60 to 100, the sixth goes to 10 and not to 0, the seventh to 20, and the end of the
    // run sets 100.
    const Case cases[] = {
        {0, {0, 10, 20, 30, 40, 50, 100}},
        {2, {0, 10, 20, 30, 40, 50, 60, 70, 100}},
        // From the sixth group on the bar starts over, and still ends at 100.
        {7, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10, 20, 100}},
    };
    // The count lives outside the loop because the articles stay in the table: the second case
    // adds two groups, the third five more to make seven. New cases must therefore come in
    // ascending order of groups.
    int made = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groups);
        for (; made < c.groups; ++made)
            article(QStringLiteral("Gruppe %1").arg(made + 1), QStringLiteral("Artikel %1").arg(made + 1));
        // The list of positions grows with each step, so it is cleared before the run whose steps
        // are to be compared.
        site.progress.positions.clear();
        run();
        EXPECT_EQ(site.progress.positions, c.positions);
    }
}

// The walks of a run (the check, the groups, the price list) leave the
// table where they end; the article the trader stood on, in the middle of
// the table, is current again afterwards, whatever order was on before.
TEST_F(Run, TheCurrentArticleIsCurrentAgainAfterTheRun)
{
    article(QStringLiteral("B"), QStringLiteral("Eins"));
    article(QStringLiteral("A"), QStringLiteral("Zwei"));
    article(QStringLiteral("B"), QStringLiteral("Drei"));
    article(QStringLiteral("C"), QStringLiteral("Vier"));
    article(QStringLiteral("A"), QStringLiteral("Fünf"));
    // Two sort settings, three table orders and three records make 18 runs. Records 2 to 4 of five
    // are neither first nor last, so a table left at either end, where a walk starts or stops,
    // cannot pass by chance.
    for (const int asort : {0, 1}) {
        for (const QString &index : {QString(), field::GRUPPE, field::NAME}) {
            for (const int record : {2, 3, 4}) {
                SCOPED_TRACE(QStringLiteral("asort %1, index \"%2\", record %3").arg(asort).arg(index).arg(record).toStdString());
                site.settings.asort = asort;
                // The order is set before the record is chosen, so that the choice of the record
                // is the last thing to move the table before the run.
                site.table.setIndex(index);
                site.table.goToRecordNumber(record);
                run();
                EXPECT_EQ(site.table.recordNumber(), record);
                EXPECT_FALSE(site.table.atEnd());
            }
        }
    }
}

TEST_F(Run, PreviewAndUploadFoldersAreEmptiedExportsAreNot)
{
    struct Case {
        const char *what;
        QString target;
        bool emptied;
    };
    // The flag says whether the older file must be gone after the run. The last two targets
    // resemble the preview folder but are not the same string, so they are treated like an export,
    // and what lies in them stays.
    const Case cases[] = {
        {"preview", site.paths.previewFolder, true},
        {"upload", site.paths.uploadFolder, true},
        {"export", site.root + QStringLiteral("/export"), false},
        // The comparison is of whole strings, as they stand.
        {"preview with a closing slash", site.paths.previewFolder + u'/', false},
        {"preview in other case", site.paths.projectFolder + QStringLiteral("Temp"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All three folders go first because the cases overlap: the preview folder with a closing
        // slash is the same place on disk as the one before, and would otherwise still hold that
        // case's site.
        QDir(site.paths.previewFolder).removeRecursively();
        QDir(site.paths.projectFolder + QStringLiteral("Temp")).removeRecursively();
        QDir(site.paths.uploadFolder).removeRecursively();
        writeBytes(c.target + QStringLiteral("/alt.htm"), "older site");
        site.target = c.target;
        run();
        // Two truth values that must differ: the older file exists exactly when the folder was not
        // to be emptied. The next line makes sure that the run wrote its site in either case.
        EXPECT_NE(QFileInfo::exists(c.target + QStringLiteral("/alt.htm")), c.emptied);
        EXPECT_TRUE(QFileInfo::exists(c.target + QStringLiteral("/index.htm")));
    }
}

// A preview or upload folder that holds exactly what the last run wrote is
// written over in place and loses only what the run no longer writes; a
// file the trader put there, one of ours changed since, or a run that did
// not finish sends the folder to the trash as before.
TEST_F(Run, OwnFolderRefreshedInPlaceWhileItHoldsOnlyOurFiles)
{
    // Stands in for the job that moves a folder to the trash. It counts its calls, which is how
    // the test tells a refresh in place from a fresh start, and it really removes the folder, so
    // the run goes on as it would after the real job.
    struct Trash : DeleteJob {
        int runs = 0;
        void run(const QString &folder) override
        {
            ++runs;
            QDir(folder).removeRecursively();
        }
    } trash;
    site.deleteJob = &trash;
    for (const QString &target : {site.paths.previewFolder, site.paths.uploadFolder}) {
        SCOPED_TRACE(target.toStdString());
        site.table.close();
        // The second target needs the same start as the first: a table without the deleted chair,
        // and a count of zero.
        site.table = MemoryArticleTable();
        site.table.open();
        site.target = target;
        trash.runs = 0;
        article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
        // The chair is the only article of the second group, so deleting it later must take both
        // "2.htm" and "2i1info.htm" out of the site. The record number is kept for that.
        const int stuhl = site.table.addRecord({{field::GRUPPE, "Stühle"}, {field::NAME, "Stuhl"}, {field::PREIS, "1"}});
        run();
        // No earlier run has left a list for this folder, so nothing shows that its content is
        // ours, and the delete job is called once.
        EXPECT_EQ(trash.runs, 1);
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral(".inhalt"))) << "the list lies beside the folder";
        const QStringList first = site.files();
        ASSERT_TRUE(first.contains(QStringLiteral("2i1info.htm")));

        run();
        EXPECT_EQ(trash.runs, 1) << "our own files are written over";
        EXPECT_EQ(site.files(), first);

        // With the second group gone, the folder still holds just what the last run wrote. The run
        // therefore stays in place and removes the two leftover pages itself; the count of the
        // delete job does not move.
        site.table.markDeleted(stuhl);
        run();
        EXPECT_EQ(trash.runs, 1);
        QStringList without = first;
        without.removeAll(QStringLiteral("2.htm"));
        without.removeAll(QStringLiteral("2i1info.htm"));
        EXPECT_EQ(site.files(), without) << "what the run no longer writes is gone";

        // Four ways to make the folder no longer ours: a file too many, a page with other bytes, a
        // subfolder even though it is empty, and a run that stopped halfway. Each starts from the
        // finished site that the previous round's run left.
        const std::function<void()> foreign[] = {
            [&] { writeBytes(site.target + QStringLiteral("/notiz.txt"), "des Händlers"); },
            [&] { writeBytes(site.target + QStringLiteral("/haupt.htm"), "von Hand geändert"); },
            [&] { QDir().mkpath(site.target + QStringLiteral("/bilder")); },
            [&] {
                // a run that ended early leaves no list
                struct Abbruch : ValueProgress {
                    int steps = 0;
                    void stepIt() override
                    {
                        // The fourth step throws before it is counted by the base class, so the
                        // run stops with some pages written; "versand.htm" is checked below to
                        // prove it had got that far.
                        if (++steps == 4) // after the first pages
                            throw Error(QStringLiteral("abgebrochen"));
                        ValueProgress::stepIt();
                    }
                } abbruch;
                // Built by hand so that the throwing progress takes the place of the fixture's.
                // The delete job is not among the values in braces and has to be set on its own
                // line, or the counter would not see this run.
                SiteContext ctx{site.settings, site.paths, site.table, site.target, abbruch, site.copy,
                                QLocale(QLocale::German, QLocale::Germany)};
                ctx.deleteJob = site.deleteJob;
                EXPECT_THROW(seitenGenerieren(ctx), Error);
                EXPECT_TRUE(site.has(QStringLiteral("versand.htm")));
            },
        };
        for (const auto &f : foreign) {
            // Taken before the change, so the step of one covers both. In the last round the run
            // that breaks off still finds its own folder and must not call the delete job; the
            // call belongs to the complete run after it.
            const int before = trash.runs;
            f();
            run();
            EXPECT_EQ(trash.runs, before + 1) << "anything else goes to the trash";
            EXPECT_EQ(site.files(), without);
            // The list of files does not show folders, so this line checks separately that the
            // added subfolder is gone.
            EXPECT_EQ(QDir(site.target).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
        }
    }
    // An export never keeps a list.
    site.target = site.root + QStringLiteral("/export");
    QDir().mkpath(site.target);
    run();
    EXPECT_FALSE(QFileInfo::exists(site.target + QStringLiteral(".inhalt")));
}

TEST_F(Run, ARunLeavesEveryFileWhoseBytesStayTheSameUntouched)
{
    site.settings.d = true;
    site.settings.logo = QStringLiteral("firmenlogo.gif");
    writeBytes(site.paths.dataFolder + QStringLiteral("firmenlogo.gif"), "GIF89a logo");
    article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
    article(QStringLiteral("Tische"), QStringLiteral("Bank"));
    // The chair sits alone in the second group, which keeps the set of files that carry its price
    // small enough to name one by one further down.
    const int stuhl = site.table.addRecord(
        {{field::GRUPPE, "Stühle"}, {field::NAME, "Stuhl"}, {field::NUMMER, "S1"}, {field::PREIS, "30,00"}});
    const struct {
        const char *what;
        QString target;
    } targets[] = {
        {"export", site.root + QStringLiteral("/export")},
        {"preview", site.paths.previewFolder},
        {"upload", site.paths.uploadFolder},
    };
    for (const auto &t : targets) {
        SCOPED_TRACE(t.what);
        site.target = t.target;
        QDir().mkpath(site.target);
        run();
        const QMap<QString, FileState> first = snapshot(site.target);
        ASSERT_TRUE(first.contains(QStringLiteral("preise.xls")));
        // The record is looked up by project paths and target together. It lies in the project
        // folder and not in the target, so it does not turn up in the snapshots of the site.
        const QString record = runRecordFile(site.paths, site.target);
        EXPECT_TRUE(record.startsWith(site.paths.projectFolder)) << record.toStdString();
        EXPECT_TRUE(QFileInfo::exists(record)) << "the record lies in the project folder";

        // Each run as a new program start: nothing known but the record
        // and the files themselves. The first rerun compares bytes (the
        // stamps were too fresh to trust), the next ones the record.
        for (int again = 0; again < 3; ++again) {
            tick();
            site.copy = CopyJob();
            run();
            EXPECT_EQ(changedFiles(first, snapshot(site.target)), QStringList());
        }

        // A page changed by hand behind the record's back, same size, is
        // found out and written again with the run's bytes.
        const QString haupt = site.target + QStringLiteral("/haupt.htm");
        QByteArray edited = first.value(QStringLiteral("haupt.htm")).bytes;
        // Changes one byte and keeps the size: a page beginning with "<" then begins with "x", and
        // one that already began with "x" gets "y". The edit is thus a real change whatever the
        // page starts with, and the size alone cannot give it away.
        edited[0] = edited[0] == 'x' ? 'y' : 'x';
        writeBytes(haupt, edited);
        tick();
        run();
        EXPECT_EQ(readBytes(haupt), first.value(QStringLiteral("haupt.htm")).bytes);

        // One changed price: exactly the files that carry it change (the
        // menu and data.js name groups and articles only).
        const QMap<QString, FileState> before = snapshot(site.target);
        tick();
        site.table.goToRecordNumber(stuhl);
        site.table.edit();
        site.table.setFieldText(field::PREIS, QStringLiteral("31,00"));
        site.table.post();
        // The chair's price stands on its group page, on its information page and in the price
        // list. The expected names are in sorted order, as the two lists are compared entry by
        // entry.
        run();
        EXPECT_EQ(changedFiles(before, snapshot(site.target)),
                  (QStringList{QStringLiteral("2.htm"), QStringLiteral("2i1info.htm"), QStringLiteral("preise.xls")}));
        // The price is put back for the next target, whose first run then starts from the same
        // articles. No run follows here, so this target keeps the pages with 31,00.
        site.table.goToRecordNumber(stuhl);
        site.table.edit();
        site.table.setFieldText(field::PREIS, QStringLiteral("30,00"));
        site.table.post();
    }
}

// Whatever changed since the last run, the target then holds what a run
// into an empty folder makes: a page the run leaves as it was must be made
// of nothing that changed. The changes add up, case by case.
TEST_F(Run, AfterAnyChangeTheTargetHoldsWhatAFreshRunMakes)
{
    site.settings.d = true;
    writeBytes(site.paths.dataFolder + QStringLiteral("a.gif"), "GIF89a a");
    writeBytes(site.paths.dataFolder + QStringLiteral("b.gif"), "GIF89a b");
    const int tisch = site.table.addRecord({{field::GRUPPE, "Tische"}, {field::NAME, "Tisch"}, {field::NUMMER, "T1"},
                                            {field::PREIS, "12,50"}, {field::BILD, "a.gif"}});
    const int bank = site.table.addRecord({{field::GRUPPE, "Tische"}, {field::NAME, "Bank"}, {field::NUMMER, "B1"},
                                           {field::PREIS, "8,00"}, {field::NOTES, "Aus Eiche."}});
    const int stuhl = site.table.addRecord({{field::GRUPPE, "Stühle"}, {field::NAME, "Stuhl"}, {field::NUMMER, "S1"},
                                            {field::PREIS, "30,00"}, {field::BILD, "a.gif"}});
    // Finds the article by its record number, which still fits after a name, a group or the sort
    // order has changed. It leaves the table standing on the edited record, and each call posts
    // just one field.
    const auto edit = [&](int record, const QString &f, const QString &value) {
        site.table.goToRecordNumber(record);
        site.table.edit();
        site.table.setFieldText(f, value);
        site.table.post();
    };
    // The order of the entries matters. The chair moves to "Sessel" and the bench follows, so
    // "Tische" holds the table alone; "Hocker" joins it, and then the table is removed, which
    // leaves "Hocker" as the group's only article. The table's record must not be edited after
    // that point, and the bid comes while the site is an auction.
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"nothing", [] {}},
        {"a price", [&] { edit(tisch, field::PREIS, QStringLiteral("13,00")); }},
        {"a description", [&] { edit(bank, field::NOTES, QStringLiteral("Aus Eiche.\r\nGeölt.")); }},
        {"a name/value pair", [&] { edit(bank, field::Z1, QStringLiteral("Farbe")); edit(bank, field::Z4, QStringLiteral("rot")); }},
        {"a picture", [&] { edit(stuhl, field::BILD, QStringLiteral("b.gif")); }},
        {"a group's name", [&] { edit(stuhl, field::GRUPPE, QStringLiteral("Sessel")); }},
        {"an article to another group", [&] { edit(bank, field::GRUPPE, QStringLiteral("Sessel")); }},
        {"a new article", [&] { article(QStringLiteral("Tische"), QStringLiteral("Hocker")); }},
        {"an article gone",
         [&] {
             site.table.goToRecordNumber(tisch);
             site.table.remove();
         }},
        {"the shop's name", [&] { site.settings.name = QStringLiteral("Anderer Laden"); }},
        {"the e-mail address", [&] { site.settings.email = QStringLiteral("post@example.org"); }},
        {"the country", [&] { site.settings.setCountry(ShopCountry::Switzerland); }},
        {"a showroom", [&] { site.settings.setKind(SiteKind::Showroom); }},
        {"an auction", [&] { site.settings.setKind(SiteKind::Auction); }},
        {"an auction's bid", [&] { edit(stuhl, field::AKTUELL, QStringLiteral("40,00")); }},
        {"sorted by name", [&] { site.settings.asort = 1; }},
        {"a shop again", [&] { site.settings.setKind(SiteKind::Shop); }},
    };
    // The preview folder keeps no file of an earlier run; the upload
    // folder, emptied, is the fresh run's.
    const QString target = site.target = site.paths.previewFolder;
    const QString fresh = site.paths.uploadFolder;
    run();
    tick();
    run(); // the pages' stamps now settled in the record
    for (const auto &c : changes) {
        SCOPED_TRACE(c.what);
        c.change();
        // A new copy job carries nothing over from the run before, so whatever this run leaves
        // alone, it leaves alone because of the record and the files on disk.
        site.copy = CopyJob();
        run();
        // The comparison site is built in a folder that was removed just before, so none of its
        // pages can be left from an earlier state. The target is switched back afterwards, because
        // the settling run below must go to the folder under test.
        QDir(fresh).removeRecursively();
        site.target = fresh;
        run();
        site.target = target;
        EXPECT_EQ(differentFiles(target, fresh), QStringList());
        // One more run without a change lets the stamps settle in the record. The next change then
        // meets a run that goes by the record, which is where a wrongly kept page would show.
        tick();
        run();
    }
}

TEST_F(Run, ARecordThatCannotBeTrustedOnlyCostsTime)
{
    article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
    run();
    const QMap<QString, FileState> first = snapshot(site.target);
    const QString record = runRecordFile(site.paths, site.target);
    tick();
    run(); // now the stamps are settled
    ASSERT_TRUE(QFileInfo::exists(record));
    const QByteArray good = readBytes(record);
    // Takes the hash out of the first entry: skip to the end of the line that holds "saved", start
    // behind its line break, split at tabs and take the second field. The length check after it,
    // 64 characters as in a SHA-256 written in hex, stops the test if the format of the record
    // changes.
    const QByteArray hash = good.mid(good.indexOf("\r\n", good.indexOf("saved")) + 2).split('\t').value(1);
    ASSERT_EQ(hash.size(), 64);
    // A record for another target, one cut short by three bytes, one with a wrong hash and none at
    // all. The hash is replaced in a copy, since replace() alters the array it is called on and
    // the good bytes are needed as they are.
    const std::function<void()> spoil[] = {
        [&] { writeBytes(record, "venalto-run 1\r\ntarget\t/anderswo\r\n"); },
        [&] { writeBytes(record, good.left(good.size() - 3)); },
        [&] { writeBytes(record, QByteArray(good).replace(hash, QByteArray(64, '0'))); },
        [&] { QFile::remove(record); },
    };
    for (const auto &f : spoil) {
        tick();
        f();
        run();
        // Compared with the snapshot of the very first run, so the rounds together must not have
        // changed a file either: without a usable record the run has to find out from the files
        // themselves that they already hold the right bytes.
        EXPECT_EQ(changedFiles(first, snapshot(site.target)), QStringList());
        EXPECT_TRUE(QFileInfo::exists(record)) << "the run makes its record anew";
    }
}

TEST_F(Run, MissingPreviewFolderIsCreated)
{
    site.target = site.paths.previewFolder;
    // Makes sure that the folder really is absent, so that the page found below proves that the
    // run created it. This holds for the preview folder; an export target that does not exist ends
    // the run with an error instead.
    ASSERT_FALSE(QFileInfo::exists(site.target));
    run();
    EXPECT_TRUE(QFileInfo::exists(site.target + QStringLiteral("/kontakt.htm")));
}

TEST_F(Run, ClosedTableIsOpenedFirst)
{
    article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
    // The article is added while the table is open and must still be there after closing and
    // reopening; its information page shows that the run read it. The table stays open after the
    // run.
    site.table.close();
    run();
    EXPECT_TRUE(site.table.isOpen());
    EXPECT_TRUE(site.has(QStringLiteral("1i1info.htm")));
}

// Refused before anything is touched: the old preview stays as it was.
TEST_F(Run, BadArticleOrLogoStopsTheRunBeforeAnythingIsWritten)
{
    // This file exists where "../../geheim.txt" leads from the data folder, so the logo is refused
    // for where it points and not because there is nothing to copy.
    writeBytes(site.root + QStringLiteral("/geheim.txt"), "private");
    struct Case {
        const char *what;
        QString preis, logo;
        const char *named;
    };
    // The name is judged after trimming, so " ." counts as a single dot. A logo of blanks only is
    // an error, while an empty one, as in the first case, simply means that there is no logo.
    const Case cases[] = {
        {"price not a number", QStringLiteral("12,50 EUR"), {}, "12,50 EUR"},
        {"logo outside the data folder", QStringLiteral("1"), QStringLiteral("../../geheim.txt"), "geheim.txt"},
        {"logo in a subfolder", QStringLiteral("1"), QStringLiteral("sub/x.gif"), "sub/x.gif"},
        {"logo with a backslash", QStringLiteral("1"), QStringLiteral("..\\x.gif"), "x.gif"},
        {"logo a dot", QStringLiteral("1"), QStringLiteral(" ."), "."},
        {"logo two dots", QStringLiteral("1"), QStringLiteral(".."), ".."},
        {"logo blanks only", QStringLiteral("1"), QStringLiteral("   "), "Logo"},
        {"logo a wildcard", QStringLiteral("1"), QStringLiteral("*.gif"), "*.gif"},
    };
    site.target = site.paths.previewFolder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(site.target).removeRecursively();
        writeBytes(site.target + QStringLiteral("/alt.htm"), "older site");
        // A new table for each case: the bad price of the first one would otherwise stay in it and
        // stop the later runs before their logo is looked at.
        site.table.close();
        site.table = MemoryArticleTable();
        site.table.open();
        article(QStringLiteral("Tische"), QStringLiteral("Tisch"), c.preis);
        site.settings.logo = c.logo;
        site.progress.positions.clear();
        const std::string msg = runError();
        EXPECT_NE(msg.find(c.named), std::string::npos) << msg;
        EXPECT_EQ(site.files(), QStringList{QStringLiteral("alt.htm")});
        // Not even the starting position 0 may appear, so the refusal has to come before the
        // progress bar is set up.
        EXPECT_TRUE(site.progress.positions.isEmpty());
    }
}

// A picture or logo is published only when it is a regular file inside the
// data folder; a link counts as what it points to, and only inside.
TEST_F(Run, PicturesAndLogoAreRegularFilesInsideTheDataFolder)
{
    const QString data = site.paths.dataFolder; // ends with "/"
    const QString privat = site.root + QStringLiteral("/privat.txt");
    writeBytes(privat, "private");
    QFile::setPermissions(privat, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeBytes(data + QStringLiteral("echt.gif"), "real picture");
    writeBytes(data + QStringLiteral("sub/tief.gif"), "deeper picture");
    QDir().mkpath(data + QStringLiteral("ordner"));
    writeBytes(data + QStringLiteral("ordner/x.gif"), "x");
    // A named pipe without a writer blocks whoever opens it for reading in the usual way. The run
    // must tell from the kind of file that it is not a picture; trying to read it would hang the
    // test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(data + QStringLiteral("rohr.gif")).constData(), 0600), 0);
    // The link keeps its target as written, so a relative one is resolved from the data folder,
    // where the link lies. The assertion leaves just this lambda when it fails, not the test
    // around it.
    const auto link = [&](const QString &target, const char *name) {
        ASSERT_TRUE(QFile::link(target, data + QLatin1String(name))) << name;
    };
    link(QStringLiteral("../../privat.txt"), "aussen.gif");
    // Beside the data folder, in a folder whose name begins with its own.
    const QString sibling = QDir::cleanPath(data) + QStringLiteral("-alt/nachbar.gif");
    writeBytes(sibling, "next door");
    link(sibling, "nachbar.gif");
    link(privat, "absolut.gif");
    // A device that can be read without end. It is both outside and not a regular file, and the
    // expected message is the one for outside, so the place is judged before the kind.
    link(QStringLiteral("/dev/zero"), "null.gif");
    link(QStringLiteral("ordner"), "ordnerlink");
    link(QStringLiteral("rohr.gif"), "rohrlink.gif");
    link(QStringLiteral("echt.gif"), "innen.gif");
    link(QStringLiteral("sub/tief.gif"), "unten.gif");

    const QString outside = QStringLiteral("verweist auf eine Datei außerhalb des Datenordners");
    const QString special = QStringLiteral("ist keine gewöhnliche Datei");
    struct Case {
        const char *name;
        QString asPicture, asLogo; // what the message says
    };
    // A link gets the same message as the thing it points to: "ordnerlink" as the folder,
    // "rohrlink.gif" as the pipe. Only folders are worded differently for a picture and for a
    // logo.
    const Case refused[] = {
        {"aussen.gif", outside, outside},
        {"nachbar.gif", outside, outside},
        {"absolut.gif", outside, outside},
        {"null.gif", outside, outside},
        {"ordner", QStringLiteral("ist kein Dateiname im Datenordner"), QStringLiteral("nennt einen Ordner")},
        {"ordnerlink", QStringLiteral("ist kein Dateiname im Datenordner"), QStringLiteral("nennt einen Ordner")},
        {"rohr.gif", special, special},
        {"rohrlink.gif", special, special},
    };
    site.target = site.paths.previewFolder;
    // Each try starts with one older file in the target and a table with one article. The name
    // goes in either as picture or as logo, with the other left empty, so a refusal can have just
    // one cause.
    const auto prepare = [&](const QString &bild, const QString &logo) {
        QDir(site.target).removeRecursively();
        writeBytes(site.target + QStringLiteral("/alt.htm"), "older site");
        site.table.close();
        site.table = MemoryArticleTable();
        site.table.open();
        article(QStringLiteral("Tische"), QStringLiteral("Tisch"), QStringLiteral("1"), bild);
        site.settings.logo = logo;
    };
    for (const Case &c : refused) {
        for (const bool asLogo : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asLogo ? " as logo" : " as picture"));
            const QString name = QLatin1String(c.name);
            prepare(asLogo ? QString() : name, asLogo ? name : QString());
            const QString msg = QString::fromStdString(runError());
            EXPECT_TRUE(msg.contains(u'"' + name + u'"')) << msg.toStdString();
            EXPECT_TRUE(msg.contains(asLogo ? c.asLogo : c.asPicture)) << msg.toStdString();
            EXPECT_EQ(site.files(), QStringList{QStringLiteral("alt.htm")});
        }
    }
    // Links that stay inside are followed; the site holds the picture under
    // the name the article or logo gives.
    const std::pair<const char *, QByteArray> followed[] = {{"innen.gif", "real picture"},
                                                             {"unten.gif", "deeper picture"}};
    for (const auto &[name, bytes] : followed) {
        for (const bool asLogo : {false, true}) {
            SCOPED_TRACE(std::string(name) + (asLogo ? " as logo" : " as picture"));
            const QString n = QLatin1String(name);
            prepare(asLogo ? QString() : n, asLogo ? n : QString());
            EXPECT_EQ(runError(), "");
            // The target of "unten.gif" lies in a subfolder under another name, yet the site must
            // hold its bytes as "unten.gif", because the pages refer to the name that was entered.
            EXPECT_EQ(site.page(n), bytes);
        }
    }
}

// What the price list at the end would refuse is refused before the first
// page: a title or a price text longer than an Excel 4.0 cell holds.
TEST_F(Run, PriceListThatWouldFailStopsTheRunBeforeAnythingIsWritten)
{
    struct Case {
        const char *what;
        QString name, preis;
        const char *named;
    };
    // The name has 240 characters, fewer than the 255 a cell holds, so it is the title made from
    // it that goes over. "1e300" is five characters as typed but a 1 with 300 zeros when written
    // out, 301 digits, which is over the limit too.
    const Case cases[] = {
        {"long trader's name", QString(240, u'x'), QStringLiteral("1"), "Titel der Preisliste"},
        {"price of 300 digits", QStringLiteral("Laden"), QStringLiteral("1e300"), "Preis hat mehr als 255 Zeichen"},
    };
    site.target = site.paths.previewFolder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(site.target).removeRecursively();
        writeBytes(site.target + QStringLiteral("/alt.htm"), "older site");
        site.table.close();
        site.table = MemoryArticleTable();
        site.table.open();
        article(QStringLiteral("Tische"), QStringLiteral("Tisch"), c.preis);
        site.settings.name = c.name;
        const std::string msg = runError();
        EXPECT_NE(msg.find(c.named), std::string::npos) << msg;
        EXPECT_EQ(site.files(), QStringList{QStringLiteral("alt.htm")});
    }
}

TEST_F(Run, MissingSourceOfTheFinalCopyStopsTheRunBeforeAnythingIsWritten)
{
    struct Case {
        const char *what;
        std::function<void(SiteFixture &)> prepare;
        const char *named;
    };
    const Case cases[] = {
        {"template index.htm", [](SiteFixture &s) { QFile::remove(s.paths.templateFolder + QStringLiteral("index.htm")); },
         "index.htm"},
        {"template variant of Austria", [](SiteFixture &s) {
             s.settings.land = 1;
             QFile::remove(s.paths.templateFolder + QStringLiteral("O/shopping.js"));
         }, "shopping.js"},
        {"logo", [](SiteFixture &s) { s.settings.logo = QStringLiteral("fehlt.gif"); }, "fehlt.gif"},
    };
    article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
    // With this kind two more pages are written by the run and not copied, so an empty target also
    // shows that these were held back.
    site.settings.wie = 1; // the top bar and the help page are written all the same
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(site.target).removeRecursively();
        QDir().mkpath(site.target);
        // Writing the templates again brings back the file that the previous case removed; logo
        // and country are reset for the same reason. All this has to come before prepare(), which
        // then takes away the one thing the case is about.
        site.writeTemplates();
        site.settings.logo.clear();
        site.settings.land = 0;
        c.prepare(site);
        const std::string msg = runError();
        EXPECT_NE(msg.find(c.named), std::string::npos) << msg;
        EXPECT_TRUE(site.files().isEmpty());
        EXPECT_NE(site.progress.position(), 100);
    }
}

TEST_F(Run, MissingOwnTermsStopTheRunBeforeAnythingIsWritten)
{
    // No "agb.txt" has been put into the data folder, so choosing own terms is enough to make the
    // run fail. The names checked below cover written pages as well as "index.htm", which is
    // copied.
    site.settings.agb = TermsChoice::Eigene;
    const std::string msg = runError();
    EXPECT_NE(msg.find("agb.txt"), std::string::npos) << msg;
    EXPECT_FALSE(site.has(QStringLiteral("warenkorb.htm")));
    EXPECT_FALSE(site.has(QStringLiteral("agb.htm")));
    EXPECT_FALSE(site.has(QStringLiteral("haupt.htm")));
    EXPECT_FALSE(site.has(QStringLiteral("index.htm")));
}

// Whatever the run reads or copies is looked at before the target is
// touched: one message names every file missing for these settings, and
// the older site stays as it was.
TEST_F(Run, MissingFilesAreListedTogetherBeforeAnythingIsWritten)
{
    const auto remove = [this](const char *f) { QFile::remove(site.paths.templateFolder + QString::fromUtf8(f)); };
    struct Case {
        const char *what;
        std::function<void()> prepare;
        QStringList named; // none: the run goes through
    };
    // What counts as needed depends on the settings: a template of another country or of an order
    // form that is switched off may be absent, and the empty list then says that the run must
    // succeed.
    const Case cases[] = {
        {"cart template of Austria", [&] { site.settings.land = 1; remove("atswarenkorb.txt"); },
         {site.paths.templateFolder + QStringLiteral("atswarenkorb.txt")}},
        {"template of a country not chosen", [&] { remove("sfrwarenkorb.txt"); remove("atsb2d.txt"); }, {}},
        {"order form head", [&] { site.settings.d = true; remove("b1.txt"); },
         {site.paths.templateFolder + QStringLiteral("b1.txt")}},
        {"form abroad of Switzerland", [&] { site.settings.a = true; site.settings.land = 2; remove("sfrb2a.txt"); },
         {site.paths.templateFolder + QStringLiteral("sfrb2a.txt")}},
        {"forms not chosen", [&] { remove("b1.txt"); remove("b2a.txt"); }, {}},
        {"download page of the auction", [&] { site.settings.wie = 1; remove("auktion/download.htm"); },
         {site.paths.templateFolder + QStringLiteral("auktion/download.htm")}},
        {"picture of two articles, named once", [&] {
             // The leading blank is trimmed, so both articles ask for the same file. It is listed
             // once, with the first article by name and number and the other as a count: "und 1
             // weiteren".
             article(QStringLiteral("Tische"), QStringLiteral("Stuhl"), QStringLiteral("1"), QStringLiteral(" fehlt.jpg"));
             article(QStringLiteral("Tische"), QStringLiteral("Bank"), QStringLiteral("1"), QStringLiteral("fehlt.jpg"));
         }, {site.paths.dataFolder + QStringLiteral("fehlt.jpg (Bild von \"Stuhl\" (Nummer \"Stuhl1\") und 1 weiteren Artikeln)")}},
        {"picture of an article in no group", [&] {
             // An article without a group appears on no page, so its picture is not copied and may
             // be absent.
             article(QString(), QStringLiteral("Stuhl"), QStringLiteral("1"), QStringLiteral("fehlt.jpg"));
         }, {}},
        {"picture of an article gathered by a group of blanks", [&] {
             article(QString(), QStringLiteral("Stuhl"), QStringLiteral("1"), QStringLiteral("fehlt.jpg"));
             // A group made of blanks only also gathers the articles with an empty group. "Stuhl"
             // is therefore listed after all, and its picture is needed, unlike in the case
             // before.
             article(QStringLiteral("\t"), QStringLiteral("Bank"));
         }, {site.paths.dataFolder + QStringLiteral("fehlt.jpg (Bild von \"Stuhl\" (Nummer \"Stuhl1\"))")}},
        {"own terms a folder", [&] {
             site.settings.agb = TermsChoice::Eigene;
             // A folder by the name of the terms file exists but cannot be read as a file, so it
             // is reported just like an absent one.
             QDir().mkpath(site.paths.dataFolder + QStringLiteral("agb.txt"));
         }, {site.paths.dataFolder + QStringLiteral("agb.txt")}},
        {"several at once", [&] {
             site.settings.d = true;
             site.settings.logo = QStringLiteral("eigen.gif");
             remove("b2d.txt");
             remove("black.htm");
             article(QStringLiteral("Tische"), QStringLiteral("Stuhl"), QStringLiteral("1"), QStringLiteral("fehlt.jpg"));
         }, {site.paths.templateFolder + QStringLiteral("b2d.txt"), site.paths.templateFolder + QStringLiteral("black.htm"),
             site.paths.dataFolder + QStringLiteral("eigen.gif"),
             site.paths.dataFolder + QStringLiteral("fehlt.jpg (Bild von \"Stuhl\" (Nummer \"Stuhl1\"))")}},
    };
    site.target = site.paths.previewFolder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(site.target).removeRecursively();
        writeBytes(site.target + QStringLiteral("/alt.htm"), "older site");
        // The data folder is rebuilt because a case may have left something in it, such as the
        // folder called "agb.txt". Templates, settings and table are renewed as well, and
        // prepare() comes last so that its changes are not undone.
        QDir(site.paths.dataFolder).removeRecursively();
        QDir().mkpath(site.paths.dataFolder);
        site.writeTemplates();
        site.settings = ProjectSettings();
        site.settings.email = QStringLiteral("shop@example.org");
        site.table.close();
        site.table = MemoryArticleTable();
        site.table.open();
        article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
        site.progress.positions.clear();
        c.prepare();
        if (c.named.isEmpty()) {
            EXPECT_NO_THROW(run());
            EXPECT_TRUE(site.has(QStringLiteral("warenkorb.htm")));
            continue;
        }
        const std::string msg = runError();
        QStringList want{QStringLiteral("Die Seiten wurden nicht erstellt. Diese Dateien fehlen oder können nicht gelesen werden:")};
        want += c.named;
        // The whole message is compared line by line: one heading, then one path per line. A file
        // too many, one left out or another order (templates, then logo, then pictures) would all
        // fail here.
        EXPECT_EQ(QString::fromStdString(msg).split(u'\n'), want);
        EXPECT_EQ(site.files(), QStringList{QStringLiteral("alt.htm")});
        EXPECT_TRUE(site.progress.positions.isEmpty());
    }
}

TEST_F(Run, UnwritableTargetEndsTheRunNamingTheFile)
{
    // A page that cannot be created (a folder holds its name): refused
    // before the first page, the bar not started.
    QDir().mkpath(site.target + QStringLiteral("/versand.htm"));
    std::string msg = runError();
    EXPECT_NE(msg.find("versand.htm"), std::string::npos) << msg;
    // The folder called "versand.htm" is still in the target, but files() lists files only, so an
    // empty list means that no page was written.
    EXPECT_TRUE(site.files().isEmpty());
    EXPECT_TRUE(site.progress.positions.isEmpty());

    // A target that does not exist.
    site.target = site.root + QStringLiteral("/gibt-es-nicht");
    msg = runError();
    EXPECT_NE(msg.find("gibt-es-nicht/kontakt.htm"), std::string::npos) << msg;
}

// Folders in an export target are refused before the first page exactly
// when the run would put a file there: a page, a group or information page
// of the catalogue, a copied file, a listed article's picture.
TEST_F(Run, FolderWhereTheRunPutsAFileIsRefusedBeforeAnyPage)
{
    struct Case {
        const char *folder;
        bool inTheWay;
    };
    // The first group has two articles and the second one, so "2.htm" and "1i2info.htm" are used
    // while "3.htm" and "1i3info.htm" are free. "02.htm" is merely a similar name, "frei.gif"
    // belongs to an article in no group, and "bestellung.htm" is free because that form is
    // switched off.
    const Case cases[] = {
        {"kontakt.htm", true},  {"2.htm", true},      {"3.htm", false},       {"1i2info.htm", true},
        {"1i3info.htm", false}, {"2i1info.htm", true}, {"02.htm", false},      {"shopping.js", true},
        {"stuhl.gif", true},    {"frei.gif", false},   {"bestellung.htm", false}, {"bilder", false},
    };
    writeBytes(site.paths.dataFolder + QStringLiteral("stuhl.gif"), "picture");
    writeBytes(site.paths.dataFolder + QStringLiteral("frei.gif"), "picture");
    article(QStringLiteral("Tische"), QStringLiteral("Tisch"));
    article(QStringLiteral("Tische"), QStringLiteral("Tisch 2"));
    article(QStringLiteral("Stühle"), QStringLiteral("Stuhl"), QStringLiteral("1"), QStringLiteral("stuhl.gif"));
    article(QString(), QStringLiteral("Ohne"), QStringLiteral("1"), QStringLiteral("frei.gif")); // listed nowhere
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        QDir(site.target).removeRecursively();
        QDir().mkpath(site.target + u'/' + QString::fromUtf8(c.folder));
        site.progress.positions.clear();
        if (!c.inTheWay) {
            EXPECT_NO_THROW(run());
            EXPECT_TRUE(site.has(QStringLiteral("index.htm")));
            continue;
        }
        const std::string msg = runError();
        // The line break in front ties the name to the start of a line. Searching for "2.htm"
        // alone would also succeed inside a longer name such as "02.htm".
        EXPECT_NE(msg.find(std::string("\n") + c.folder), std::string::npos) << msg;
        EXPECT_TRUE(site.files().isEmpty());
        EXPECT_TRUE(site.progress.positions.isEmpty());
    }
}

TEST_F(Run, WriteProtectedTargetEndsTheRunNamingTheFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into write-protected folders";
    // The folder can still be listed and entered, but nothing can be created in it. The rights are
    // given back right after the run and before the checks, since removing anything from the
    // folder later needs write permission.
    QFile::setPermissions(site.target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const std::string msg = runError();
    QFile::setPermissions(site.target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_NE(msg.find("kontakt.htm"), std::string::npos) << msg;
    EXPECT_TRUE(site.files().isEmpty());
}

TEST_F(Run, ErrorWhileCopyingEndsTheRunNamingTheFile)
{
    // An older site left a folder where the copy puts "black.htm".
    writeBytes(site.target + QStringLiteral("/black.htm/x"), "x");
    writeBytes(site.paths.dataFolder + QStringLiteral("eigen.gif"), "logo");
    site.settings.logo = QStringLiteral("eigen.gif");
    const std::string msg = runError();
    EXPECT_NE(msg.find("black.htm"), std::string::npos) << msg;
    // In the order of copying, "menuoben.gif" comes directly before "black.htm". If the obstacle
    // were noticed only during the copy, this file would already be there.
    EXPECT_FALSE(site.has(QStringLiteral("menuoben.gif"))) << "refused before the first page";
    EXPECT_FALSE(site.has(QStringLiteral("eigen.gif")));
    EXPECT_NE(site.progress.position(), 100);
}

TEST_F(Run, PreviewThatCannotBeTrashedEndsTheRunBeforeAnyPage)
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    writeBytes(site.root + QStringLiteral("/blocker"), "x");
    // The desktop trash lies below this folder on Linux. The path leads through a regular file, so
    // no folder can be made there and moving the preview to the trash fails. The variable holds
    // for the whole process and is put back straight after the run, before a check can fail.
    qputenv("XDG_DATA_HOME", (site.root + QStringLiteral("/blocker/share")).toLocal8Bit());
    site.target = site.paths.previewFolder;
    writeBytes(site.target + QStringLiteral("/alt.htm"), "older site");
    const std::string msg = runError();
    qputenv("XDG_DATA_HOME", dataHome);
    EXPECT_NE(msg.find("temp"), std::string::npos) << msg;
    EXPECT_EQ(site.files(), QStringList{QStringLiteral("alt.htm")});
}

} // namespace

// Which names the record counts as written by this run: a file found holding
// its bytes is not, unless the run wrote it before finding it so.
TEST(RunRecordNames, WrittenAreThoseTheRunWroteNotThoseItFound)
{
    struct Case {
        const char *name;
        bool writeFirst;
        bool findAfter;
        bool written;
    };
    // The case with neither step is left out, as entries() is expected to know the name in each
    // case. The last one fixes the rule for both steps together: finding a file afterwards does
    // not take back that the run wrote it.
    const Case cases[] = {
        {"only written", true, false, true},
        {"only found", false, true, false},
        {"written, then found", true, true, true},
    };
    const QByteArray bytes = "<html></html>\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("site"));
        ASSERT_TRUE(QDir().mkpath(target));
        writeBytes(target + QStringLiteral("/a.htm"), bytes);
        RunRecord record(dir.filePath(QStringLiteral("site.lauf")), target);
        const QByteArray sha = sha256Of(bytes);
        // The state is read from disk after the file was written, because wrote() takes the file's
        // stat data along with the hash.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target + QStringLiteral("/a.htm")).constData(), &st), 0);
        if (c.writeFirst)
            record.wrote(QStringLiteral("a.htm"), sha, st);
        if (c.findAfter) {
            // More than a question: when the bytes match, the call also enters the name in the
            // record. That is why the file that was only found shows up in entries() but not in
            // written().
            ASSERT_TRUE(record.holds(QStringLiteral("a.htm"), bytes, sha));
        }
        EXPECT_EQ(record.written().contains(QStringLiteral("a.htm")), c.written);
        EXPECT_TRUE(record.entries().contains(QStringLiteral("a.htm")));
    }
}
