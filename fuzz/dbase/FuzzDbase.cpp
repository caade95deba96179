// Opens and walks a table made of arbitrary bytes: the input holds the
// lengths of the table and memo files (4 bytes each, little-endian), then
// the table file, the memo file and the rest as the production index.
// Every failure must be a venalto::Error; no crash, no hang.
#include "platform/Error.h"
#include "platform/dbase/Table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>

using namespace venalto;

namespace {

void writeFile(const QString &path, const char *data, size_t size)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data, qint64(size));
}

void walk(dbase::Table &t, int order)
{
    dbase::Table::Cursor c;
    c.order = order;
    int steps = 0;
    for (bool ok = t.first(c); ok && steps < 5000; ok = t.next(c), ++steps) {
        const QByteArray &rec = t.record(c.recno);
        for (int f = 0; f < int(t.fields().size()); ++f)
            t.fieldBytes(QByteArray(rec), f);
    }
    steps = 0;
    for (bool ok = t.last(c); ok && steps < 5000; ok = t.prior(c), ++steps) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (size < 8)
        return 0;
    std::uint32_t dbfLen = 0, dbtLen = 0;
    std::memcpy(&dbfLen, data, 4);
    std::memcpy(&dbtLen, data + 4, 4);
    data += 8;
    size -= 8;
    dbfLen = std::min<std::uint32_t>(dbfLen, std::uint32_t(size));
    dbtLen = std::min<std::uint32_t>(dbtLen, std::uint32_t(size - dbfLen));
    const QDir d(dir.path());
    writeFile(d.filePath("t.dbf"), reinterpret_cast<const char *>(data), dbfLen);
    writeFile(d.filePath("t.dbt"), reinterpret_cast<const char *>(data) + dbfLen, dbtLen);
    writeFile(d.filePath("t.MDX"), reinterpret_cast<const char *>(data) + dbfLen + dbtLen, size - dbfLen - dbtLen);
    try {
        dbase::Table t;
        dbase::Table::OpenOptions o;
        o.requireMemo = true;
        o.requireIndex = true;
        t.open(dir.path(), "t", o);
        t.liveCount();
        walk(t, -1);
        for (int tag = 0; tag < t.tagCount(); ++tag) {
            walk(t, tag);
            dbase::Table::Cursor c;
            t.seekPrefix(tag, "A", true, c);
        }
        if (t.tagCount() > 0 && t.physicalCount() < 2000) {
            QByteArray rec = t.blankRecord();
            t.appendRecord(rec, {});
            walk(t, 0);
        }
    } catch (const Error &) {
    }
    return 0;
}
