// The in-memory table stands in for the dBase table in many tests, so its
// orders, cursor and editing rules are checked here once.
#include "MemoryArticleTable.h"

#include <gtest/gtest.h>

using venalto::ArticleTable;
using venalto::Error;
using venalto::test::MemoryArticleTable;
namespace field = venalto::field;

namespace {

// Calls first() itself, so the cursor's earlier place does not matter, and leaves the cursor past
// the last record. A check that depends on the current record must set it again after a walk.
QStringList walk(ArticleTable &t, const QString &f = field::NAME)
{
    QStringList out;
    for (t.first(); !t.atEnd(); t.next())
        out << t.fieldText(f);
    return out;
}

} // namespace

TEST(MemoryArticleTable, OrdersAndDeletedRecords)
{
    MemoryArticleTable t;
    t.addRecord({{field::NAME, QStringLiteral("zebra")}, {field::GRUPPE, QStringLiteral("B")}});
    t.addRecord({{field::NAME, QStringLiteral("Äpfel")}, {field::GRUPPE, QStringLiteral("a")}});
    t.addRecord({{field::NAME, QStringLiteral("Apfel")}, {field::GRUPPE, QStringLiteral("A")}});
    t.addRecord({{field::NAME, QStringLiteral("banane")}, {field::GRUPPE, QStringLiteral("c")}});
    t.addRecord({{field::NAME, QStringLiteral("weg")}});
    // Record numbers count from 1 in the order of adding, so 5 is "weg". Neither the walks nor
    // recordCount() may see it from here on.
    t.markDeleted(5);
    t.open();
    EXPECT_EQ(walk(t), (QStringList{"zebra", "Äpfel", "Apfel", "banane"}));
    EXPECT_EQ(t.recordCount(), 4);

    // The walk before this ended past the last record; the cursor needs a known record for the
    // next check to mean anything.
    t.goToRecordNumber(2);
    t.setIndex(field::NAME);
    EXPECT_EQ(t.recordNumber(), 2) << "setting the index keeps the current record";
    // The umlaut sorts beside its base letter. By plain character codes "Äpfel" would come after
    // "zebra".
    EXPECT_EQ(walk(t), (QStringList{"Apfel", "Äpfel", "banane", "zebra"}));
    // Case does not count in the key: by plain codes "A", "B", "a", "c" would put "zebra" between
    // the two apples.
    t.setIndex(field::GRUPPE);
    // "a" and "A" have equal keys: record-number order between them.
    EXPECT_EQ(walk(t), (QStringList{"Äpfel", "Apfel", "zebra", "banane"}));
    // An empty index name goes back to record-number order, the order of adding.
    t.setIndex(QString());
    EXPECT_EQ(walk(t), (QStringList{"zebra", "Äpfel", "Apfel", "banane"}));
    // NUMMER is a real field, but the table has no order for it; asking for one is an error and
    // not a silent fallback.
    EXPECT_THROW(t.setIndex(QStringLiteral("NUMMER")), Error);
}

TEST(MemoryArticleTable, CursorEnds)
{
    MemoryArticleTable t;
    t.open();
    // An empty open table is at both ends at once, has record number 0 and gives empty text for a
    // field instead of throwing.
    EXPECT_TRUE(t.atEnd());
    EXPECT_TRUE(t.atBegin());
    EXPECT_EQ(t.recordNumber(), 0);
    EXPECT_EQ(t.fieldText(field::NAME), QString());
    t.goToRecordNumber(0); // nothing to go to, nothing to do

    t.addRecord({{field::NAME, QStringLiteral("eins  ")}});
    t.addRecord({{field::NAME, QStringLiteral("  zwei")}});
    // Records added while the table is open and empty leave the first of them current, without a
    // call of first().
    EXPECT_EQ(t.recordNumber(), 1);
    t.first();
    EXPECT_TRUE(t.atBegin());
    EXPECT_FALSE(t.atEnd());
    EXPECT_EQ(t.fieldText(field::NAME), QStringLiteral("eins")) << "trailing blanks are dropped";
    t.next();
    EXPECT_EQ(t.fieldText(field::NAME), QStringLiteral("  zwei")) << "leading blanks stay";
    t.next();
    EXPECT_TRUE(t.atEnd());
    EXPECT_EQ(t.recordNumber(), 2) << "next past the end stays on the last record";
    // Number 3 is one past the two records. Only the empty table accepted a number without a
    // record, the 0 above.
    EXPECT_THROW(t.goToRecordNumber(3), Error);
    t.close();
    EXPECT_THROW(t.first(), Error);
    EXPECT_THROW(t.fieldText(field::NAME), Error);
}

TEST(MemoryArticleTable, EditingEndsWhenMoving)
{
    MemoryArticleTable t;
    int posts = 0;
    // Counts the stores, so that a move which writes nothing can be told from one which does.
    t.afterPost = [&] { ++posts; };
    t.open();
    t.edit(); // no records: inserts
    EXPECT_EQ(t.state(), ArticleTable::State::Inserting);
    t.setFieldText(field::NAME, QStringLiteral("neu"));
    t.first(); // a changed record is posted by the move
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldText(field::NAME), QStringLiteral("neu"));

    t.edit();
    t.next(); // unchanged: nothing stored
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(t.state(), ArticleTable::State::Browsing);
    // The move ended the edit, so writing a field needs a new edit() first.
    EXPECT_THROW(t.setFieldText(field::NAME, QStringLiteral("x")), Error);

    t.addRecord({{field::NAME, QStringLiteral("zwei")}});
    t.first();
    // Removing a record makes the next one current; removing the last one left puts the cursor at
    // the end.
    t.remove();
    EXPECT_EQ(t.fieldText(field::NAME), QStringLiteral("zwei"));
    t.remove();
    EXPECT_TRUE(t.atEnd());
    EXPECT_EQ(t.records().size(), 2u) << "deleted records stay in the file";
}

TEST(MemoryArticleTable, Locate)
{
    MemoryArticleTable t;
    t.addRecord({{field::NAME, QStringLiteral("Kaffee")}, {field::NUMMER, QStringLiteral("K1")}});
    t.addRecord({{field::NAME, QStringLiteral("Öl")}, {field::NUMMER, QStringLiteral("x2")}});
    t.open();
    // The search ignores case, for umlauts too: "öL" finds "Öl".
    EXPECT_TRUE(t.locate(field::NAME, QStringLiteral("öL")));
    EXPECT_EQ(t.recordNumber(), 2);
    // A search without a hit must leave the cursor where it was, on record 2.
    EXPECT_FALSE(t.locate(field::NAME, QStringLiteral("Tee")));
    EXPECT_EQ(t.recordNumber(), 2);
    // The start of the value is enough: "k" finds "K1". The hit lies before the current record, so
    // the search does not merely run forward from the cursor.
    EXPECT_TRUE(t.locate(field::NUMMER, QStringLiteral("k")));
    EXPECT_EQ(t.recordNumber(), 1);
}
