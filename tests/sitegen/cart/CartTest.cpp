// The cart and the order forms: template texts copied trimmed, the order
// buttons, the payment options of each side, the closing lines.
#include "CatalogueSite.h"
#include "platform/Error.h"
#include "sitegen/Cart.h"

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

using namespace venalto;
using venalto::test::CatalogueSite;

namespace {

// Every template names itself, so the golden pages show which one was
// used; indentation, trailing blanks and tabs, an empty line, LF-only and
// CR-only line ends and a last line without a break are in them.
void templates(CatalogueSite &s)
{
    for (const char *f : {"warenkorb.txt", "atswarenkorb.txt", "sfrwarenkorb.txt"})
        s.templateText(QString::fromLatin1(f), QByteArray("<html><body>\r\n  <!-- ") + f
                                                   + " -->  \r\n\r\n\t<form><table><tr>\t ");
    s.templateText(QStringLiteral("b1.txt"), "<html><head>\n   <script>function weiter(){}</script>\n"
                                             "</head><body>\r\n<p>Bestellformular f\xfcr Sie</p>\r\n");
    for (const char *f : {"b2d.txt", "atsb2d.txt", "sfrb2d.txt", "b2a.txt", "atsb2a.txt", "sfrb2a.txt"})
        s.templateText(QString::fromLatin1(f), QByteArray("  <tr><td>Name:</td><td><input name=\"Name\"></td></tr>\r")
                                                   + "<tr><td>" + f + "</td></tr>   \r\n");
}

void writeAll(CatalogueSite &s)
{
    SiteContext &ctx = s.ctx();
    warenkorbSchreiben(ctx);
    if (s.settings.d)
        bestellformSchreiben(ctx, false);
    if (s.settings.a)
        bestellformSchreiben(ctx, true);
}

struct CartCase {
    const char *name;
    std::function<void(ProjectSettings &)> settings;
};

void PrintTo(const CartCase &c, std::ostream *os)
{
    *os << c.name;
}

class CartGolden : public ::testing::TestWithParam<CartCase> {};

TEST_P(CartGolden, PagesAsExpected)
{
    CatalogueSite s;
    templates(s);
    GetParam().settings(s.settings);
    writeAll(s);
    s.expectGolden(QString::fromLatin1(GetParam().name), QStringLiteral("cart"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CartGolden,
    ::testing::Values(
        // Both sides with every payment option; seven days for the domestic form.
        CartCase{"de_beide_alle",
                 [](ProjectSettings &p) {
                     p.d = p.a = true;
                     p.nn = p.vk = p.bl = p.bab = p.be = p.kk = p.re = true;
                     p.ann = p.avk = p.abl = p.abab = p.abe = p.akk = p.are = true;
                     p.siebentage = true;
                     p.redarf = QStringLiteral("  Stammkunden  ");
                     p.aredarf = QString();
                 }},
        CartCase{"at_nur_ausland",
                 [](ProjectSettings &p) {
                     p.land = 1;
                     p.a = true;
                     p.nn = true; // a domestic option does not reach the foreign form
                     p.ann = p.are = true;
                     p.aredarf = QStringLiteral("Firmen");
                     p.siebentage = true;
                 }},
        CartCase{"ch_inland_ohne_zahlung",
                 [](ProjectSettings &p) {
                     p.land = 2;
                     p.d = true;
                     p.ann = true;
                 }},
        CartCase{"at_inland_nachnahme",
                 [](ProjectSettings &p) {
                     p.land = 1;
                     p.d = true;
                     p.nn = p.kk = true;
                 }},
        CartCase{"keine_bestellung", [](ProjectSettings &) {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Cart, EmailCannotEndTheFormAttribute)
{
    CatalogueSite s;
    templates(s);
    s.settings.d = true;
    s.settings.email = QStringLiteral(" a\"b@example.org ");
    writeAll(s);
    EXPECT_TRUE(s.pageLines(QStringLiteral("bestellung.htm"))
                    .contains("<form action=\"mailto:a&quot;b@example.org\" enctype=\"text/plain\" method=\"POST\" "
                              "onSubmit=\"var timerID = setTimeout('weiter()',2000)\">"));

    s.settings.email.clear();
    writeAll(s);
    EXPECT_TRUE(s.pageLines(QStringLiteral("bestellung.htm"))
                    .contains("<form action=\"mailto:\" enctype=\"text/plain\" method=\"POST\" "
                              "onSubmit=\"var timerID = setTimeout('weiter()',2000)\">"));
}

TEST(Cart, EmptyTemplateAddsNothing)
{
    CatalogueSite s;
    s.templateText(QStringLiteral("warenkorb.txt"), QByteArray());
    warenkorbSchreiben(s.ctx());
    EXPECT_EQ(s.page(QStringLiteral("warenkorb.htm")), QByteArray("</tr></table></form></body></html>\r\n"));
}

// A missing cart template or first order text is found before the page is
// made: an older page stays as it was. A missing second text is found after
// the first lines: the form stays incomplete.
TEST(Cart, MissingTemplateText)
{
    struct Case {
        const char *missing;
        bool ausland;
        int land;
        const char *page;
        bool pageKept;
    };
    const Case cases[] = {
        {"warenkorb.txt", false, 0, "warenkorb.htm", true},
        {"sfrwarenkorb.txt", false, 2, "warenkorb.htm", true},
        {"b1.txt", false, 0, "bestellung.htm", true},
        {"b1.txt", true, 0, "bestellunga.htm", true},
        {"atsb2d.txt", false, 1, "bestellung.htm", false},
        {"b2a.txt", true, 0, "bestellunga.htm", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.missing);
        CatalogueSite s;
        templates(s);
        s.settings.land = c.land;
        QFile::remove(s.paths.templateFolder + QString::fromLatin1(c.missing));
        const QString page = QString::fromLatin1(c.page);
        venalto::test::writeBytes(s.target + u'/' + page, "alt\r\n");
        try {
            if (page == u"warenkorb.htm")
                warenkorbSchreiben(s.ctx());
            else
                bestellformSchreiben(s.ctx(), c.ausland);
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.missing))) << e.message().toStdString();
        }
        if (c.pageKept) {
            EXPECT_EQ(s.page(page), QByteArray("alt\r\n"));
        } else {
            const QStringList lines = s.pageLines(page);
            EXPECT_TRUE(lines.last().startsWith(QStringLiteral("<form action=\"mailto:"))) << lines.last().toStdString();
        }
    }
}

} // namespace
