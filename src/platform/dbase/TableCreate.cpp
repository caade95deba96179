/*
 * Builds the bytes of an empty table's files in memory, one function per file, and then writes
 * each file whole. createTable leads: the table file is written in any case, the memo file only
 * when a field has type M, the index only when there are tags. The same two conditions set the
 * version byte and the index flag in the table header, so the header agrees with the files beside
 * it.
 */
#include "platform/dbase/TableCreate.h"

#include "platform/Error.h"
#include "platform/dbase/BinaryFile.h"
#include "platform/dbase/DbfFile.h"
#include "platform/dbase/MdxFile.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace venalto::dbase {
namespace {

// The version byte (DbfFile.h): dBase IV with a memo file, or plain.
constexpr char kVersionWithMemo = char(0x8B), kVersionPlain = 0x03;

// The memo file's header block, as dBase IV writes it: the next free
// block, the table's name and the block size.
struct MemoHeader {
    static constexpr int NextFree = 0, Name = 8, NameBytes = 8, BlockSize = 20, BlockBytes = 512;
};

bool hasMemo(const NewTable &t)
{
    return std::any_of(t.fields.begin(), t.fields.end(), [](const FieldSpec &f) { return f.type == 'M'; });
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // The flush is part of the check because QFile buffers writes, so a full disk may show only
    // then.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(path));
}

} // namespace

QByteArray tableFileBytes(const NewTable &t)
{
    using dbf::Field;
    using dbf::Header;
    const int n = int(t.fields.size());
    // One byte follows the field descriptors for the mark that ends their list.
    const int headerLength = Header::Bytes + Field::Bytes * n + 1;
    // Each record starts with a one-byte deletion flag: fields of 20 and 10 bytes make 1 + 20 + 10
    // = 31.
    int recordLength = 1;
    for (const FieldSpec &f : t.fields)
        recordLength += f.length;
    QByteArray out(headerLength, '\0');
    char *h = out.data();
    h[Header::Version] = char(hasMemo(t) ? kVersionWithMemo : kVersionPlain);
    dbaseDate(h + Header::Changed, t.date, YearForm::Since1900);
    put32(h + Header::Records, 0);
    put16(h + Header::HeaderLength, std::uint16_t(headerLength));
    put16(h + Header::RecordLength, std::uint16_t(recordLength));
    h[Header::ProductionIndex] = t.tags.empty() ? 0 : 1;
    h[Header::Language] = char(t.language);
    for (int i = 0; i < n; ++i) {
        const FieldSpec &f = t.fields[size_t(i)];
        char *d = h + Header::Bytes + std::ptrdiff_t(Field::Bytes) * i;
        // At most NameBytes - 1 characters are copied, so a zero from the fill above still ends a
        // long name.
        std::memcpy(d + Field::Name, f.name.constData(),
                    size_t(std::min<qsizetype>(f.name.size(), Field::NameBytes - 1)));
        d[Field::Type] = f.type;
        d[Field::Length] = char(f.length);
        d[Field::Decimals] = 0;
        d[Field::Tagged] = std::find(t.tags.begin(), t.tags.end(), f.name) != t.tags.end() ? 1 : 0;
    }
    h[headerLength - 1] = dbf::kFieldsEnd;
    out.append(dbf::kFileEnd);
    return out;
}

QByteArray memoFileBytes(const NewTable &, const QByteArray &baseName)
{
    QByteArray out(MemoHeader::BlockBytes, '\0');
    char *h = out.data();
    put32(h + MemoHeader::NextFree, 1); // block 0 is this header
    // A longer name is cut to eight bytes, a shorter one keeps zeros behind it: ARTIKELLISTE
    // becomes ARTIKELL.
    std::memcpy(h + MemoHeader::Name, baseName.constData(),
                size_t(std::min<qsizetype>(baseName.size(), MemoHeader::NameBytes)));
    put16(h + MemoHeader::BlockSize, MemoHeader::BlockBytes);
    return out;
}

QByteArray indexFileBytes(const NewTable &t, const QByteArray &baseName)
{
    std::vector<TagSpec> specs;
    for (const QByteArray &name : t.tags) {
        int length = 0;
        int field = -1;
        // Names must match exactly. With duplicate field names the last one counts, since the loop
        // does not stop at a hit.
        for (size_t i = 0; i < t.fields.size(); ++i)
            if (t.fields[i].name == name) {
                length = t.fields[i].length;
                field = int(i);
            }
        if (field < 0)
            throw Error(QStringLiteral("Für den Index \"%1\" fehlt das Feld.").arg(QString::fromLatin1(name)));
        specs.push_back({name, name, length, field});
    }
    return MdxFile::build(baseName, t.language, specs, {}, t.date);
}

void createTable(const QString &folder, const QString &baseName, const NewTable &t)
{
    // The upper-case name goes inside the files; the file names keep the caller's spelling.
    const QByteArray upper = baseName.toUpper().toLatin1();
    const QDir dir(folder);
    writeFile(dir.filePath(baseName + QStringLiteral(".dbf")), tableFileBytes(t));
    if (hasMemo(t))
        writeFile(dir.filePath(baseName + QStringLiteral(".dbt")), memoFileBytes(t, upper));
    if (!t.tags.empty())
        writeFile(dir.filePath(baseName + QStringLiteral(".MDX")), indexFileBytes(t, upper));
}

} // namespace venalto::dbase
