// Tables our engine writes, read by programs nobody here wrote: dbfread
// (fields, memos, deleted flags), libdbd-xbase-perl's index_dump (the
// order of the index tags) and Free Pascal's TDbf (the whole table with
// its index, reading and appending with its own index code).
#include "catalogue/DbfArticleTable.h"
#include "platform/Codec.h"
#include "platform/dbase/Table.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace venalto;

namespace {

struct Article {
    QString gruppe, name, notes;
};

// Rows of the shared table, in insertion order; record 3 is deleted.
const std::vector<Article> kArticles = {
    {"Zucker", "Würfelzucker", "weiß\r\nin Würfeln"},
    {"Äpfel", "Boskop", ""},
    {"Obst", "Gelöscht", "weg"},
    {"apfel", "Elstar", QString(700, QChar('x')) + "Ende"}, // a memo over two blocks
    {"Apfel", "Cox Orange", "rot"},
    {"Birnen", "Abate Fetel", ""},
};

class Interop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDir templates(test::sourceDir() + "/templates");
        for (const char *n : {"artikel.dbf", "artikel.dbt", "artikel.MDX"})
            test::writeBytes(QDir(dir.path()).filePath(n), test::readBytes(templates.filePath(n)));
        DbfArticleTable t;
        t.setFolder(dir.path());
        t.open();
        for (const Article &a : kArticles) {
            t.append();
            t.setFieldText(field::GRUPPE, a.gruppe);
            t.setFieldText(field::NAME, a.name);
            t.setFieldText(field::NOTES, a.notes);
            t.setFieldText(field::Z1, "  Farbe");
            t.post();
        }
        t.goToRecordNumber(3);
        t.remove();
        t.close();
    }

    QString path(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }

    // Names in the order of a tag, as our engine walks it.
    QStringList ourOrder(const QString &tag, const QString &f)
    {
        DbfArticleTable t;
        t.setFolder(dir.path());
        t.open();
        t.setIndex(tag);
        QStringList out;
        for (t.first(); !t.atEnd(); t.next())
            out << t.fieldText(f);
        return out;
    }

    QTemporaryDir dir;
};

TEST_F(Interop, DbfreadReadsEveryFieldMemoAndDeletion)
{
    const QString script = QStringLiteral(
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp850')\n"
        "for r in t.records:\n"
        "    print('L', r['GRUPPE'].encode('utf-8').hex(), r['NAME'].encode('utf-8').hex(),\n"
        "          (r['NOTES'] or '').encode('utf-8').hex(), r['Z1'].encode('utf-8').hex())\n"
        "for r in t.deleted:\n"
        "    print('D', r['NAME'].encode('utf-8').hex())\n");
    QByteArray out;
    if (test::run(test::debianPython(), {"-c", script, path("artikel.dbf")}, &out) != 0)
        GTEST_SKIP() << "dbfread not usable: " << out.toStdString();
    QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 6);
    auto text = [](const QByteArray &hex) { return QString::fromUtf8(QByteArray::fromHex(hex)); };
    int live = 0;
    for (size_t i = 0; i < kArticles.size(); ++i) {
        if (i == 2)
            continue;
        const QList<QByteArray> cols = lines[live++].split(' ');
        ASSERT_EQ(cols.size(), 5);
        EXPECT_EQ(text(cols[1]), kArticles[i].gruppe);
        EXPECT_EQ(text(cols[2]), kArticles[i].name);
        // dbfread reads a dBase IV memo 8 bytes too long: our padding.
        QString notes = text(cols[3]);
        while (notes.endsWith(QChar(0)))
            notes.chop(1);
        EXPECT_EQ(notes, kArticles[i].notes);
        EXPECT_EQ(text(cols[4]), "  Farbe"); // dbfread trims only the right
    }
    EXPECT_EQ(lines[5], "D " + QByteArray("Gelöscht").toHex());
}

TEST_F(Interop, IndexDumpListsBothTagsInOurOrder)
{
    const QString tool = QStandardPaths::findExecutable("index_dump");
    if (tool.isEmpty())
        GTEST_SKIP() << "index_dump (libdbd-xbase-perl) missing";
    struct Case {
        const char *tag;
        QStringList keys; // index entries, the deleted record's included
    };
    const std::vector<Case> cases = {
        {"GRUPPE", {"apfel", "Apfel", "Äpfel", "Birnen", "Obst", "Zucker"}},
        {"NAME", {"Abate Fetel", "Boskop", "Cox Orange", "Elstar", "Gelöscht", "Würfelzucker"}},
    };
    for (const Case &c : cases) {
        QByteArray out;
        ASSERT_EQ(test::run(tool, {"-tag", c.tag, path("artikel.MDX")}, &out), 0) << out.toStdString();
        QStringList keys;
        for (const QByteArray &line : out.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            // the key (OEM, blank-padded) then the record number
            keys << codec::fromCp850(line.left(line.lastIndexOf(' ')).trimmed());
        }
        EXPECT_EQ(keys, c.keys) << c.tag;
    }
    EXPECT_EQ(ourOrder("GRUPPE", field::GRUPPE), QStringList({"apfel", "Apfel", "Äpfel", "Birnen", "Zucker"}));
}

class TdbfTool {
public:
    TdbfTool()
    {
        const QString fpc = QStandardPaths::findExecutable("fpc");
        if (fpc.isEmpty() || !m_dir.isValid())
            return;
        const QString src = test::sourceDir() + "/tests/platform/dbase/tdbf_tool.pas";
        QByteArray out;
        if (test::run(fpc, {"-O1", "-FE" + m_dir.path(), "-FU" + m_dir.path(), src}, &out) == 0)
            m_exe = QDir(m_dir.path()).filePath("tdbf_tool");
        else
            m_error = out;
    }
    bool usable() const { return !m_exe.isEmpty() && QFile::exists(m_exe); }
    QByteArray error() const { return m_error; }
    int run(const QStringList &args, QByteArray *out) const { return test::run(m_exe, args, out); }

private:
    QTemporaryDir m_dir;
    QString m_exe;
    QByteArray m_error;
};

const TdbfTool &tdbf()
{
    static const TdbfTool t;
    return t;
}

// TDbf hands out the OEM bytes as they are (no conversion on Linux).
QStringList tdbfColumn(const QByteArray &out, int column)
{
    QStringList values;
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            values << codec::fromCp850(line.split('\t').value(column));
    return values;
}

TEST_F(Interop, TdbfWalksAndSeeksOurTagsAndAppendsInOurOrder)
{
    if (!tdbf().usable())
        GTEST_SKIP() << "Free Pascal with TDbf not usable: " << tdbf().error().toStdString();
    // TDbf wants the index name in lower case: a second name for the same file.
    ASSERT_EQ(::link(QFile::encodeName(path("artikel.MDX")).constData(),
                     QFile::encodeName(path("artikel.mdx")).constData()),
              0);
    QByteArray out;
    ASSERT_EQ(tdbf().run({"walk", dir.path(), "artikel.dbf", "-"}, &out), 0) << out.toStdString();
    // Natural order, fields in table order: GRUPPE NAME ... NOTES is 6th.
    EXPECT_EQ(tdbfColumn(out, 2), QStringList({"Würfelzucker", "Boskop", "Elstar", "Cox Orange", "Abate Fetel"}));
    EXPECT_EQ(tdbfColumn(out, 6).first(), "weiß\\nin Würfeln");

    ASSERT_EQ(tdbf().run({"walk", dir.path(), "artikel.dbf", "GRUPPE"}, &out), 0) << out.toStdString();
    EXPECT_EQ(tdbfColumn(out, 1), QStringList({"apfel", "Apfel", "Äpfel", "Birnen", "Zucker"}));
    ASSERT_EQ(tdbf().run({"walk", dir.path(), "artikel.dbf", "NAME"}, &out), 0) << out.toStdString();
    EXPECT_EQ(tdbfColumn(out, 2), QStringList({"Abate Fetel", "Boskop", "Cox Orange", "Elstar", "Würfelzucker"}));

    // It appends with its own index code and its own DB850DE0 table; we
    // then find its keys in order and need no rebuild: both agree on the
    // collation. (The driver weighs letter by letter: "apfel" < "Ananas"
    // < "Apfel", since a comes before A.)
    ASSERT_EQ(tdbf().run({"append", dir.path(), "artikel.dbf", "Ananas", "Aachen", "neu"}, &out), 0)
        << out.toStdString();
    ASSERT_EQ(tdbf().run({"append", dir.path(), "artikel.dbf", "Zwetschgen", "Zwiebel", ""}, &out), 0)
        << out.toStdString();
    dbase::Table t;
    t.open(dir.path(), "artikel");
    EXPECT_FALSE(t.indexWasRebuilt());
    t.close();
    EXPECT_EQ(ourOrder("GRUPPE", field::GRUPPE).join('|').toStdString(),
              QStringList({"apfel", "Ananas", "Apfel", "Äpfel", "Birnen", "Zucker", "Zwetschgen"}).join('|').toStdString());
    EXPECT_EQ(ourOrder("NAME", field::NAME),
              QStringList({"Aachen", "Abate Fetel", "Boskop", "Cox Orange", "Elstar", "Würfelzucker", "Zwiebel"}));
}

} // namespace

namespace {

// Enough articles for a tree of several levels, built post by post.
TEST(InteropLarge, DeepTreesReadTheSameByEveryone)
{
    QTemporaryDir dir;
    const QDir templates(test::sourceDir() + "/templates");
    for (const char *n : {"artikel.dbf", "artikel.dbt", "artikel.MDX"})
        test::writeBytes(QDir(dir.path()).filePath(n), test::readBytes(templates.filePath(n)));
    QStringList names;
    {
        DbfArticleTable t;
        t.setFolder(dir.path());
        t.open();
        for (int i = 0; i < 400; ++i) {
            t.append();
            const QString n = QStringLiteral("%1 %2").arg(QString("äAbBzZ"[i % 6]) + QString::number((i * 7919) % 1000), QString::number(i));
            t.setFieldText(field::NAME, n);
            t.setFieldText(field::GRUPPE, QStringLiteral("G%1").arg(i % 17));
            t.post();
        }
        t.setIndex("NAME");
        for (t.first(); !t.atEnd(); t.next())
            names << t.fieldText(field::NAME);
    }
    ASSERT_EQ(names.size(), 400);

    const QString indexDump = QStandardPaths::findExecutable("index_dump");
    if (!indexDump.isEmpty()) {
        QByteArray out;
        ASSERT_EQ(test::run(indexDump, {"-tag", "NAME", QDir(dir.path()).filePath("artikel.MDX")}, &out), 0);
        QStringList keys;
        for (const QByteArray &line : out.split('\n'))
            if (!line.trimmed().isEmpty())
                keys << codec::fromCp850(line.left(line.lastIndexOf(' ')).trimmed());
        EXPECT_EQ(keys, names);
    }
    if (tdbf().usable()) {
        ASSERT_EQ(::link(QFile::encodeName(QDir(dir.path()).filePath("artikel.MDX")).constData(),
                         QFile::encodeName(QDir(dir.path()).filePath("artikel.mdx")).constData()),
                  0);
        QByteArray out;
        ASSERT_EQ(tdbf().run({"walk", dir.path(), "artikel.dbf", "NAME"}, &out), 0) << out.toStdString();
        EXPECT_EQ(tdbfColumn(out, 2), names);
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(tdbf().run({"append", dir.path(), "artikel.dbf", "T", QStringLiteral("b%1 tdbf").arg(i), ""}, &out), 0)
                << out.toStdString();
        dbase::Table t;
        t.open(dir.path(), "artikel");
        EXPECT_FALSE(t.indexWasRebuilt());
        EXPECT_TRUE(t.verifyIndex());
        EXPECT_EQ(t.physicalCount(), 430u);
    }
}

} // namespace

