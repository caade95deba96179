/*
 * Tells from a file's bytes what kind of sheet it holds, and passes it to the reader for that
 * kind. detectKind() looks at content alone, from fixed signatures to the loose test for plain
 * text. readFirstSheet() relies on the kind it is given and does not test again. The limit checks
 * that readers share for cell text and cell count also live here, and end in an Error.
 */
#include "platform/sheet/SheetReader.h"

#include "platform/Error.h"
#include "platform/sheet/Readers.h"
#include "platform/sheet/ZipArchive.h"

namespace venalto::sheet {

namespace {

constexpr qsizetype kSniff = qsizetype(64) * 1024;

bool isOle2(const QByteArray &file)
{
    return file.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// A BIFF2 to BIFF4 stream starts with its BOF record (0x0009, 0x0209, 0x0409).
bool isBiffStream(const QByteArray &file)
{
    constexpr char kBof = 0x09;
    return file.size() >= 4 && file[0] == kBof && (file[1] == 0x00 || file[1] == 0x02 || file[1] == 0x04);
}

// The namespace alone would also fit a flat text document, so the spreadsheet type must appear
// too, both within the sniffed head.
bool isFlatOds(const QByteArray &file)
{
    const QByteArray head = file.left(kSniff);
    qsizetype at = 0;
    if (head.startsWith("\xEF\xBB\xBF"))
        at = 3;
    while (at < head.size() && QChar::isSpace(uchar(head[at])))
        ++at;
    return head.mid(at).startsWith("<") && head.contains("urn:oasis:names:tc:opendocument:xmlns:office:1.0")
           && head.contains("application/vnd.oasis.opendocument.spreadsheet");
}

// Text: no control characters but tab and line ends in the first 64 KiB,
// and no markup (an HTML or XML file is no table, whatever its name says).
bool isText(const QByteArray &file)
{
    const QByteArray head = file.left(kSniff);
    const QByteArray start = (head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head).trimmed();
    if (start.isEmpty() || start.startsWith('<') || start.startsWith("{\\rtf"))
        return false;
    // Bytes above 0x7F pass, so UTF-8 and 8-bit code pages count as text; the zero bytes of UTF-16
    // text in Latin letters do not.
    for (const char c : head) {
        const auto u = uchar(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        if (u == 0x7F)
            return false;
    }
    return true;
}

Kind zipKind(const QByteArray &file)
{
    try {
        ZipArchive zip(file);
        if (zip.contains(u"content.xml"_qs))
            return Kind::Ods;
        if (zip.contains(u"[Content_Types].xml"_qs) || zip.contains(u"xl/workbook.xml"_qs))
            return Kind::Xlsx;
        return Kind::Other;
    } catch (const Error &) {
        // A damaged archive: the workbook reader says so in its words.
        return Kind::Xlsx;
    }
}

} // namespace

// The text test comes last as it is the loosest; what fails it as well is Other.
Kind detectKind(const QByteArray &file)
{
    if (isOle2(file) || isBiffStream(file))
        return Kind::Xls;
    if (ZipArchive::hasSignature(file))
        return zipKind(file);
    if (isFlatOds(file))
        return Kind::FlatOds;
    if (isText(file))
        return Kind::Text;
    return Kind::Other;
}

void appendCellText(QString &to, QStringView text)
{
    // Checked before appending, so the text is unchanged when this throws.
    if (to.size() + text.size() > kMaxCellChars)
        throw Error(tooMuchTextMessage());
    to += text;
}

void CellBudget::throwTooMany()
{
    throw Error(tooManyCellsMessage());
}

// Xls and Other have no reader here and fall through to the error. Each archive lives until its
// reader returns.
void readFirstSheet(const QByteArray &file, Kind kind, const RowSink &sink)
{
    switch (kind) {
    case Kind::Xlsx: {
        const ZipArchive zip(file);
        readXlsx(zip, sink);
        return;
    }
    case Kind::Ods: {
        const ZipArchive zip(file);
        readOds(zip, sink);
        return;
    }
    case Kind::FlatOds: readFlatOds(file, sink); return;
    case Kind::Text: readText(file, sink); return;
    case Kind::Other:
    case Kind::Xls: break;
    }
    throw Error(u"File is not a Excel file"_qs);
}

} // namespace venalto::sheet
