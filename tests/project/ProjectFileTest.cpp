/*
 * Checks the writer and reader of the project file, mostly by comparing exact CP1252 bytes or
 * whole settings through dump(). Tests work in a temporary install folder: save() and load() go
 * through the real functions, while writeProject() plants hand-made lines so that reading can be
 * tested alone. State carries over inside one test, because keys already in the file keep their
 * place and stay there even when a later save skips them. Many loads therefore start from filled
 * settings, so that a field the reader failed to reset shows up as a difference. Two parameterised
 * suites run one body over tables of texts and of file contents.
 */
#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "project/ProjectFile.h"

#include "SettingsDump.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::dump;
using venalto::test::fullSettings;
using venalto::test::readBytes;
using venalto::test::writeBytes;

namespace {

// The last line gets its CRLF too, so the result can be compared with a whole file. An empty list
// gives an empty array, which the empty_file case uses as an empty project file.
QByteArray cp1252Lines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += codec::toCp1252(l) + "\r\n";
    return out;
}

// googletest builds a new object for each test, so each one gets its own folder and no project
// file carries over to the next.
class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        paths = ProjectPaths::fromInstallFolder(dir.path());
        paths.setProject(u"laden"_qs);
        // The name is joined without a separator, so baseFolder has to end in one already. The
        // same holds for dataFolder in the tests below.
        paths.projectFile = paths.baseFolder + u"laden.ifs"_qs;
        // Some tests put side files or agb.txt here before any save, so the folder must exist from
        // the start. A failed ASSERT in SetUp() also keeps the test body from running.
        ASSERT_TRUE(QDir().mkpath(paths.dataFolder));
    }

    // Leaves out the third argument of writeProjectFile(), the credentials callback; the tests
    // that need it call the function directly.
    void save(const ProjectSettings &s) { writeProjectFile(s, paths); }
    // The start matters: some entries keep the value they find when the file says nothing usable,
    // others are reset. It is taken by value, so the caller's settings stay as they were and can
    // be loaded into again.
    ProjectSettings load(ProjectSettings s = {})
    {
        readProjectFile(s, paths);
        return s;
    }
    // Goes around the writer, so the reader can be given values the writer would not produce, such
    // as "Ja=3" or a quoted flag.
    void writeProject(const QStringList &lines) { writeBytes(paths.projectFile, cp1252Lines(lines)); }
    // Decoded, so tests can search for umlauts, but the line ends stay CRLF. Expected texts
    // therefore spell out \r\n.
    QString projectText() const { return codec::fromCp1252(readBytes(paths.projectFile)); }

    // Deletes the folder with its contents when the fixture goes; the paths below point into it.
    QTemporaryDir dir;
    ProjectPaths paths;
};

TEST_F(ProjectFileTest, SaveAfterNewHoldsEveryEntryInItsOrder)
{
    // Written first so that [Pfad] heads the file. The save puts its own sections behind it and
    // leaves the entry alone.
    IniFile(paths.projectFile).write(u"Pfad"_qs, u"Pfad"_qs, u"laden"_qs);
    save(fullSettings());
    // The order here is the order in the file. The country is one choice stored as three flags:
    // D=0, A=0, S=1 is land 2, as the country_last_one_wins case shows from the reading side. The
    // terms choice is spread over keineagb, mailagb and eigeneagb in the same way.
    const QStringList expected = {
        u"[Pfad]"_qs, u"Pfad=laden"_qs,
        u"[Sort]"_qs, u"Ja=1"_qs,
        u"[Land]"_qs, u"D=0"_qs, u"A=0"_qs, u"S=1"_qs,
        u"[Auktion]"_qs, u"Ja=1"_qs,
        u"[Adresse]"_qs, u"Name=Müller & Söhne GmbH"_qs, u"Strasse=Hauptstraße 12"_qs, u"PLZ=80331"_qs,
        u"Ort=München"_qs, u"Telefon=089 123456"_qs, u"Telefax=089 123457"_qs,
        u"Email=info@mueller-soehne.de"_qs,
        u"[Bank]"_qs, u"Bank=Stadtsparkasse München"_qs, u"Konto=1234567890"_qs, u"BLZ=701 500 00"_qs,
        u"[Home]"_qs, u"Home=http://www.mueller-soehne.de"_qs,
        u"[FTP]"_qs, u"Server=ftp.mueller-soehne.de"_qs, u"Ftpordner=shop/html"_qs,
        u"[Versand]"_qs, u"D=1"_qs, u"NN=1"_qs, u"VK=1"_qs, u"BE=1"_qs, u"KK=1"_qs, u"BL=1"_qs,
        u"BAB=1"_qs, u"RE=1"_qs, u"Redarf=Stammkunden und Behörden"_qs, u"MB=1"_qs,
        u"MBT=25,00 DEM"_qs, u"LZ=1"_qs, u"LZT=2-3 Tage"_qs, u"A=1"_qs, u"ANN=1"_qs, u"AVK=1"_qs,
        u"ABE=1"_qs, u"AKK=1"_qs, u"ABL=1"_qs, u"ARE=1"_qs, u"ARedarf=niemand"_qs, u"ABAB=1"_qs,
        u"AMB=1"_qs, u"AMBT=150,00 DEM"_qs, u"ALZ=1"_qs, u"ALZT=1-2 Wochen"_qs,
        u"[AGB]"_qs, u"keineagb=1"_qs, u"mailagb=0"_qs, u"eigeneagb=0"_qs, u"siebentage=1"_qs,
        u"Logo=firma.gif"_qs,
    };
    // Bytes rather than decoded text, so a wrong encoding, a bare \n or a missing last line end
    // fails as well.
    EXPECT_EQ(readBytes(paths.projectFile), cp1252Lines(expected));
    // The empty line between the paragraphs is kept as a line of its own, and the last line is
    // ended too.
    EXPECT_EQ(readBytes(paths.dataFolder + u"versandi.txt"_qs),
              "Versand mit der Post.\r\n\r\nAb 100,00 DEM portofrei!\r\n");
    EXPECT_EQ(readBytes(paths.dataFolder + u"versanda.txt"_qs), "Nur gegen Vorkasse ins Ausland.\r\n");
}

TEST_F(ProjectFileTest, WriteThenReadGivesEverySettingBack)
{
    // The two extremes: texts and flags filled, and flags off with texts empty.
    ProjectSettings all = fullSettings();
    ProjectSettings none; // every flag off, start choices, empty texts
    // Makes eigeneagb() true for this round, so the branch that sets erledigt below is taken.
    // siebentage goes to false because a file without that key reads as true; only a stored 0 can
    // bring false back.
    none.agb = TermsChoice::Eigene;
    none.siebentage = false;
    none.versandit = {u""_qs}; // one empty line is not the empty field
    // Both rounds use the same project file. The second save lands on the entries of the first, so
    // the empty settings must also win over texts such as Redarf that the first round left behind.
    for (const ProjectSettings &saved : {all, none}) {
        save(saved);
        ProjectSettings start = fullSettings(); // everything differs from what is read
        start.land = 1;
        start.wie = 2;
        start.asort = 0;
        ProjectSettings expected = saved;
        expected.erledigt = start.erledigt; // derived, not stored (no agb.txt: stays as it was)
        // With Eigene the reader looks for agb.txt in the data folder. Nothing here writes one, so
        // the indicator goes off whatever the start said.
        if (saved.eigeneagb())
            expected.erledigt = false;
        expected.username = start.username; // kept by the credentials, not by this file
        expected.passwort = start.passwort;
        // Comparing the dumps checks the fields together, so a field the reader forgets keeps its
        // start value and differs.
        EXPECT_EQ(dump(load(start)), dump(expected));
    }
}

TEST_F(ProjectFileTest, TwoSavesInARowGiveTheSameBytes)
{
    IniFile(paths.projectFile).write(u"Pfad"_qs, u"Pfad"_qs, u"laden"_qs);
    save(fullSettings());
    const QByteArray first = readBytes(paths.projectFile);
    // Must replace each value where it stands. A key appended a second time or a section moved to
    // the end would change the bytes.
    save(fullSettings());
    EXPECT_EQ(readBytes(paths.projectFile), first);
}

TEST_F(ProjectFileTest, KeysOfAnEarlierSaveStayButAreNotRead)
{
    ProjectSettings s = fullSettings();
    save(s);
    // With the flags off, the second save writes RE=0 and its like but does not touch the texts
    // that belong to them, so Redarf and the others remain from the first save.
    s.re = s.mb = s.lz = s.are = s.amb = s.alz = false;
    save(s);
    const QString text = projectText();
    EXPECT_TRUE(text.contains(u"\r\nRE=0\r\nRedarf=Stammkunden und Behörden\r\n"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\r\nALZ=0\r\nALZT=1-2 Wochen\r\n"_qs)) << text.toStdString();
    // These texts are filled in the start, so the check below proves that the reader empties them
    // when the flag is off, rather than merely skipping them.
    const ProjectSettings back = load(fullSettings());
    for (const QString &t : {back.redarf, back.mbt, back.lzt, back.aredarf, back.ambt, back.alzt})
        EXPECT_EQ(t, QString());
    EXPECT_FALSE(back.re);
}

TEST_F(ProjectFileTest, ConditionalTextsAreWrittenOnlyWithTheirFlag)
{
    // Unlike the test before, this is the first save into the folder, so no earlier keys can be
    // left over.
    ProjectSettings s = fullSettings();
    s.re = s.mb = s.lz = s.are = s.amb = s.alz = false;
    save(s);
    const QString text = projectText();
    // "ARedarf=" contains "Redarf=" and "AMBT=" contains "MBT=". The overlap does no harm because
    // none of them may be there.
    for (const char *key : {"Redarf=", "MBT=", "LZT=", "ARedarf=", "AMBT=", "ALZT="})
        EXPECT_FALSE(text.contains(QLatin1String(key))) << key;
    const ProjectSettings back = load(fullSettings());
    // The joined text is empty only if all six parts are.
    EXPECT_EQ(back.redarf + back.mbt + back.lzt + back.aredarf + back.ambt + back.alzt, QString());
}

// A text as saved and as it comes back.
struct TextCase {
    // Becomes the test's name with blanks turned into underscores, so it has to be unique in the
    // table and otherwise hold only letters and digits.
    const char *what;
    QString saved;
    QString loaded;
};

// Brings the folder and save()/load() of the fixture together with the table value from
// GetParam().
class TextRoundTrip : public ProjectFileTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextRoundTrip, InEveryKindOfEntry)
{
    const TextCase &c = GetParam();
    ProjectSettings s = fullSettings();
    // One text goes into entries of different kinds: a plain one, one written after the
    // credentials, two that depend on a flag, and the last of the [AGB] section. redarf and alzt
    // come back only because fullSettings() has re and alz on.
    s.name = s.ftpordner = s.redarf = s.alzt = s.logo = c.saved;
    save(s);
    save(s); // a value written over itself stays as it is
    const ProjectSettings back = load();
    for (const QString &t : {back.name, back.ftpordner, back.redarf, back.alzt, back.logo})
        EXPECT_EQ(t, c.loaded);
}

// The expected values show the rules: blanks at the ends go, then one matching pair of outer
// quotes, so ""x"" comes back as "x" with one pair left. Values hold at most 1023 characters. Each
// \r and each \n turns into one blank, hence two blanks after "eins" and one after "[Pfad]";
// written as they are, they would start a second [Pfad] section inside the file.
INSTANTIATE_TEST_SUITE_P(
    ProjectFile, TextRoundTrip,
    ::testing::Values(
        TextCase{"plain", u"Fahrräder & Zubehör"_qs, u"Fahrräder & Zubehör"_qs},
        TextCase{"empty", u""_qs, u""_qs},
        TextCase{"blanks at the ends", u"  mitte  "_qs, u"mitte"_qs},
        TextCase{"double quotes", u"\"zitiert\""_qs, u"zitiert"_qs},
        TextCase{"single quotes", u"'zitiert'"_qs, u"zitiert"_qs},
        TextCase{"quotes inside stay", u"Das \"beste\" Rad"_qs, u"Das \"beste\" Rad"_qs},
        TextCase{"one quote pair only", u"\"\"x\"\""_qs, u"\"x\""_qs},
        TextCase{"equals and brackets", u"a=b [c]"_qs, u"a=b [c]"_qs},
        TextCase{"1023 characters", QString(1023, u'x'), QString(1023, u'x')},
        TextCase{"1024 characters are cut", QString(1024, u'y'), QString(1023, u'y')},
        TextCase{"line break is no new entry", u"eins\r\n[Pfad]\nPfad=.."_qs, u"eins  [Pfad] Pfad=.."_qs}),
    [](const auto &info) {
        QString n = QString::fromLatin1(info.param.what);
        // googletest accepts only letters, digits and underscores in the names of parameterised
        // tests.
        n.replace(u' ', u'_');
        return n.toStdString();
    });

// A project file as some other program or an older save left it, and what a
// load makes of it from the given start.
struct ReadCase {
    // Used as the test name without any change, so it has to be written with underscores and be
    // unique.
    const char *what;
    QStringList lines;
    // Runs after emptyFileReads(), so a case names only what differs from loading an empty file.
    // An empty body means that the lines have no effect.
    std::function<void(ProjectSettings &)> expect; // applied to the start
    // Puts agb.txt into the data folder before the load; only a case with eigeneagb=1 depends on
    // it.
    bool withTermsFile = false;
};

class ReadRules : public ProjectFileTest, public ::testing::WithParamInterface<ReadCase> {};

ProjectSettings readStart()
{
    // Each value is chosen so that keeping and resetting can be told apart. For example, agb
    // starts as Keine because an empty file gives Mail, and name is filled because an empty file
    // clears it.
    ProjectSettings s;
    s.land = 1;
    s.wie = 2;
    s.asort = 1;
    s.agb = TermsChoice::Keine;
    s.erledigt = true;
    s.name = u"vorher"_qs;
    s.redarf = u"vorher"_qs;
    s.versandit = {u"vorher"_qs};
    return s;
}

// What every load does to readStart() with an empty project file.
void emptyFileReads(ProjectSettings &s)
{
    // land, wie, asort and erledigt are left out here on purpose: without a usable entry they keep
    // their start value.
    s.name.clear();
    s.redarf.clear();
    s.versandit.clear();
    // The terms choice is not kept but falls to Mail when neither keineagb nor eigeneagb is 1.
    s.agb = TermsChoice::Mail;
    // Works the other way round from the shipping flags: only 0 switches it off, so an absent key
    // means on.
    s.siebentage = true;
}

TEST_P(ReadRules, FromTheStart)
{
    const ReadCase &c = GetParam();
    writeProject(c.lines);
    if (c.withTermsFile)
        writeBytes(paths.dataFolder + u"agb.txt"_qs, "AGB\r\n");
    // Built in the order of the rules: the start, then what an empty file does to it, then the
    // case's own change.
    ProjectSettings expected = readStart();
    emptyFileReads(expected);
    c.expect(expected);
    EXPECT_EQ(dump(load(readStart())), dump(expected));
}

// Section and key names match in any case, as [land] with d=1 shows. Flags are compared after
// blanks and quotes are taken off, so " 1 " and "1" in quotes are on while 01, ja and true are
// off. If several country flags are set, the later one wins: D=1 with S=1 gives land 2. For the
// terms, eigeneagb wins over keineagb.
INSTANTIATE_TEST_SUITE_P(
    ProjectFile, ReadRules,
    ::testing::Values(
        ReadCase{"empty_file", {}, [](ProjectSettings &) {}},
        ReadCase{"country_all_zero_keeps_choice", {u"[Land]"_qs, u"D=0"_qs, u"A=0"_qs, u"S=0"_qs},
                 [](ProjectSettings &) {}},
        ReadCase{"country_last_one_wins", {u"[Land]"_qs, u"D=1"_qs, u"A=0"_qs, u"S=1"_qs},
                 [](ProjectSettings &s) { s.land = 2; }},
        ReadCase{"country_germany", {u"[land]"_qs, u"d=1"_qs}, [](ProjectSettings &s) { s.land = 0; }},
        ReadCase{"sort_other_value_keeps", {u"[Sort]"_qs, u"Ja=ja"_qs}, [](ProjectSettings &) {}},
        ReadCase{"sort_zero", {u"[Sort]"_qs, u"Ja=0"_qs}, [](ProjectSettings &s) { s.asort = 0; }},
        ReadCase{"kind_other_value_keeps", {u"[Auktion]"_qs, u"Ja=3"_qs}, [](ProjectSettings &) {}},
        ReadCase{"kind_auction", {u"[Auktion]"_qs, u"Ja=1"_qs}, [](ProjectSettings &s) { s.wie = 1; }},
        ReadCase{"kind_shop", {u"[Auktion]"_qs, u"Ja=0"_qs}, [](ProjectSettings &s) { s.wie = 0; }},
        ReadCase{"flags_on_only_for_1",
                 {u"[Versand]"_qs, u"D=1"_qs, u"NN=ja"_qs, u"VK=true"_qs, u"BE= "_qs, u"KK=\"1\""_qs,
                  u"BL=01"_qs, u"A= 1 "_qs},
                 [](ProjectSettings &s) { s.d = s.kk = s.a = true; }},
        ReadCase{"re_without_redarf", {u"[Versand]"_qs, u"RE=1"_qs},
                 [](ProjectSettings &s) { s.re = true; }},
        ReadCase{"redarf_without_re", {u"[Versand]"_qs, u"Redarf=Firmen"_qs}, [](ProjectSettings &) {}},
        ReadCase{"siebentage_zero_off", {u"[AGB]"_qs, u"siebentage=0"_qs},
                 [](ProjectSettings &s) { s.siebentage = false; }},
        ReadCase{"siebentage_other_on", {u"[AGB]"_qs, u"siebentage=nein"_qs}, [](ProjectSettings &) {}},
        ReadCase{"terms_keine", {u"[AGB]"_qs, u"keineagb=1"_qs, u"mailagb=0"_qs},
                 [](ProjectSettings &s) { s.agb = TermsChoice::Keine; }},
        ReadCase{"terms_all_zero_gives_mail", {u"[AGB]"_qs, u"keineagb=0"_qs, u"mailagb=0"_qs, u"eigeneagb=0"_qs},
                 [](ProjectSettings &) {}},
        ReadCase{"terms_keine_and_eigene_gives_eigene_without_file",
                 {u"[AGB]"_qs, u"keineagb=1"_qs, u"eigeneagb=1"_qs},
                 [](ProjectSettings &s) {
                     s.agb = TermsChoice::Eigene;
                     // The start has true, so this shows that the missing agb.txt turns the
                     // indicator off.
                     s.erledigt = false;
                 }},
        ReadCase{"terms_eigene_with_file",
                 {u"[AGB]"_qs, u"eigeneagb=1"_qs},
                 [](ProjectSettings &s) {
                     s.agb = TermsChoice::Eigene;
                     s.erledigt = true;
                 },
                 true}),
    [](const auto &info) { return std::string(info.param.what); });

TEST_F(ProjectFileTest, TermsIndicatorKeepsItsStateUnlessEigeneagb)
{
    writeProject({u"[AGB]"_qs, u"mailagb=1"_qs});
    // Both start values are tried with agb.txt present: the result must follow the start each
    // time, not the file.
    ProjectSettings s;
    s.erledigt = false;
    writeBytes(paths.dataFolder + u"agb.txt"_qs, "AGB\r\n"); // only eigeneagb looks at it
    EXPECT_FALSE(load(s).erledigt);
    s.erledigt = true;
    EXPECT_TRUE(load(s).erledigt);
}

TEST_F(ProjectFileTest, ProjectNameComesFromPfad)
{
    // The blanks outside the quotes go first, then the quotes, which leaves the bare name.
    writeProject({u"[Pfad]"_qs, u"Pfad= \"Fahrräder\" "_qs});
    EXPECT_EQ(readProjectName(paths.projectFile), u"Fahrräder"_qs);
    // A missing project file is no error here; the name is just empty.
    EXPECT_EQ(readProjectName(paths.baseFolder + u"fehlt.ifs"_qs), QString());
}

TEST_F(ProjectFileTest, AFailedProjectFileWriteEndsBeforeTheSideFiles)
{
    // The folder "fehlt" is never created, so the project file cannot be written.
    paths.projectFile = dir.path() + u"/fehlt/laden.ifs"_qs;
    bool credentialsRan = false;
    // Caught by hand instead of with EXPECT_THROW because the message has to name the path that
    // failed.
    try {
        writeProjectFile(fullSettings(), paths, [&] { credentialsRan = true; });
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(paths.projectFile)) << e.message().toStdString();
    }
    // The order of writing is project file, credentials in the middle of it, side files last. An
    // error in the first step must leave the other two undone.
    EXPECT_FALSE(credentialsRan);
    EXPECT_FALSE(QFile::exists(paths.dataFolder + u"versandi.txt"_qs));
}

TEST_F(ProjectFileTest, CredentialsRunBetweenServerAndFtpordnerAndTheirFailureStopsTheRest)
{
    QString seen;
    EXPECT_THROW(writeProjectFile(fullSettings(), paths,
                                  [&] {
                                      // Reads the file while the save is still running, so the
                                      // entries up to Server must already be on disk when the
                                      // callback is called.
                                      seen = projectText();
                                      throw Error(u"abgelehnt"_qs);
                                  }),
                 Error);
    EXPECT_TRUE(seen.endsWith(u"[FTP]\r\nServer=ftp.mueller-soehne.de\r\n"_qs)) << seen.toStdString();
    // Nothing is added after the error, and what was written before it is not taken back.
    EXPECT_EQ(projectText(), seen);
    EXPECT_FALSE(QFile::exists(paths.dataFolder + u"versandi.txt"_qs));
}

TEST_F(ProjectFileTest, ASideFileThatCannotBeWrittenFailsAfterTheCompleteProjectFile)
{
    // A folder of that name cannot be opened as a file, so the write fails on this side file.
    ASSERT_TRUE(QDir().mkpath(paths.dataFolder + u"versanda.txt"_qs)); // a folder in the way
    EXPECT_THROW(save(fullSettings()), Error);
    // Logo is the last entry when there is no [Recht] section, so the project file was complete
    // before the side file failed.
    EXPECT_TRUE(projectText().endsWith(u"Logo=firma.gif\r\n"_qs));
}

// Side files --------------------------------------------------------------

TEST_F(ProjectFileTest, SideFilesReadEveryKindOfLineEnd)
{
    const QString path = paths.dataFolder + u"versandi.txt"_qs;
    // CRLF is one line end, a lone \n or \r is one each, so "\n\r" makes two empty lines. A line
    // end closes a line and does not open another: "\r\n" is one empty line, while an empty file
    // has none. A last line without an end still counts. The bytes fc, df and 80 are ü, ß and € in
    // CP1252.
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"\r\n", {u""_qs}},
        {"eins\r\nzwei\r\n", {u"eins"_qs, u"zwei"_qs}},
        {"eins\nzwei\n", {u"eins"_qs, u"zwei"_qs}},
        {"eins\rzwei\r", {u"eins"_qs, u"zwei"_qs}},
        {"eins\r\n\nzwei", {u"eins"_qs, u""_qs, u"zwei"_qs}},
        {"\n\r", {u""_qs, u""_qs}},
        {"Gr\xfc\xdf" "e \x80 5", {u"Grüße € 5"_qs}},
    };
    for (const auto &c : cases) {
        writeBytes(path, c.bytes);
        EXPECT_EQ(readSideFile(path), c.lines) << c.bytes.toStdString();
    }
}

TEST_F(ProjectFileTest, SideFilesHoldTheLinesAsTyped)
{
    const QString path = paths.dataFolder + u"versanda.txt"_qs;
    // A long paragraph stays one line: the field holds what was typed, not
    // how the memo wraps it on the screen.
    const QStringList typed = {QString(300, u'w'), u"  eingerückt"_qs, u""_qs, u"Grüße"_qs};
    writeSideFile(path, typed);
    // The literal is split after \xfc and \xdf because a hex escape would otherwise take in the c
    // or e that follows.
    EXPECT_EQ(readBytes(path), QByteArray(300, 'w') + "\r\n  einger\xfc" "ckt\r\n\r\nGr\xfc\xdf" "e\r\n");
    EXPECT_EQ(readSideFile(path), typed);

    // An empty list leaves a file of zero bytes, which reads back as no lines. A list with one
    // empty line would give "\r\n" instead.
    writeSideFile(path, {});
    EXPECT_EQ(readBytes(path), QByteArray());
    EXPECT_EQ(readSideFile(path), QStringList());
}

TEST_F(ProjectFileTest, AMissingSideFileEmptiesItsFieldAnUnreadableOneFails)
{
    save(fullSettings());
    // Only this file goes, so versandat must still come back from its own file.
    QFile::remove(paths.dataFolder + u"versandi.txt"_qs);
    const ProjectSettings back = load(fullSettings());
    EXPECT_TRUE(back.versandit.isEmpty());
    EXPECT_EQ(back.versandat, fullSettings().versandat);

    // The path exists but cannot be read as a file. Taken as empty, it would let the next save
    // write an empty field over a text that could not be read.
    ASSERT_TRUE(QDir().mkpath(paths.dataFolder + u"versandi.txt"_qs));
    try {
        load();
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(u"versandi.txt"_qs)) << e.message().toStdString();
    }
}


// --- the [Recht] section of the "Shop nach heutigem Recht" mode -------------

ProjectSettings rechtSettings()
{
    // Fills the entries from Aktiv to Bestellweg on top of the full settings. adresse,
    // verfuegbarkeit, the notice choices and the abroad fields stay at their start, so their keys
    // do not appear until a test sets them.
    ProjectSettings s = fullSettings();
    s.recht = true;
    s.kleinunternehmer = true;
    s.vertretung = u"Geschäftsführerin Erika Muster"_qs;
    s.registereintrag = u"Amtsgericht München, HRB 123456"_qs;
    s.ustid = u"DE123456789"_qs;
    s.widnr = u"DE123456789-00001"_qs;
    s.aufsicht = u"Landratsamt Musterkreis"_qs;
    s.iban = u"DE89 3704 0044 0532 0130 00"_qs;
    s.bic = u"COBADEFFXXX"_qs;
    s.versandkosten = u"4,90"_qs;
    s.versandfreiab = u"50,00"_qs;
    s.bestellwegWebspace = true;
    return s;
}

TEST_F(ProjectFileTest, RechtSectionComesLastWithItsKeysInOrderAndReadsBack)
{
    IniFile(paths.projectFile).write(u"Pfad"_qs, u"Pfad"_qs, u"laden"_qs);
    const ProjectSettings s = rechtSettings();
    save(s);
    const QString text = projectText();
    // If the section is missing, this is -1 and the check that it follows Logo fails as well.
    const qsizetype at = text.indexOf(u"[Recht]\r\n"_qs);
    ASSERT_GT(at, text.indexOf(u"Logo=firma.gif\r\n"_qs)) << text.toStdString();
    EXPECT_EQ(text.mid(at), u"[Recht]\r\nAktiv=1\r\nKleinunternehmer=1\r\nVertretung=Geschäftsführerin Erika Muster\r\n"
                            "Register=Amtsgericht München, HRB 123456\r\nUStId=DE123456789\r\nWIdNr=DE123456789-00001\r\n"
                            "Aufsicht=Landratsamt Musterkreis\r\nIBAN=DE89 3704 0044 0532 0130 00\r\nBIC=COBADEFFXXX\r\n"
                            "Versandkosten=4,90\r\nVersandkostenfreiAb=50,00\r\nBestellweg=1\r\n"_qs);
    ProjectSettings expected = s;
    // The indicator is not stored and the terms are not Eigene here, so it stays as it is in the
    // fresh settings load() begins with.
    expected.erledigt = false;
    EXPECT_EQ(dump(load()), dump(expected));

    // Everything before the section is what a version without the mode writes.
    ProjectSettings plain = s;
    // With each field of the section back at its start, the writer has no reason to create the
    // section.
    plain.recht = plain.kleinunternehmer = false;
    plain.vertretung = plain.registereintrag = plain.ustid = plain.widnr = plain.aufsicht = QString();
    plain.iban = plain.bic = plain.versandkosten = plain.versandfreiab = QString();
    plain.bestellwegWebspace = false;
    // Keys once written stay in the file, so only a new file can show what a save without the mode
    // writes.
    QFile::remove(paths.projectFile);
    IniFile(paths.projectFile).write(u"Pfad"_qs, u"Pfad"_qs, u"laden"_qs);
    save(plain);
    EXPECT_EQ(projectText(), text.left(at));
}

TEST_F(ProjectFileTest, ProjectWithoutTheModeGetsNoSectionButOneSwitchedOffKeepsIt)
{
    save(fullSettings());
    const QByteArray before = readBytes(paths.projectFile);
    EXPECT_FALSE(projectText().contains(u"[Recht]"_qs));
    // A repeated save must not bring the section in either.
    save(fullSettings());
    EXPECT_EQ(readBytes(paths.projectFile), before);

    ProjectSettings s = rechtSettings();
    save(s);
    s.recht = false;
    save(s); // the section stays and says off; a stale "1" would switch the mode on again
    EXPECT_TRUE(projectText().contains(u"[Recht]\r\nAktiv=0\r\n"_qs));
    // The start has the mode on, so false can only come from the stored Aktiv=0.
    EXPECT_FALSE(load(rechtSettings()).recht);
}

TEST_F(ProjectFileTest, ShopAddressAndAvailabilityFollowTheSectionOnlyOnceSet)
{
    ProjectSettings s = rechtSettings();
    save(s);
    // The heading [Adresse] does not get in the way of this search, since a bracket and not an
    // equals sign follows the word.
    const QString without = projectText();
    EXPECT_FALSE(without.contains(u"Adresse="_qs));
    EXPECT_FALSE(without.contains(u"Verfuegbarkeit="_qs));

    s.adresse = u"https://www.laden.example/shop/"_qs;
    s.verfuegbarkeit = u"aufBestellung"_qs;
    save(s);
    // New keys go behind those the section already has, so they end the file after Bestellweg.
    EXPECT_TRUE(projectText().endsWith(u"Bestellweg=1\r\nAdresse=https://www.laden.example/shop/\r\n"
                                       "Verfuegbarkeit=aufBestellung\r\n"_qs))
        << projectText().toStdString();
    ProjectSettings expected = s;
    expected.erledigt = false;
    EXPECT_EQ(dump(load()), dump(expected));

    // Emptied again, the keys stay and say so; an old address would otherwise come back.
    s.adresse.clear();
    s.verfuegbarkeit.clear();
    save(s);
    EXPECT_TRUE(projectText().endsWith(u"Bestellweg=1\r\nAdresse=\r\nVerfuegbarkeit=\r\n"_qs));
    EXPECT_EQ(load(rechtSettings()).adresse, QString());
}

TEST_F(ProjectFileTest, RechtFlagsAreOnOnlyForOne)
{
    const struct {
        const char16_t *value;
        bool on;
    } cases[] = {{u"1", true}, {u"0", false}, {u"ja", false}, {u"true", false}, {u"", false}, {u" 1 ", true}};
    // The same value goes to three flags at once. An empty value is off, and a 1 with blanks
    // around it is on, because the value is trimmed before it is compared.
    for (const auto &c : cases) {
        writeProject({u"[Recht]"_qs, u"Aktiv="_qs + QString::fromUtf16(c.value),
                      u"Kleinunternehmer="_qs + QString::fromUtf16(c.value), u"Bestellweg="_qs + QString::fromUtf16(c.value)});
        const ProjectSettings s = load(rechtSettings());
        EXPECT_EQ(s.recht, c.on) << QString::fromUtf16(c.value).toStdString();
        EXPECT_EQ(s.kleinunternehmer, c.on);
        EXPECT_EQ(s.bestellwegWebspace, c.on) << "anything but 1 is the mail program";
    }
    writeProject({u"[AGB]"_qs, u"mailagb=1"_qs}); // no section at all: off and empty
    // Loaded over filled settings, so the fields must be cleared, not just left alone. With Aktiv
    // absent too, a missing Bestellweg means off.
    const ProjectSettings s = load(rechtSettings());
    EXPECT_FALSE(s.recht);
    EXPECT_EQ(s.iban, QString());
    EXPECT_EQ(s.versandkosten, QString());
    EXPECT_FALSE(s.bestellwegWebspace);
}

TEST_F(ProjectFileTest, NoticeChoicesAndAbroadKeysFollowBestellwegAndReadBack)
{
    ProjectSettings s = rechtSettings();
    // Moves the fields away from their start, which is what makes their keys appear.
    s.widerrufsbeginn = Widerrufsbeginn::Teilsendungen;
    s.ruecksendekosten = Ruecksendekosten::Kunde;
    s.ruecksendekostenSpedition = u"120,00"_qs;
    s.lieferlaender = u"Österreich, Schweiz"_qs;
    s.versandkostenAusland = u"14,90"_qs;
    save(s);
    EXPECT_TRUE(projectText().endsWith(u"Bestellweg=1\r\nWiderrufsbeginn=Teilsendungen\r\nRuecksendekosten=Kunde\r\n"
                                       "RuecksendekostenSpedition=120,00\r\nLieferlaender=Österreich, Schweiz\r\n"
                                       "VersandkostenAusland=14,90\r\n"_qs))
        << projectText().toStdString();
    ProjectSettings expected = s;
    expected.erledigt = false;
    EXPECT_EQ(dump(load()), dump(expected));

    // Back at their start, keys once written stay and say so.
    s.widerrufsbeginn = Widerrufsbeginn::GetrennteLieferung;
    s.ruecksendekosten = Ruecksendekosten::Offen;
    s.lieferlaender.clear();
    save(s);
    // The two starts are stored differently: GetrennteLieferung by its name, Offen as an empty
    // value.
    EXPECT_TRUE(projectText().contains(u"Widerrufsbeginn=GetrennteLieferung\r\nRuecksendekosten=\r\n"_qs));
    EXPECT_EQ(load().ruecksendekosten, Ruecksendekosten::Offen);
}

TEST_F(ProjectFileTest, ChoicesReadByTheirNamesAndBestellwegAbsentFollowsTheMode)
{
    // The names are matched exactly, so "kunde" is not Kunde and gives Offen. Bestellweg has its
    // own rule: if the key is missing it takes the value of Aktiv, and if it is there its own
    // value counts, as in Aktiv=1 with Bestellweg=0. The start has bestellwegWebspace on, so false
    // comes from the file.
    const struct {
        QStringList lines;
        Widerrufsbeginn beginn;
        Ruecksendekosten kosten;
        bool webspace;
    } cases[] = {
        // A project of the mode from before the web space takes it.
        {{u"Aktiv=1"_qs}, Widerrufsbeginn::GetrennteLieferung, Ruecksendekosten::Offen, true},
        {{u"Aktiv=0"_qs}, Widerrufsbeginn::GetrennteLieferung, Ruecksendekosten::Offen, false},
        {{u"Aktiv=1"_qs, u"Bestellweg=0"_qs}, Widerrufsbeginn::GetrennteLieferung, Ruecksendekosten::Offen, false},
        {{u"Widerrufsbeginn=EineLieferung"_qs, u"Ruecksendekosten=Haendler"_qs}, Widerrufsbeginn::EineLieferung,
         Ruecksendekosten::Haendler, false},
        // Anything else is the start: no guess at who pays.
        {{u"Widerrufsbeginn=eine"_qs, u"Ruecksendekosten=kunde"_qs}, Widerrufsbeginn::GetrennteLieferung,
         Ruecksendekosten::Offen, false},
        {{u"Ruecksendekosten=Offen"_qs}, Widerrufsbeginn::GetrennteLieferung, Ruecksendekosten::Offen, false},
    };
    for (const auto &c : cases) {
        writeProject(QStringList{u"[Recht]"_qs} + c.lines);
        const ProjectSettings s = load(rechtSettings());
        SCOPED_TRACE(c.lines.join(u' ').toStdString());
        EXPECT_EQ(s.widerrufsbeginn, c.beginn);
        EXPECT_EQ(s.ruecksendekosten, c.kosten);
        EXPECT_EQ(s.bestellwegWebspace, c.webspace);
    }
    // The file of the last case is still in place and has no Bestellweg. The function asks whether
    // the key is there, not what it says, so Bestellweg=0 below counts as having it.
    EXPECT_FALSE(hasBestellweg(paths.projectFile));
    writeProject({u"[Recht]"_qs, u"Bestellweg=0"_qs});
    EXPECT_TRUE(hasBestellweg(paths.projectFile));
}

// The web space chosen with the mode still off is a change of its own.
TEST_F(ProjectFileTest, WebspaceAloneIsSaved)
{
    ProjectSettings s = fullSettings();
    s.bestellwegWebspace = true;
    save(s);
    // The whole section is created for this one field, with the mode written as off.
    EXPECT_TRUE(projectText().contains(u"[Recht]\r\nAktiv=0\r\n"_qs)) << projectText().toStdString();
    EXPECT_TRUE(projectText().contains(u"\r\nBestellweg=1\r\n"_qs));
    // The stored 1 wins over Aktiv=0; only a missing Bestellweg would follow the mode.
    EXPECT_TRUE(load(fullSettings()).bestellwegWebspace);
}

} // namespace
