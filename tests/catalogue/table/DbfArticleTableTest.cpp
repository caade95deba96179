// The article table's dataset semantics on the real dBase files.
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"

#include "TableTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace venalto;

namespace venalto {
void PrintTo(const TextChange &c, std::ostream *os)
{
    *os << '{' << int(c.kind) << ' ' << c.field.toStdString() << " \"" << c.character.toStdString() << "\" \""
        << c.stored.toStdString() << "\" " << c.width << '}';
}
} // namespace venalto

namespace {

class ArticleTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        test::copyTemplateTable(dir.path());
        table.setFolder(dir.path() + "/");
    }

    // Adds one article through insert/post.
    void add(const QString &gruppe, const QString &name, const QString &notes = {})
    {
        table.insert();
        table.setFieldText(field::GRUPPE, gruppe);
        table.setFieldText(field::NAME, name);
        if (!notes.isEmpty())
            table.setFieldText(field::NOTES, notes);
        table.post();
    }

    QStringList walk(const QString &fieldName)
    {
        QStringList out;
        for (table.first(); !table.atEnd(); table.next())
            out << table.fieldText(fieldName);
        return out;
    }

    QTemporaryDir dir;
    DbfArticleTable table;
};

TEST_F(ArticleTableTest, EmptyTableOpensAtEndAndEditInserts)
{
    int opened = 0;
    table.afterOpen = [&] { ++opened; };
    table.open();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(table.isOpen());
    EXPECT_TRUE(table.atEnd());
    EXPECT_TRUE(table.isEmpty());
    EXPECT_EQ(table.recordCount(), 0);
    EXPECT_EQ(table.recordNumber(), 0);
    EXPECT_EQ(table.fieldText(field::NAME), "");

    table.edit();
    EXPECT_EQ(table.state(), ArticleTable::State::Inserting);
    table.setFieldText(field::NAME, "Erster");
    int posted = 0;
    table.afterPost = [&] { ++posted; };
    table.post();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.recordNumber(), 1);
    EXPECT_EQ(table.fieldText(field::NAME), "Erster");
}

TEST_F(ArticleTableTest, PostedArticlesSurviveReopenWithMemoAndUmlauts)
{
    table.open();
    add("Äpfel", "Boskop  ", "Zeile eins\r\nZeile zwei: äöüß €");
    add("  Birnen", "Williams");
    table.close();

    table.open();
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(table.fieldText(field::GRUPPE), "Äpfel");
    EXPECT_EQ(table.fieldText(field::NAME), "Boskop"); // trailing blanks go
    // The euro sign has no byte in code page 850: stored in its plain form.
    EXPECT_EQ(table.fieldText(field::NOTES), "Zeile eins\r\nZeile zwei: äöüß EUR");
    table.next();
    EXPECT_EQ(table.fieldText(field::GRUPPE), "  Birnen"); // leading blanks stay
    table.close();

    // Stored in the OEM code page: Ä is 0x8E there.
    const QByteArray raw = test::readBytes(dir.filePath("artikel.dbf"));
    EXPECT_TRUE(raw.contains("\x8Epfel"));
}

// Characters code page 850 lacks: the typographic ones in their plain
// form, any other as "?", texts cut at the width; each change is told by
// the post that stored it, field by field, and until the next edit.
TEST_F(ArticleTableTest, CharactersTheCodePageLacksAreStoredPlainAndEveryChangeIsTold)
{
    using K = TextChange::Kind;
    table.open();
    const int width = table.fieldWidth(field::NAME);
    ASSERT_GT(width, 10);
    struct Case {
        const QString *field;
        QString given, stored;
        QList<TextChange> told;
    };
    const QString emoji = QString::fromUtf8("\U0001F6B2");
    const Case cases[] = {
        {&field::NAME, u"Preis 5 € – „Gut“"_qs, u"Preis 5 EUR - \"Gut\""_qs,
         {{K::Replaced, u"NAME"_qs, u"€"_qs, u"EUR"_qs, 0},
          {K::Replaced, u"NAME"_qs, u"–"_qs, u"-"_qs, 0},
          {K::Replaced, u"NAME"_qs, u"„"_qs, u"\""_qs, 0},
          {K::Replaced, u"NAME"_qs, u"“"_qs, u"\""_qs, 0}}},
        {&field::GRUPPE, u"‚a‘ ’b” — …™"_qs, u"'a' 'b\" - ...(TM)"_qs,
         {{K::Replaced, u"GRUPPE"_qs, u"‚"_qs, u"'"_qs, 0},
          {K::Replaced, u"GRUPPE"_qs, u"‘"_qs, u"'"_qs, 0},
          {K::Replaced, u"GRUPPE"_qs, u"’"_qs, u"'"_qs, 0},
          {K::Replaced, u"GRUPPE"_qs, u"”"_qs, u"\""_qs, 0},
          {K::Replaced, u"GRUPPE"_qs, u"—"_qs, u"-"_qs, 0},
          {K::Replaced, u"GRUPPE"_qs, u"…"_qs, u"..."_qs, 0},
          {K::Replaced, u"GRUPPE"_qs, u"™"_qs, u"(TM)"_qs, 0}}},
        // Told once however often it comes; one "?" for a character outside
        // the 16-bit range too.
        {&field::NOTES, u"Škoda € €\r\n"_qs + emoji, u"?koda EUR EUR\r\n?"_qs,
         {{K::Unstorable, u"NOTES"_qs, u"Š"_qs, u"?"_qs, 0},
          {K::Replaced, u"NOTES"_qs, u"€"_qs, u"EUR"_qs, 0},
          {K::Unstorable, u"NOTES"_qs, emoji, u"?"_qs, 0}}},
        // The plain form makes the text longer than the field.
        {&field::NAME, QString(width - 2, u'x') + u"€"_qs, QString(width - 2, u'x') + u"EU"_qs,
         {{K::Replaced, u"NAME"_qs, u"€"_qs, u"EUR"_qs, 0}, {K::Cut, u"NAME"_qs, {}, u"R"_qs, width}}},
        // Blanks beyond the width are only padding.
        {&field::NAME, QString(width, u'y') + u"   "_qs, QString(width, u'y'), {}},
        {&field::NAME, u"Äpfel & Öl, 5 ½ kg ©"_qs, u"Äpfel & Öl, 5 ½ kg ©"_qs, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        table.insert();
        table.setFieldText(*c.field, u"wird ersetzt €"_qs); // only the last text of a field counts
        table.setFieldText(*c.field, c.given);
        QList<TextChange> seen;
        table.afterPost = [&] { seen = table.postedChanges(); };
        table.post();
        table.afterPost = nullptr;
        EXPECT_EQ(table.fieldText(*c.field), c.stored);
        EXPECT_EQ(seen, c.told);
        EXPECT_EQ(table.postedChanges(), c.told);
    }
    table.edit();
    EXPECT_TRUE(table.postedChanges().isEmpty()) << "forgotten at the next edit";
    table.setFieldText(field::NUMMER, u"€"_qs);
    table.cancel();
    table.edit();
    table.setFieldText(field::NUMMER, u"1"_qs);
    table.post();
    EXPECT_TRUE(table.postedChanges().isEmpty()) << "a cancelled text tells nothing";
    table.close();

    // In the file: code page 850 bytes only.
    const QByteArray raw = test::readBytes(dir.filePath("artikel.dbf"));
    EXPECT_TRUE(raw.contains("Preis 5 EUR - \"Gut\""));
}

TEST_F(ArticleTableTest, OrdersAndSetIndexKeepTheCurrentRecord)
{
    table.open();
    add("Zucker", "Würfelzucker");
    add("apfel", "Elstar");
    add("Äpfel", "Boskop");
    add("Apfel", "Cox");
    add("Birnen", "Abate");

    EXPECT_EQ(walk(field::GRUPPE), QStringList({"Zucker", "apfel", "Äpfel", "Apfel", "Birnen"}));
    table.setIndex("GRUPPE");
    // Lower case before upper case of a letter, the umlaut right after A,
    // and all of them before B and long before Z.
    EXPECT_EQ(walk(field::GRUPPE), QStringList({"apfel", "Apfel", "Äpfel", "Birnen", "Zucker"}));
    table.setIndex("NAME");
    EXPECT_EQ(walk(field::NAME), QStringList({"Abate", "Boskop", "Cox", "Elstar", "Würfelzucker"}));

    // Back to natural order: the same record stays current.
    table.first();
    table.next(); // Boskop, record 3
    ASSERT_EQ(table.recordNumber(), 3);
    table.setIndex("");
    EXPECT_EQ(table.recordNumber(), 3);
    table.next();
    EXPECT_EQ(table.fieldText(field::NAME), "Cox");
    table.setIndex("GRUPPE");
    EXPECT_EQ(table.recordNumber(), 4);
    table.prior();
    EXPECT_EQ(table.fieldText(field::GRUPPE), "apfel");

    EXPECT_THROW(table.setIndex("PREIS"), Error);
    try {
        table.setIndex("PREIS");
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("PREIS")) << e.message().toStdString();
    }
}

TEST_F(ArticleTableTest, EdgesOfMoving)
{
    table.open();
    add("G", "eins");
    add("G", "zwei");
    table.first();
    EXPECT_TRUE(table.atBegin());
    table.prior();
    EXPECT_TRUE(table.atBegin());
    EXPECT_EQ(table.fieldText(field::NAME), "eins");
    table.next();
    table.next();
    EXPECT_TRUE(table.atEnd());
    EXPECT_EQ(table.fieldText(field::NAME), "zwei"); // stays on the last
    table.last();
    EXPECT_EQ(table.recordNumber(), 2);
    table.goToRecordNumber(1);
    EXPECT_EQ(table.fieldText(field::NAME), "eins");
    EXPECT_THROW(table.goToRecordNumber(7), Error);
}

TEST_F(ArticleTableTest, DeleteMarksAndMovesOn)
{
    table.open();
    add("G", "a");
    add("G", "b");
    add("G", "c");
    table.goToRecordNumber(2);
    table.remove();
    EXPECT_EQ(table.fieldText(field::NAME), "c"); // the following record
    table.remove();
    EXPECT_EQ(table.fieldText(field::NAME), "a"); // the one before the last
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(walk(field::NAME), QStringList({"a"}));
    table.setIndex("NAME");
    EXPECT_EQ(walk(field::NAME), QStringList({"a"}));
    table.remove();
    EXPECT_TRUE(table.atEnd());
    EXPECT_EQ(table.recordCount(), 0);
    table.close();

    // The records stay in the file, marked.
    const QByteArray raw = test::readBytes(dir.filePath("artikel.dbf"));
    EXPECT_EQ(raw.count("*"), 3);
    EXPECT_TRUE(raw.contains("b    "));
}

TEST_F(ArticleTableTest, MovingPostsAChangedRecordAndLeavesAnUnchangedOne)
{
    table.open();
    add("G", "a");
    add("G", "b");
    int posts = 0;
    table.afterPost = [&] { ++posts; };
    table.first();
    table.edit();
    table.setFieldText(field::NAME, "a2");
    table.next();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
    table.edit();
    table.next();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(walk(field::NAME), QStringList({"a2", "b"}));

    // Close discards what was not posted.
    table.first();
    table.edit();
    table.setFieldText(field::NAME, "verworfen");
    table.close();
    table.open();
    EXPECT_EQ(table.fieldText(field::NAME), "a2");
}

TEST_F(ArticleTableTest, LocateThroughTheTagAndRecordByRecord)
{
    table.open();
    add("Obst", "Apfel");
    add("Gemüse", "Möhre");
    add("Obst", "apfelsine");
    add("obst", "Birne");
    table.setIndex("GRUPPE");
    table.first();
    const int before = table.recordNumber();

    // Through the NAME tag, case-insensitive; the order stays GRUPPE.
    EXPECT_TRUE(table.locate(field::NAME, "APFELS"));
    EXPECT_EQ(table.fieldText(field::NAME), "apfelsine");
    EXPECT_EQ(table.index(), "GRUPPE");
    EXPECT_TRUE(table.locate(field::NAME, "möh"));
    EXPECT_EQ(table.fieldText(field::NAME), "Möhre");

    // Without a tag of its own, record by record in the current order.
    EXPECT_TRUE(table.locate(field::GRUPPE, "OBST"));
    EXPECT_EQ(table.fieldText(field::GRUPPE), "obst"); // first in GRUPPE order

    // Both ways see the padded value: a trailing blank matches, text
    // longer than the field does not.
    EXPECT_TRUE(table.locate(field::NAME, "Birne "));
    EXPECT_EQ(table.fieldText(field::NAME), "Birne");
    EXPECT_TRUE(table.locate(field::GRUPPE, "Gemüse "));
    EXPECT_EQ(table.fieldText(field::GRUPPE), "Gemüse");
    EXPECT_FALSE(table.locate(field::NAME, "Birne" + QString(120, 'x')));

    table.goToRecordNumber(before);
    EXPECT_FALSE(table.locate(field::NAME, "Zitrone"));
    EXPECT_EQ(table.recordNumber(), before);
    EXPECT_FALSE(table.locate(field::NUMMER, "x"));
    EXPECT_THROW(table.locate("FARBE", "x"), Error);
}

TEST_F(ArticleTableTest, ClosedTableAndMissingFiles)
{
    EXPECT_FALSE(table.isOpen());
    EXPECT_THROW(table.first(), Error);
    EXPECT_THROW(table.recordCount(), Error);
    EXPECT_THROW(table.fieldText(field::NAME), Error);

    for (const char *name : {"artikel.dbf", "artikel.dbt", "artikel.MDX"}) {
        QTemporaryDir other;
        test::copyTemplateTable(other.path());
        QFile::remove(QDir(other.path()).filePath(QLatin1String(name)));
        DbfArticleTable t;
        t.setFolder(other.path());
        try {
            t.open();
            ADD_FAILURE() << "opened without " << name;
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(name), Qt::CaseInsensitive)) << e.message().toStdString();
        }
        EXPECT_FALSE(t.isOpen());
    }
}

TEST_F(ArticleTableTest, WritingNeedsEditingAndLongTextIsCut)
{
    table.open();
    EXPECT_THROW(table.setFieldText(field::NAME, "x"), Error);
    table.insert();
    table.setFieldText(field::PREIS, QString(40, '9'));
    table.post();
    EXPECT_EQ(table.fieldText(field::PREIS), QString(table.fieldWidth(field::PREIS), '9'));
    EXPECT_EQ(table.fieldWidth(field::NOTES), -1);
}

} // namespace

namespace {

// Another program holds the record: post says so in German and the
// article stays in editing, so nothing typed is lost.
TEST_F(ArticleTableTest, RecordLockedElsewhereKeepsTheArticleInEditing)
{
    table.open();
    add("G", "alt");
    dbase::Table other;
    other.open(dir.path(), "artikel");
    ASSERT_TRUE(other.lockRecord(1, 1000));

    table.setRecordLockWait(50);
    table.first();
    table.edit();
    table.setFieldText(field::NAME, "neu");
    try {
        table.post();
        ADD_FAILURE() << "posted over a lock";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains("gesperrt")) << e.message().toStdString();
    }
    EXPECT_EQ(table.state(), ArticleTable::State::Editing);
    EXPECT_EQ(table.fieldText(field::NAME), "neu");
    EXPECT_EQ(other.fieldBytes(other.recordFresh(1), other.fieldIndex("NAME")).trimmed(), "alt");

    other.unlockRecord(1);
    table.post();
    EXPECT_EQ(table.state(), ArticleTable::State::Browsing);
    EXPECT_EQ(other.fieldBytes(other.recordFresh(1), other.fieldIndex("NAME")).trimmed(), "neu");

    // An edit holds the record against the others until it is posted.
    table.edit();
    EXPECT_FALSE(other.tryLockRecord(1));
    table.cancel();
    EXPECT_TRUE(other.tryLockRecord(1));
}

// Another window appended meanwhile: a walk sees the new article.
TEST_F(ArticleTableTest, SeesWhatAnotherWindowAppended)
{
    table.open();
    add("G", "eins");
    DbfArticleTable second;
    second.setFolder(dir.path());
    second.open();
    second.insert();
    second.setFieldText(field::NAME, "zwei");
    second.setFieldText(field::GRUPPE, "A");
    second.post();
    EXPECT_EQ(table.recordCount(), 2);
    EXPECT_EQ(walk(field::NAME), QStringList({"eins", "zwei"}));
    table.setIndex("GRUPPE");
    EXPECT_EQ(walk(field::NAME), QStringList({"zwei", "eins"}));
}

TEST_F(ArticleTableTest, WalksOfASettledTableSeeAnotherWindowsChanges)
{
    table.open();
    add("G1", "a");
    add("G2", "b");
    add("G1", "c");
    // A table that has not changed for a while, as a trader's is.
    QThread::msleep(1100);
    EXPECT_EQ(walk(field::NAME), QStringList({"a", "b", "c"}));
    table.setIndex("NAME");
    EXPECT_EQ(walk(field::NAME), QStringList({"a", "b", "c"}));
    const auto inG1 = [&] {
        QStringList names;
        for (table.first(); !table.atEnd(); table.next())
            if (table.fieldText(field::GRUPPE) == "G1")
                names << table.fieldText(field::NAME);
        return names;
    };
    EXPECT_EQ(inG1(), QStringList({"a", "c"}));

    // Another window changes one article and deletes another: the count in
    // the header stays, only the file's times show it.
    DbfArticleTable second;
    second.setFolder(dir.path());
    second.open();
    second.goToRecordNumber(2);
    second.edit();
    second.setFieldText(field::NAME, "b2");
    second.setFieldText(field::GRUPPE, "G1");
    second.post();
    second.goToRecordNumber(3);
    second.remove();
    second.close();

    EXPECT_EQ(walk(field::NAME), QStringList({"a", "b2"}));
    EXPECT_EQ(inG1(), QStringList({"a", "b2"}));
    table.setIndex("");
    EXPECT_EQ(inG1(), QStringList({"a", "b2"}));
    EXPECT_EQ(walk(field::NAME), QStringList({"a", "b2"}));
    table.setIndex("GRUPPE");
    EXPECT_EQ(walk(field::NAME), QStringList({"a", "b2"}));
}

} // namespace
