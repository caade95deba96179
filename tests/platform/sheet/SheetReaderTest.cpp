// The readers of workbooks of today against small hand-made files: each
// case holds only what shows the fault, compared with the rows a person
// sees in a German spreadsheet program.
#include "ZipBuilder.h"
#include "platform/Error.h"
#include "platform/sheet/SheetReader.h"
#include "platform/sheet/ZipArchive.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace venalto::test::sheet {
namespace {

using venalto::sheet::Cell;
using venalto::sheet::Kind;

// "2: Tisch|#123|129,99" per row (1-based), empty cells between as "".
QStringList rowsOf(const QByteArray &file)
{
    // Detection and reading run together here, so a file taken for the wrong kind also shows up as
    // wrong rows or an error.
    QStringList out;
    const Kind kind = venalto::sheet::detectKind(file);
    venalto::sheet::readFirstSheet(file, kind, [&](int row, const std::vector<Cell> &cells) {
        QStringList texts;
        for (const Cell &c : cells) {
            // Columns count from 0, so a cell in column B (1) first gets one empty text and comes
            // out as "|text". This relies on the cells arriving in ascending column order; an
            // earlier column arriving late would be appended in the wrong place.
            while (texts.size() < c.col)
                texts << QString();
            texts << c.text;
        }
        out << QString::number(row + 1) + u": "_qs + texts.join(u'|');
        return true;
    });
    return out;
}

// An empty result means the file was read without an Error. The callers compare with the start of
// a message, so a file that is wrongly accepted fails there.
QString errorOf(const QByteArray &file)
{
    try {
        rowsOf(file);
    } catch (const Error &e) {
        return e.message();
    }
    return {};
}

// Transitional and Strict workbooks use different namespaces for the same elements and
// relationships, so a reader that knows one pair finds nothing in a file written with the other.
const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kStrictMain[] = "http://purl.oclc.org/ooxml/spreadsheetml/main";
const char kStrictRel[] = "http://purl.oclc.org/ooxml/officeDocument/relationships";

// The parts of a workbook that a case wants to vary. The defaults let a case name just those, but
// designated initializers have to follow the order of declaration.
struct Xlsx {
    QByteArray sheet = {};             // the <sheetData> content
    QByteArray sharedStrings = {};     // the <si> elements, or nothing
    QByteArray numFmts = {}, cellXfs = {};  // styles, or nothing
    QByteArray workbookPr = {};        // e.g. date1904="1"
    bool strict = false;
    QByteArray prefix = {};            // "x:" for prefixed elements
    QByteArray sheetExtra = {};        // before <sheetData>, e.g. <dimension>
};

// Packs a whole workbook around the given sheet content. It adds the prefix to the elements it
// writes itself; the fragments in x are inserted as they are, so with a prefix the caller has to
// pass them already prefixed.
QByteArray xlsxOf(const Xlsx &x)
{
    const QByteArray main = x.strict ? kStrictMain : kMain;
    const QByteArray rel = x.strict ? kStrictRel : kRel;
    const QByteArray p = x.prefix;
    // chopped(1) takes the colon off: "x:" declares xmlns:x, while an empty prefix declares the
    // default namespace.
    const QByteArray ns = p.isEmpty() ? "xmlns=\"" + main + "\"" : "xmlns:" + p.chopped(1) + "=\"" + main + "\"";
    auto doc = [&](const QByteArray &root, const QByteArray &body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + p + root + " " + ns + " xmlns:r=\"" + rel + "\">"
               + body + "</" + p + root + ">";
    };
    const QByteArray relNs = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray rootRels = "<Relationships xmlns=\"" + relNs + "\"><Relationship Id=\"rId1\" Type=\"" + rel
                                + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    // A chart sheet comes first in the file's parts but not in workbook
    // order; the worksheet named second in the workbook is not the first.
    const QByteArray bookRels =
        "<Relationships xmlns=\"" + relNs + "\"><Relationship Id=\"rId1\" Type=\"" + rel
        + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel
        + "/worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel
        + "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId4\" Type=\"" + rel
        + "/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId5\" Type=\"" + rel
        + "/chartsheet\" Target=\"chartsheets/sheet1.xml\"/></Relationships>";
    // The first worksheet has to be found through r:id: "Diagramm" leads to a chart sheet and is
    // passed over, then "Artikel" has rId2, which the relationships map to sheet2.xml. Going by
    // file name or by the lowest sheetId would end at "Alt".
    const QByteArray book = doc("workbook", "<" + p + "workbookPr " + x.workbookPr + "/><" + p + "sheets><" + p
                                                + "sheet name=\"Diagramm\" sheetId=\"3\" r:id=\"rId5\"/><" + p
                                                + "sheet name=\"Artikel\" sheetId=\"2\" r:id=\"rId2\"/><" + p
                                                + "sheet name=\"Alt\" sheetId=\"1\" r:id=\"rId1\"/></" + p + "sheets>");
    // The decoy: a reader that opens sheet1.xml returns "falsch" and fails the comparison.
    const QByteArray other = doc("worksheet", "<" + p + "sheetData><" + p + "row r=\"1\"><" + p
                                                  + "c r=\"A1\" t=\"inlineStr\"><" + p + "is><" + p + "t>falsch</"
                                                  + p + "t></" + p + "is></" + p + "c></" + p + "row></" + p
                                                  + "sheetData>");
    std::vector<ZipEntry> entries = {
        {u"[Content_Types].xml"_qs, "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {u"_rels/.rels"_qs, rootRels},
        {u"xl/workbook.xml"_qs, book},
        {u"xl/_rels/workbook.xml.rels"_qs, bookRels},
        {u"xl/worksheets/sheet1.xml"_qs, other},
        {u"xl/chartsheets/sheet1.xml"_qs, "<chartsheet/>"},
        {u"xl/worksheets/sheet2.xml"_qs,
         doc("worksheet", x.sheetExtra + "<" + p + "sheetData>" + x.sheet + "</" + p + "sheetData>")},
    };
    // The relationships name the shared strings and styles even where a case leaves these parts
    // out, so the reader has to manage without them.
    if (!x.sharedStrings.isEmpty())
        entries.push_back({u"xl/sharedStrings.xml"_qs, doc("sst", x.sharedStrings)});
    // The styles part depends on cellXfs alone; numFmts given without it are dropped.
    if (!x.cellXfs.isEmpty())
        entries.push_back({u"xl/styles.xml"_qs, doc("styleSheet", "<" + p + "numFmts>" + x.numFmts + "</" + p
                                                                     + "numFmts><" + p + "cellXfs>" + x.cellXfs
                                                                     + "</" + p + "cellXfs>")});
    return zipOf(entries);
}

// Works in two steps: "</c>" first becomes "<x:/c>" and then "</x:c>". It takes each "<" as the
// start of a tag, so the text may hold no declarations or comments.
QByteArray prefixed(const char *text, const QByteArray &p)
{
    QByteArray s(text);
    s.replace("<", "<" + p).replace("<" + p + "/", "</" + p);
    return s;
}

// With t="s" the value is an index into the shared strings, and s is an index into the cell
// formats. Row 3 is left out, so the expected numbering jumps from 2 to 4. Formula cells carry
// their last result in <v>, and that is what counts: B4 gives 2, not "1+1".
const char kCellsOfEveryKind[] =
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"inlineStr\"><is><r><t>Ti</t></r><r><t>sch</t></r>"
    "</is></c><c r=\"C2\"><v>129.99</v></c><c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" t=\"e\"><v>#DIV/0!</v></c>"
    "</row>"
    "<row r=\"4\"><c r=\"A4\" t=\"str\"><f>A2&amp;\"!\"</f><v>Möbel!</v></c><c r=\"B4\"><f>1+1</f><v>2</v></c>"
    "<c r=\"C4\" s=\"1\"><v>46380</v></c><c r=\"D4\" s=\"2\"><v>46380.5</v></c><c r=\"E4\" s=\"3\"><v>0.75</v></c>"
    "<c r=\"F4\" s=\"4\"><v>0.1</v></c><c r=\"G4\" s=\"5\"><v>1500</v></c></row>";
// Index 1 joins its two runs to "Name" and drops the phonetic reading. In index 2, _x000D_ stands
// for a carriage return, and _x005F_ for an underscore, so that the following "x0041_" stays text;
// decoding the result a second time would turn it into "A".
const char kStringsOfEveryKind[] =
    "<si><t>Gruppe</t></si><si><r><t>Na</t></r><r><rPr><b/></rPr><t>me</t></r><rPh><t>ナ</t></rPh></si>"
    "<si><t>Möbel_x000D_\nneu_x005F_x0041_</t></si>";
// Formats that tempt a simple search for date letters: the quoted "d" in 165 is literal text and
// the E in 166 belongs to the exponent, so both describe plain numbers.
const char kNumFmts[] = "<numFmt numFmtId=\"164\" formatCode=\"DD/MM/YYYY\\ HH:MM\"/>"
                        "<numFmt numFmtId=\"165\" formatCode=\"0.0&quot;d&quot;\"/>"
                        "<numFmt numFmtId=\"166\" formatCode=\"0.00E+00\"/>";
// The position counts, not the id: s="1" means format 14 (a date), s="2" means 164 and s="3" means
// 20 (a time).
const char kCellXfs[] = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/>"
                        "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>";

// Serial day 46380 is 24.12.2026, the fraction .5 adds 12:00, and 0.75 alone is 18:00. A format
// decides whether a number is a date or time but does not shape plain numbers: 0.1 under 0.0"d"
// stays 0,1 and 1500 under 0.00E+00 stays 1500.
const QStringList kEveryKindRows = {
    u"1: Gruppe|Name"_qs,
    u"2: Möbel\r\nneu_x0041_|Tisch|129,99|WAHR|#DIV/0!"_qs,
    u"4: Möbel!|2|24.12.2026|24.12.2026 12:00|18:00|0,1|1500"_qs,
};

TEST(XlsxReader, CellsAsAPersonSeesThemWhateverTheWritersNamespacesAndPrefixes)
{
    struct Case {
        const char *label;
        Xlsx book;
        QStringList rows;
    };
    const QByteArray x = "x:";
    const Xlsx every{.sheet = kCellsOfEveryKind, .sharedStrings = kStringsOfEveryKind, .numFmts = kNumFmts,
                     .cellXfs = kCellXfs};
    Xlsx strict = every;
    strict.strict = true;
    const Xlsx withPrefix{.sheet = prefixed(kCellsOfEveryKind, x),
                          .sharedStrings = prefixed(kStringsOfEveryKind, x),
                          .numFmts = prefixed(kNumFmts, x),
                          .cellXfs = prefixed(kCellXfs, x),
                          .prefix = x};
    // The 1904 calendar starts 1462 days later, so 44918 + 1462 = 46380 is the same Christmas Eve.
    // Without references, counting goes on from the previous element: the empty <row/> is row 2
    // and the next one row 3. XFD is column 16384, hence 16383 separators before the 7. An empty
    // cell at the end of a row, such as B2 in the merged case, leaves no trailing separator.
    const Case cases[] = {
        {"transitional", every, kEveryKindRows},
        {"strict", strict, kEveryKindRows},
        {"x: prefixes", withPrefix, kEveryKindRows},
        {"1904 dates",
         {.sheet = "<row r=\"3\"><c r=\"B3\" s=\"1\"><v>44918</v></c></row>",
          .cellXfs = kCellXfs,
          .workbookPr = "date1904=\"1\""},
         {u"3: |24.12.2026"_qs}},
        // Dates written as ISO text (t="d"), as Strict writers may.
        {"ISO dates",
         {.sheet = "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2026-12-24T00:00:00</v></c><c r=\"B1\" t=\"d\">"
                   "<v>2026-12-24T14:30:00</v></c><c r=\"C1\" t=\"d\"><v>2026-12-24</v></c></row>"},
         {u"1: 24.12.2026|24.12.2026 14:30|24.12.2026"_qs}},
        // Cells and rows without r, a dimension that is wrong, an empty
        // string cell and cells far out.
        {"no references",
         {.sheet = "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>1</v></c></row><row/>"
                   "<row><c t=\"inlineStr\"><is><t></t></is></c><c t=\"inlineStr\"><is><t>b</t></is></c></row>"
                   "<row r=\"9\"><c r=\"XFD9\"><v>7</v></c></row>",
          .sheetExtra = "<dimension ref=\"A1:B1\"/>"},
         {u"1: a|1"_qs, u"3: |b"_qs, u"9: "_qs + QString(16383, u'|') + u"7"_qs}},
        // Cells out of order or twice: column order, the last one counts.
        {"cells out of order",
         {.sheet = "<row r=\"1\"><c r=\"C1\"><v>3</v></c><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>4</v></c>"
                   "</row>"},
         {u"1: 1||4"_qs}},
        // Merged cells as the file holds them: the value in the first.
        {"merged",
         {.sheet = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Kopf</t></is></c><c r=\"B2\"/></row>",
          .sheetExtra = "<mergeCells count=\"1\"><mergeCell ref=\"A2:B3\"/></mergeCells>"},
         {u"2: Kopf"_qs}},
    };
    for (const Case &c : cases) {
        const QByteArray file = xlsxOf(c.book);
        EXPECT_EQ(venalto::sheet::detectKind(file), Kind::Xlsx) << c.label;
        // The output is cut to 500 characters because the row with the cell in XFD alone has more
        // than 16000.
        EXPECT_EQ(rowsOf(file), c.rows) << c.label << ":\n" << rowsOf(file).join(u'\n').left(500).toStdString();
    }
}

// The second table holds a decoy, so reading beyond the first one adds a "falsch" row.
QByteArray odsContent(const QByteArray &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
           "<table:table table:name=\"Artikel\">"
           + rows
           + "</table:table><table:table table:name=\"Zwei\"><table:table-row><table:table-cell "
             "office:value-type=\"string\"><text:p>falsch</text:p></table:table-cell></table:table-row>"
             "</table:table></office:spreadsheet></office:body></office:document-content>";
}

QByteArray odsOf(const QByteArray &rows)
{
    return zipOf({{u"mimetype"_qs, "application/vnd.oasis.opendocument.spreadsheet"},
                  {u"content.xml"_qs, odsContent(rows)}},
                 true);
}

// Turns the packaged content into the single-file form. The trailing space in the first pattern
// limits it to the opening tag; the closing tag needs its own replacement, or the XML would no
// longer be well-formed.
QByteArray flatOdsOf(const QByteArray &rows)
{
    QByteArray doc = odsContent(rows);
    doc.replace("office:document-content ", "office:document office:mimetype=\""
                                            "application/vnd.oasis.opendocument.spreadsheet\" ");
    doc.replace("</office:document-content>", "</office:document>");
    return doc;
}

TEST(OdsReader, CellsAsAPersonSeesThemRepeatedRunsCountedNotUnfolded)
{
    // The blank runs have to be skipped by their count: writing them out would mean a million
    // cells in the first row and about a thousand million in the next element. A repeated row with
    // content is delivered once per repetition.
    const QByteArray rows =
        // A blank run of a million columns, then the values.
        "<table:table-row><table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\">"
        "<text:p>Gruppe</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
        "office:value=\"129.99\"><text:p>129,99 €</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"1000000\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
        "table:number-columns-repeated=\"1024\"/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"date\" office:date-value=\"2026-12-24\">"
        "<text:p>Do, 24.12.26</text:p></table:table-cell><table:table-cell office:value-type=\"time\" "
        "office:time-value=\"PT14H30M05S\"/><table:table-cell office:value-type=\"time\" "
        "office:time-value=\"PT07H59M59.6S\"/><table:table-cell office:value-type=\"boolean\" "
        "office:boolean-value=\"false\"/><table:table-cell office:value-type=\"percentage\" office:value=\"0.5\"/>"
        "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>Notiz</text:p>"
        "</office:annotation><text:p>zwei<text:s text:c=\"2\"/>Leer</text:p><text:p>Zeilen</text:p>"
        "</table:table-cell><table:covered-table-cell/><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2026-12-24T08:15:00\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell office:value-type=\"string\">"
        "<text:p>x</text:p></table:table-cell></table:table-row>";
    // Row 1 plus a million blank rows puts the next one at 1000002. Values come from the
    // attributes, not the shown text: 129.99 loses its euro sign. 07:59:59.6 rounds up to 08:00,
    // and seconds appear where they are not zero. The note is left out, while the covered cell
    // keeps its column, hence the two separators before the last date.
    const QStringList want = {
        u"1: Gruppe|Gruppe|129,99"_qs,
        u"1000002: 24.12.2026|14:30:05|08:00|FALSCH|0,5|zwei  Leer\nZeilen||24.12.2026 08:15"_qs,
        u"1000003: x"_qs,
        u"1000004: x"_qs,
    };
    const QByteArray packed = odsOf(rows);
    EXPECT_EQ(venalto::sheet::detectKind(packed), Kind::Ods);
    EXPECT_EQ(rowsOf(packed), want) << rowsOf(packed).join(u'\n').toStdString();
    const QByteArray flat = flatOdsOf(rows);
    EXPECT_EQ(venalto::sheet::detectKind(flat), Kind::FlatOds);
    EXPECT_EQ(rowsOf(flat), want);
}

TEST(TextReader, EncodingsSeparatorsQuotesAndLineBreaks)
{
    struct Case {
        const char *label;
        QByteArray file;
        QStringList rows;
    };
    // What the encoding and separator variants below have to agree on, whatever bytes they start
    // from.
    const QStringList plain = {u"1: Gruppe|Name|Preis"_qs, u"2: Möbel|Tisch|129,99"_qs};
    // A lone F6 byte is not valid UTF-8, which marks the file as Windows-1252; its literal is
    // split because "be" would otherwise be read as further hex digits. In the quotes case the
    // line break inside quotes does not start a new row, and the blank line and ";;" are dropped
    // but counted as rows 4 and 5, so "Ende" is row 6. Its unclosed quote runs to the end of the
    // file.
    const Case cases[] = {
        {"UTF-8 ;", "Gruppe;Name;Preis\r\nMöbel;Tisch;129,99\r\n", plain},
        {"UTF-8 BOM ;", "\xEF\xBB\xBFGruppe;Name;Preis\nMöbel;Tisch;129,99\n", plain},
        {"Windows-1252 ;", "Gruppe;Name;Preis\r\nM\xF6" "bel;Tisch;129,99", plain},
        {"tab", "Gruppe\tName\tPreis\nMöbel\tTisch\t129,99\n", plain},
        {"comma, quoted price", "Gruppe,Name,Preis\r\nMöbel,Tisch,\"129,99\"\r\n", plain},
        {"CR only", "Gruppe;Name;Preis\rMöbel;Tisch;129,99\r", plain},
        // Quotes as RFC 4180: doubled inside, separators and line breaks kept.
        {"quotes",
         "Name;Text\r\n\"Lampe \"\"Luxe\"\"\";\"eins; zwei\r\ndrei\"\r\n\"\";x\r\n\r\n;;\r\nEnde;\"offen",
         {u"1: Name|Text"_qs, u"2: Lampe \"Luxe\"|eins; zwei\r\ndrei"_qs, u"3: |x"_qs, u"6: Ende|offen"_qs}},
        {"one column", "Name\nTisch\n", {u"1: Name"_qs, u"2: Tisch"_qs}},
        {"€ in Windows-1252", "Preis\n5 \x80\n", {u"1: Preis"_qs, u"2: 5 €"_qs}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(venalto::sheet::detectKind(c.file), Kind::Text) << c.label;
        EXPECT_EQ(rowsOf(c.file), c.rows) << c.label << ":\n" << rowsOf(c.file).join(u'\n').toStdString();
    }
}

TEST(SheetReader, KindComesFromTheContentNotTheName)
{
    struct Case {
        const char *label;
        QByteArray file;
        Kind kind;
    };
    // Lengths are given where the bytes contain NULs, which would end a C string early. A ZIP that
    // can be opened but holds no workbook is Other, whereas one that cannot be opened still counts
    // as Xlsx, so that reading it reports the damage. HTML, XML and RTF are text too but no
    // tables, and must not fall through to Text.
    const Case cases[] = {
        {"OLE2", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), Kind::Xls},
        {"BIFF4", QByteArray("\x09\x04\x06\x00\x00\x00", 6), Kind::Xls},
        {"binary", QByteArray("\x01\x02\x03\0", 4), Kind::Other},
        {"empty", QByteArray(), Kind::Other},
        {"a ZIP of something else", zipOf({{u"word/document.xml"_qs, "<w/>"}}), Kind::Other},
        {"damaged ZIP", QByteArray("PK\x03\x04garbage", 11), Kind::Xlsx},
        {"HTML saved as .xls", "\r\n<html><body>Tisch</body></html>", Kind::Other},
        {"XML of another kind", "<?xml version=\"1.0\"?><a/>", Kind::Other},
        {"RTF", "{\\rtf1\\ansi Tisch}", Kind::Other},
        {"one word", "Tisch", Kind::Text},
    };
    for (const Case &c : cases)
        EXPECT_EQ(venalto::sheet::detectKind(c.file), c.kind) << c.label;
}

// Files made to hurt: each ends with a German message, quickly and without
// taking the memory they claim.
TEST(SheetReader, HostileFilesEndWithAMessage)
{
    // 32 MiB of one repeated character deflates to a tiny fraction of that, which gives the ZIP an
    // extreme ratio of unpacked to packed size.
    const QByteArray blanks(32 << 20, ' ');
    const QByteArray bomb = zipOf({{u"[Content_Types].xml"_qs, "<Types/>"}, {u"xl/workbook.xml"_qs, blanks}});
    // Claims 100 bytes, unpacks to 32 MiB of what XML takes as white space.
    const QByteArray lying = withClaimedSize(zipOf({{u"content.xml"_qs, blanks + odsContent("")}}), 100);
    // Unfolded, lol2 would be a mere 30 characters, so the size cannot be the reason to refuse it:
    // the document type definition itself is.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><office:document "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">&lol2;</office:document>";
    // Trailing blanks of this length are accepted in the OpenDocument test; here a value follows
    // them, and its column index of 1000000 is too far out.
    const QByteArray wide = odsOf("<table:table-row><table:table-cell table:number-columns-repeated=\"1000000\"/>"
                                  "<table:table-cell office:value-type=\"string\"><text:p>x</text:p>"
                                  "</table:table-cell></table:table-row>");
    // The rows have content, so skipping them by count is not possible. Row 1000004 is still
    // accepted in the OpenDocument test; two million are too many.
    const QByteArray manyFilled =
        odsOf("<table:table-row table:number-rows-repeated=\"2000000\"><table:table-cell office:value-type=\"string\">"
              "<text:p>x</text:p></table:table-cell></table:table-row>");
    const QByteArray broken = xlsxOf({.sheet = "<row><c><v>1</v></row>"});
    // A few bytes ask for two thousand million spaces, so the count has to be checked before the
    // text is built.
    const QByteArray spaces = odsOf("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>"
                                    "<text:s text:c=\"2000000000\"/></text:p></table:table-cell></table:table-row>");
    const QByteArray longCell =
        xlsxOf({.sheet = "<row><c t=\"inlineStr\"><is><t>" + QByteArray(1100000, 'x') + "</t></is></c></row>"});
    // Cells out of order within a row are sorted, but a row number that goes back is taken as
    // damage.
    const QByteArray backwards =
        xlsxOf({.sheet = "<row r=\"5\"><c r=\"A5\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>1</v></c></row>"});
    struct Case {
        const char *label;
        QByteArray file;
        QString start;
    };
    // Just the start of each message is compared, which leaves room for details after it. The
    // damaged ZIP is the one the detection test reports as Xlsx; here reading it has to fail with
    // a message.
    const Case cases[] = {
        {"ratio", bomb, u"Die Datei würde sich beim Entpacken"_qs},
        {"lying sizes", lying, u"Die Datei würde sich beim Entpacken"_qs},
        {"entities", laughs, u"Die Tabellendatei enthält eine Dokumenttypdefinition"_qs},
        {"a value beyond the columns", wide, u"Die Tabelle ist zu groß"_qs},
        {"beyond the rows", manyFilled, u"Die Tabelle ist zu groß"_qs},
        {"malformed XML", broken, u"Die Tabellendatei ist beschädigt"_qs},
        {"rows out of order", backwards, u"Die Tabellendatei ist beschädigt"_qs},
        {"spaces without end", spaces, u"Die Tabelle enthält zu viel Text"_qs},
        {"a long cell", longCell, u"Die Tabelle enthält zu viel Text"_qs},
        {"damaged ZIP", QByteArray("PK\x03\x04garbage", 11), u"Die Tabellendatei ist beschädigt"_qs},
    };
    for (const Case &c : cases) {
        const QString message = errorOf(c.file);
        EXPECT_TRUE(message.startsWith(c.start)) << c.label << ": " << message.toStdString();
    }
}

} // namespace
} // namespace venalto::test::sheet
