/*
 * Builds a small article table for the dBase tests, fills it and reads it back. Records are passed
 * around as raw bytes of fixed layout, so the helpers pad values on the way in and strip the
 * padding on the way out.
 */
#include "DbaseTestSupport.h"

namespace venalto::test {

dbase::NewTable smallArticleTable()
{
    dbase::NewTable t;
    t.fields = {{"GRUPPE", 'C', 60}, {"NAME", 'C', 100}, {"NOTES", 'M', 10}, {"NUMMER", 'C', 10}};
    t.tags = {"GRUPPE", "NAME"};
    t.language = dbase::langdriver::German850;
    return t;
}

void createSmallTable(const QString &dir)
{
    dbase::createTable(dir, QStringLiteral("artikel"), smallArticleTable());
}

// Cuts or pads the value to exactly the field's length; any other length would shift the fields
// behind it. name must be a field of the table.
static void setField(dbase::Table &t, QByteArray &rec, const char *name, const QByteArray &value)
{
    const dbase::FieldDef &f = t.fields()[size_t(t.fieldIndex(QLatin1String(name)))];
    rec.replace(f.offset, f.length, value.left(f.length).leftJustified(f.length, ' '));
}

std::uint32_t appendArticle(dbase::Table &t, const QByteArray &gruppe, const QByteArray &name,
                            const QByteArray &notes)
{
    QByteArray rec = t.blankRecord();
    setField(t, rec, "GRUPPE", gruppe);
    setField(t, rec, "NAME", name);
    std::map<int, QByteArray> memos;
    // Without notes the record gets no memo entry.
    if (!notes.isEmpty())
        memos[t.fieldIndex(QStringLiteral("NOTES"))] = notes;
    return t.appendRecord(rec, memos);
}

QByteArray fieldOf(dbase::Table &t, std::uint32_t recno, const char *field)
{
    QByteArray v = t.fieldBytes(t.record(recno), t.fieldIndex(QLatin1String(field)));
    while (v.endsWith(' '))
        v.chop(1);
    return v;
}

// Returns the record numbers in the sequence the given order yields them; empty for an empty
// table.
std::vector<std::uint32_t> walkOrder(dbase::Table &t, int order)
{
    std::vector<std::uint32_t> out;
    dbase::Table::Cursor c;
    c.order = order;
    for (bool ok = t.first(c); ok; ok = t.next(c))
        out.push_back(c.recno);
    return out;
}

} // namespace venalto::test
