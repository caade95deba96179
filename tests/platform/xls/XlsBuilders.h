#pragma once
// Hand-made Excel bytes for the reader's tests: BIFF records, and OLE2
// compound files around a stream. Kept small and explicit, so a test shows
// exactly which record or sector it breaks.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace venalto::test::xls {

QByteArray le16(uint32_t v);
QByteArray le32(uint32_t v);
QByteArray f64(double v);

class Biff {
public:
    Biff &rec(uint16_t type, const QByteArray &body);
    // BOF with the record number of the version (0x0209, 0x0409, 0x0809).
    Biff &bof(uint16_t record, uint16_t sheetType, uint16_t version = 0);
    Biff &eof() { return rec(0x000A, {}); }
    Biff &codepage(uint16_t cp) { return rec(0x0042, le16(cp)); }
    // BIFF3 to BIFF7 DIMENSIONS (16-bit rows).
    Biff &dims(int firstRow, int lastRowPlus1, int firstCol, int lastColPlus1);
    Biff &dims8(int firstRow, int lastRowPlus1, int firstCol, int lastColPlus1);
    // A byte-string LABEL (BIFF3 to BIFF5): the bytes as given.
    Biff &label(int row, int col, const QByteArray &bytes);
    // A BIFF8 LABEL, 8-bit when every character fits, else UTF-16.
    Biff &label8(int row, int col, const QString &text);
    Biff &number(int row, int col, double v);
    Biff &rk(int row, int col, uint32_t rk);
    Biff &boolerr(int row, int col, uint8_t value, bool isError);
    Biff &blank(int row, int col);
    Biff &mulblank(int row, int firstCol, int lastCol);
    // FORMULA (record 0x0006, 0x0206 or 0x0406) with an 8-byte result and
    // the tokens of =1+1, whatever the result says.
    Biff &formula(uint16_t record, int row, int col, const QByteArray &result);
    Biff &string(const QByteArray &bytes); // BIFF3 to BIFF5 STRING

    static QByteArray numberResult(double v) { return f64(v); }
    static QByteArray markedResult(uint8_t kind, uint8_t value);

    QByteArray bytes() const { return m_out; }
    qsizetype size() const { return m_out.size(); }

private:
    QByteArray m_out;
};

// Points the BOUNDSHEET records of a BIFF5/BIFF8 stream at the sheets'
// BOF records that follow the globals, in order.
QByteArray withSheetOffsets(QByteArray stream);

// BIFF8 string as in the SST: count, flags, characters.
QByteArray xlString(const QString &text, bool wide);

struct OleStream {
    QString name;
    QByteArray data;
};

struct Ole2File {
    QByteArray bytes;
    uint32_t dirSector = 0;          // first directory sector
    QList<uint32_t> streamStart;     // first (mini) sector of each stream
    QList<uint32_t> dirEntry;        // directory entry index of each stream
    QList<bool> inMiniStream;
    // Byte offset of FAT entry n (all FAT sectors lie at the start).
    static qsizetype fatEntry(uint32_t n) { return 512 + 4 * qsizetype(n); }
    qsizetype dirEntryOffset(uint32_t entry) const { return 512 * qsizetype(dirSector + 1) + 128 * qsizetype(entry); }
};

// Version 3 (512-byte sectors). Streams below 4096 bytes go to the mini
// stream. paddingEntries unused directory entries come before the streams.
Ole2File buildOle2(const QList<OleStream> &streams, int paddingEntries = 0);

} // namespace venalto::test::xls
