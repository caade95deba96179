/*
 * Writes a table of texts to a spreadsheet file. writeSheet picks the format from the ending of
 * the path, has one of three writers fill a file with .part added to its name, and renames that
 * file to the target once it is complete. CSV bytes and the OpenDocument XML are built whole in
 * memory, the latter then packed with libzip, while libxlsxwriter takes its cells one at a time.
 * Failures surface as Error.
 */
#include "platform/sheet/SheetWriter.h"

#include "platform/Codec.h"
#include "platform/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <xlsxwriter.h>
#include <zip.h>

namespace venalto::sheet {

namespace {

QString writeFailedMessage(const QString &path, const QString &why)
{
    return QStringLiteral("Die Datei %1 konnte nicht geschrieben werden (%2).")
        .arg(QDir::toNativeSeparators(path), why);
}

// Windows-1252; UTF-8 with its byte order mark when a text has a character
// Windows-1252 lacks, rather than a question mark in its place.
QByteArray csvBytes(const std::vector<QStringList> &rows)
{
    // One character that does not fit decides for the whole file, so this is settled before the
    // first byte: the byte order mark can only stand at the front.
    bool fits = true;
    for (const QStringList &row : rows)
        for (const QString &v : row)
            fits = fits && codec::fitsCp1252(v);
    QByteArray out = fits ? QByteArray() : QByteArray("\xEF\xBB\xBF");
    for (const QStringList &row : rows) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += ';';
            const QString &v = row[c];
            // Quoted when a separator, quote or line break would be misread, or when outer spaces
            // might be trimmed. Inner quotes are doubled below: a"b;c is written as "a""b;c".
            const bool quote = v.contains(u';') || v.contains(u'"') || v.contains(u'\n') || v.contains(u'\r')
                               || v.startsWith(u' ') || v.endsWith(u' ');
            QString cell = v;
            if (quote)
                cell = u'"' + QString(v).replace(u"\""_qs, u"\"\""_qs) + u'"';
            out += fits ? codec::toCp1252(cell) : cell.toUtf8();
        }
        out += "\r\n";
    }
    return out;
}

// Escapes angle brackets, ampersand and double quote, so the result fits element text as well as
// an attribute in double quotes, such as the table name.
QString xmlText(const QString &text)
{
    QString out = text.toHtmlEscaped();
    return out;
}

// A cell's text as ODS paragraphs; runs of spaces and tabs as their elements.
QString odsParagraphs(const QString &text)
{
    QString out;
    for (const QString &line : text.split(u'\n')) {
        out += u"<text:p>"_qs;
        int spaces = 0;
        // Writes the spaces counted so far. A single space after plain text stays a space; a
        // longer run, or a space right after a tag, becomes one text:s element with its count,
        // since ODF readers collapse runs and drop a leading space. Text cannot end in a bare
        // angle bracket, because xmlText escapes it, so that ending means a tag.
        auto flush = [&] {
            if (spaces == 1 && !out.endsWith(u'>'))
                out += u' ';
            else if (spaces > 0)
                out += QStringLiteral("<text:s text:c=\"%1\"/>").arg(spaces);
            spaces = 0;
        };
        for (const QChar c : line) {
            if (c == u' ') {
                ++spaces;
                continue;
            }
            flush();
            // Carriage returns are dropped: after the split at line feeds, a CR LF leaves one at
            // the end of the line.
            if (c == u'\t')
                out += u"<text:tab/>"_qs;
            else if (c != u'\r')
                out += xmlText(QString(c));
        }
        flush();
        out += u"</text:p>"_qs;
    }
    return out;
}

QByteArray odsContent(const std::vector<QStringList> &rows, const QString &sheetName)
{
    QString x = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">"
        "<office:body><office:spreadsheet>");
    x += QStringLiteral("<table:table table:name=\"%1\">").arg(xmlText(sheetName));
    for (const QStringList &row : rows) {
        x += u"<table:table-row>"_qs;
        // An empty text still gets a cell element, because ODS cells carry no column number and
        // the following ones would move left.
        for (const QString &v : row)
            x += v.isEmpty() ? u"<table:table-cell/>"_qs
                             : u"<table:table-cell office:value-type=\"string\">"_qs + odsParagraphs(v)
                                   + u"</table:table-cell>"_qs;
        x += u"</table:table-row>"_qs;
    }
    x += u"</table:table></office:spreadsheet></office:body></office:document-content>"_qs;
    return x.toUtf8();
}

const char kOdsMime[] = "application/vnd.oasis.opendocument.spreadsheet";
const char kOdsManifest[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                            "manifest:version=\"1.2\">"
                            "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
                            "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
                            "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
                            "</manifest:manifest>";

void writeOds(const QString &path, const std::vector<QStringList> &rows, const QString &sheetName)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw Error(writeFailedMessage(path, QStringLiteral("ZIP-Fehler %1").arg(error)));
    const QByteArray content = odsContent(rows, sheetName);
    struct Entry {
        const char *name;
        QByteArray bytes;
        bool stored;
    };
    // The mime type first and uncompressed, so that it can be recognised
    // by its bytes.
    const Entry entries[] = {{"mimetype", QByteArray(kOdsMime), true},
                             {"META-INF/manifest.xml", QByteArray(kOdsManifest), false},
                             {"content.xml", content, false}};
    for (const Entry &e : entries) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it, so entries has to outlive zip_close.
        zip_source_t *src = zip_source_buffer(zip, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
        const zip_int64_t index = src ? zip_file_add(zip, e.name, src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // The archive owns a source once it is added; only after a failed add must it be freed
            // here.
            if (src)
                zip_source_free(src);
            // Taken before zip_discard, which frees the archive and its error text.
            const QString why = QString::fromLocal8Bit(zip_strerror(zip));
            zip_discard(zip);
            throw Error(writeFailedMessage(path, why));
        }
        if (e.stored)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // zip_close reads the buffers: they live until here.
    if (zip_close(zip) != 0) {
        const QString why = QString::fromLocal8Bit(zip_strerror(zip));
        zip_discard(zip);
        throw Error(writeFailedMessage(path, why));
    }
}

void writeXlsx(const QString &path, const std::vector<QStringList> &rows, const QString &sheetName)
{
    lxw_workbook_options options{};
    // In this mode libxlsxwriter holds only the current row and writes it out when a later one
    // starts, so cells have to arrive row by row, as the loop below gives them.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    if (!book)
        throw Error(writeFailedMessage(path, QStringLiteral("libxlsxwriter")));
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.toUtf8().constData());
    for (size_t r = 0; r < rows.size() && sheet; ++r)
        for (qsizetype c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(), nullptr);
    // workbook_close frees the workbook even when it fails, so book is not to be used after it.
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR)
        throw Error(writeFailedMessage(path, QString::fromUtf8(lxw_strerror(result))));
}

} // namespace

WriteFormat writeFormatOf(const QString &path)
{
    // The part after the last dot counts: liste.csv.txt has the suffix txt and gives None.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx")
        return WriteFormat::Xlsx;
    if (suffix == u"ods")
        return WriteFormat::Ods;
    if (suffix == u"csv")
        return WriteFormat::Csv;
    return WriteFormat::None;
}

void writeSheet(const QString &path, const std::vector<QStringList> &rows, const QString &sheetName)
{
    const WriteFormat format = writeFormatOf(path);
    if (format == WriteFormat::None)
        throw Error(QStringLiteral("Artikel werden als .xlsx, .ods oder .csv exportiert; \"%1\" hat keine dieser "
                                   "Endungen.")
                        .arg(QFileInfo(path).fileName()));
    // Beside the target, then renamed over it: a failed export leaves the
    // old file as it was.
    const QString temp = path + u".part"_qs;
    QFile::remove(temp);
    try {
        if (format == WriteFormat::Csv) {
            QFile f(temp);
            // write may only fill QFile's buffer, so flush is needed to notice a full disk. f is
            // closed when its block ends, before the rename below.
            if (!f.open(QIODevice::WriteOnly) || f.write(csvBytes(rows)) < 0 || !f.flush())
                throw Error(writeFailedMessage(path, f.errorString()));
        } else if (format == WriteFormat::Ods) {
            writeOds(temp, rows, sheetName);
        } else {
            writeXlsx(temp, rows, sheetName);
        }
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // QFile::rename does not replace an existing file, so the old one has to be out of the way
    // first.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(temp);
        throw Error(writeFailedMessage(path, QStringLiteral("die alte Datei lässt sich nicht ersetzen")));
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw Error(writeFailedMessage(path, QStringLiteral("Umbenennen")));
    }
}

} // namespace venalto::sheet
