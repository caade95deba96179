/*
 * Writes small pages through PageFile into temporary folders and compares the files byte by byte,
 * so encoding, line ends and leftovers of older content all count. A page takes its path and mode
 * at construction, collects lines and is finished by close(), or by its destructor when an error
 * unwinds the scope. The encoding is not an argument: a Utf8Pages object switches it for the pages
 * written during its lifetime. The other tests cover template conversion, links, untouched files,
 * error messages and the common page head.
 */
#include "SiteFixture.h"
#include "platform/Error.h"
#include "platform/FileStamp.h"
#include "sitegen/FinalCopy.h"
#include "sitegen/PageFile.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace venalto;
using namespace venalto::test;

namespace {

TEST(PageFile, WritesWindows1252WithCrLfAfterEveryLine)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("p.htm"));
    // The old content is longer than the new page, so bytes left at the end would show in the
    // comparison.
    writeBytes(path, "an older, longer page that must go entirely");
    {
        PageFile page(path);
        page.line(QStringLiteral("Größe 19€"));
        page.line(QString());
        page.lines({QStringLiteral("a → b"), QStringLiteral("last")});
        page.close();
    }
    // In windows-1252 ö, ß and € are the single bytes F6, DF and 80. The arrow has no byte there
    // and becomes the reference to its code point, U+2192 = 8594. The literal is split after \xDF
    // because the "e" would otherwise be read as another hex digit.
    EXPECT_EQ(readBytes(path), QByteArray("Gr\xF6\xDF" "e 19\x80\r\n\r\na &#8594; b\r\nlast\r\n"));

    PageFile text(path, PageFile::Mode::Text);
    text.line(QStringLiteral("a → b"));
    text.close();
    // Plain text has no character references, so in Text mode the arrow turns into a question
    // mark.
    EXPECT_EQ(readBytes(path), QByteArray("a ? b\r\n"));
}

TEST(PageFile, WithinAUtf8ScopePagesAreUtf8AndTheScopeEnds)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("p.htm"));
    // Takes only the mode; which encoding comes out depends on the Utf8Pages scope alive at the
    // call.
    const auto write = [&](PageFile::Mode mode) {
        PageFile page(path, mode);
        page.line(QStringLiteral("Größe 19€ a → b Łódź"));
        page.close();
        return readBytes(path);
    };
    const QByteArray utf8 = QStringLiteral("Größe 19€ a → b Łódź\r\n").toUtf8();
    {
        const Utf8Pages on(true);
        EXPECT_EQ(write(PageFile::Mode::Html), utf8);
        EXPECT_EQ(write(PageFile::Mode::Text), utf8);
        {
            const Utf8Pages off(false); // a scope inside one stays UTF-8
            EXPECT_EQ(write(PageFile::Mode::Html), utf8);
        }
        // The inner scope has ended by now, and its end must not switch off what the outer one
        // switched on.
        EXPECT_TRUE(Utf8Pages::active());
    }
    EXPECT_FALSE(Utf8Pages::active());
    // Ł and ź become their code points 321 and 378, while ó has a windows-1252 byte of its own,
    // F3.
    EXPECT_EQ(write(PageFile::Mode::Html), QByteArray("Gr\xF6\xDF" "e 19\x80 a &#8594; b &#321;\xF3" "d&#378;\r\n"));
    // Outside a UTF-8 scope, a scope made with false leaves the code page in force.
    const Utf8Pages off(false);
    EXPECT_EQ(write(PageFile::Mode::Text), QByteArray("Gr\xF6\xDF" "e 19\x80 a ? b ?\xF3" "d?\r\n"));
}

TEST(PageFile, TemplateTextComesOverInUtf8NamingItsCodePage)
{
    // Input is raw windows-1252 bytes, output is Unicode text. With html set, the charset meta,
    // the lang attribute and the main element are adjusted where the markup offers a place for
    // them; without it, only the characters are converted.
    const struct {
        const char *what;
        QByteArray in;
        bool html;
        QString out;
    } cases[] = {
        {"the code page it names", "<html><head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                   "charset=windows-1252\">\r\n<title>F\xFC\x80" "</title>",
         true, u"<html lang=\"de\"><head>\r\n<meta charset=\"utf-8\">\r\n<title>Fü€</title>"_qs},
        {"the page's main part", "<html lang=\"de-CH\">\r\n<body>\r\n<p>Men\xFC" "</p>\r\n<H1>Info</H1>\r\n</body>", true,
         u"<html lang=\"de-CH\">\r\n<body>\r\n<p>Menü</p>\r\n<main>\r\n<H1>Info</H1>\r\n</main>\r\n</body>"_qs},
        {"a main part of its own", "<body><main><h1>A</h1></main></body>", true,
         u"<body><main><h1>A</h1></main></body>"_qs},
        {"a meta spelt otherwise", "<HEAD><META CHARSET=iso-8859-1></HEAD>", true,
         u"<HEAD><meta charset=\"utf-8\"></HEAD>"_qs},
        {"none: one after the head", "<html>\r\n<head lang=de>\r\n<title>\xC4" "</title>", true,
         u"<html lang=\"de\">\r\n<head lang=de>\r\n<meta charset=\"utf-8\">\r\n<title>Ä</title>"_qs},
        {"no head: only the text", "<p>\x84" "Gr\xFC\xDF" "e\x93" "</p>", true, u"<p>„Grüße“</p>"_qs},
        {"a script stays as it is", "var t = \"<html><head><h1>\xE4" "\";", false,
         u"var t = \"<html><head><h1>ä\";"_qs},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modeTemplate(c.in, c.html), c.out) << c.what;
}

TEST(PageFile, AnEmptyPageIsAnEmptyFile)
{
    QTemporaryDir tmp;
    // No line is written, so not even a CRLF may appear.
    PageFile page(tmp.filePath(QStringLiteral("leer.htm")));
    page.close();
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("leer.htm"))), QByteArray());
}

TEST(PageFile, PageLeftOpenByAnErrorKeepsItsLines)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("halb.htm"));
    // Unwinding destroys the page before the handler runs, so the file can be read after the catch
    // although close() was never reached.
    try {
        PageFile page(path);
        page.line(QStringLiteral("one"));
        throw Error(QStringLiteral("stop"));
    } catch (const Error &) {
    }
    EXPECT_EQ(readBytes(path), QByteArray("one\r\n"));
}

TEST(PageFile, LinkOfThePageNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir tmp;
    writeBytes(tmp.filePath(QStringLiteral("private.txt")), "private");
    // The page name exists as a symbolic link before the page is written; following it would
    // overwrite private.txt.
    QFile::link(tmp.filePath(QStringLiteral("private.txt")), tmp.filePath(QStringLiteral("kontakt.htm")));
    PageFile page(tmp.filePath(QStringLiteral("kontakt.htm")));
    page.line(QStringLiteral("page"));
    page.close();
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("private.txt"))), "private");
    EXPECT_EQ(readBytes(tmp.filePath(QStringLiteral("kontakt.htm"))), "page\r\n");
}

TEST(PageFile, AFileHoldingTheSameBytesIsLeftUntouched)
{
    const struct {
        const char *what;
        QByteArray before; // "" for a link to a file holding the page
        bool untouched;
    } cases[] = {
        {"same bytes", "page\r\n", true},
        {"same size", "pagX\r\n", false},
        {"longer", "page\r\nmore\r\n", false},
        {"shorter", "pag", false},
        {"link to the same bytes", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("kontakt.htm"));
        const QString other = tmp.filePath(QStringLiteral("other.htm"));
        if (c.before.isEmpty()) {
            writeBytes(other, "page\r\n");
            QFile::link(other, path);
        } else {
            writeBytes(path, c.before);
        }
        // lstat looks at the link itself, where stat would describe the file behind it and hide
        // whether the link was replaced.
        struct stat was {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &was), 0);
        ::usleep(20 * 1000); // a write would show in the times
        PageFile page(path);
        page.line(QStringLiteral("page"));
        page.close();
        struct stat now {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &now), 0);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(readBytes(path), QByteArray("page\r\n"));
        // Equal stamps before and after mean the file was not written. "pagX" has the length of
        // "page", so comparing sizes alone would wrongly leave it in place.
        EXPECT_EQ(FileStamp::of(was) == FileStamp::of(now), c.untouched);
    }
}

TEST(PageFile, FailuresNameTheFile)
{
    QTemporaryDir tmp;
    // Cannot be created: the folder is missing, or a folder has the name.
    QDir().mkpath(tmp.filePath(QStringLiteral("ordner.htm")));
    // The whole life of the page runs inside the lambda, so it does not matter whether the
    // constructor, line() or close() reports the failure.
    for (const QString &path : {tmp.filePath(QStringLiteral("fehlt/kontakt.htm")), tmp.filePath(QStringLiteral("ordner.htm"))}) {
        const std::string msg = errorText([&] {
            PageFile page(path);
            page.line(QStringLiteral("page"));
            page.close();
        });
        EXPECT_NE(msg.find(path.toStdString()), std::string::npos) << msg;
    }
    // A full disk, for a short page and a long one.
    for (int count : {3, 20000}) {
        SCOPED_TRACE(count);
        const std::string msg = errorText([&] {
            // Writes to /dev/full fail with "no space left". Three lines make 108 bytes, which a
            // buffer may hold back until close(); 20,000 lines make 720,000 bytes and can fail
            // earlier.
            PageFile page(QStringLiteral("/dev/full"));
            for (int i = 0; i < count; ++i)
                page.line(QStringLiteral("<tr><td>a line of a page</td></tr>"));
            page.close();
        });
        EXPECT_NE(msg.find("/dev/full"), std::string::npos) << msg;
    }
}

TEST(PageFile, CommonHeadHasItsFiveParts)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("k.htm"));
    PageFile page(path);
    // The selector lines land between the comment marks, the closing lines after them.
    pageHead(page, {QStringLiteral("p,font {a}"), QStringLiteral("td,a     {b}")}, {QStringLiteral("</style>")});
    page.close();
    EXPECT_EQ(readBytes(path), crlfLines({"<html><head><style type=\"text/css\">", "<!--", "p,font {a}",
                                          "td,a     {b}", "//-->", "</style>"}));
}

} // namespace
