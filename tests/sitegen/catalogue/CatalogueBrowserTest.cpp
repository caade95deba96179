// What a browser reads from the generated search data and forms when names
// hold quotes, markup and ampersands: exactly the trader's text.
#include "CatalogueSite.h"
#include "sitegen/Catalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::CatalogueSite;

namespace {

// Generates a small catalogue, loads its output in headless Chromium and compares what the
// browser's own HTML and script parsers make of it with the text put into the table. This name
// carries a quote, a tag and an ampersand, so a wrong escape in a script string, an attribute or a
// link shows up. Each test fills the table, opens it, runs katalogSchreiben and then passes
// inBrowser a page with a script expression to evaluate.
const QString kName = QStringLiteral("19\" <b>Monitor</b> & Co");

// Loads `page` (its bytes followed by `script`, which puts JSON into
// <pre id=out>) in headless Chromium and returns that JSON.
QJsonDocument inBrowser(CatalogueSite &s, const QByteArray &page, const QByteArray &script)
{
    // Lies beside the generated pages so that relative references such as data.js resolve.
    const QString harness = s.target + QStringLiteral("/harness.htm");
    // Appended after the page, so its scripts have run and its forms exist when the expression is
    // evaluated.
    venalto::test::writeBytes(harness, page + "<pre id=out></pre><script>document.getElementById('out')"
                                              ".textContent=JSON.stringify(" + script + ")</script>");
    QByteArray out;
    const int rc = venalto::test::run(
        QStringLiteral("chromium"),
        {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
         QStringLiteral("--user-data-dir=") + s.root + QStringLiteral("/chromium"),
         QStringLiteral("--dump-dom"), QStringLiteral("file://") + harness},
        &out, 60000);
    EXPECT_EQ(rc, 0) << out.toStdString();
    // The dumped DOM is serialised anew, with the id in quotes although it was written without
    // them. Any "</pre>" inside the JSON is escaped there, so the first one found ends the result.
    const qsizetype from = out.indexOf("<pre id=\"out\">");
    const qsizetype to = out.indexOf("</pre>", from);
    if (from < 0 || to < 0) {
        ADD_FAILURE() << "no result in: " << out.toStdString();
        return {};
    }
    // 14 is the length of the opening tag searched for above.
    QByteArray json = out.mid(from + 14, to - from - 14);
    // Undoes the escaping of text in the dump. The ampersand comes last: a text "&lt;" is dumped
    // as "&amp;lt;" and must end as "&lt;", not as "<".
    json.replace("&lt;", "<").replace("&gt;", ">").replace("&nbsp;", "\xc2\xa0").replace("&amp;", "&");
    return QJsonDocument::fromJson(json);
}

class CatalogueInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            GTEST_SKIP() << "chromium is not installed";
    }
};

TEST_F(CatalogueInBrowser, SearchDataAndRowForms)
{
    CatalogueSite s;
    s.table.addRecord({{field::GRUPPE, "Bild\"schirm \\ Ton \u03a9"}, {field::NAME, kName}, {field::NUMMER, "A 1"}});
    s.table.addRecord({{field::GRUPPE, "Bild\"schirm \\ Ton \u03a9"}, {field::NAME, "x'y"}, {field::NUMMER, "K-2"},
                       {field::PREIS, "120,99"}});
    s.table.open();
    checkArticles(s.ctx());
    katalogSchreiben(s.ctx(), collectGroups(s.ctx()));

    // The page supplies its own dbRecs before data.js is loaded, keeping the three arguments as p,
    // g and l for the checks below.
    const QJsonDocument data = inBrowser(
        s,
        "<html><body><script>function dbRecs(p,g,l){this.p=p;this.g=g;this.l=l}</script>"
        "<script src=\"data.js\"></script>",
        "dataBASE");
    const QJsonArray recs = data.array();
    // Two articles and a closing record for info.htm. The assertion stops the test before the
    // indexing below if the browser gave nothing.
    ASSERT_EQ(recs.size(), 3);
    EXPECT_EQ(recs[0].toObject()[QStringLiteral("g")].toString(), QStringLiteral("Bild\"schirm \\ Ton \u03a9"));
    EXPECT_EQ(recs[0].toObject()[QStringLiteral("l")].toString(), kName + QStringLiteral(" *** Nummer: A 1"));
    EXPECT_EQ(recs[1].toObject()[QStringLiteral("l")].toString(), QStringLiteral("x'y *** Nummer: K-2"));
    EXPECT_EQ(recs[2].toObject()[QStringLiteral("p")].toString(), QStringLiteral("info.htm"));

    // The four values that "Ablegen" hands to the cart, form by form.
    const QJsonDocument forms = inBrowser(
        s, s.page(QStringLiteral("1.htm")),
        "[...document.forms].map(f => [f.anzahl.value, f.preis.value, f.titel.value, f.nummer.value])");
    // The typed 120,99 reaches the form with a decimal point, and the record without a price gives
    // 0.00. Comparing whole arrays also fixes the number and order of the forms.
    EXPECT_EQ(forms.array(), QJsonArray({QJsonArray({"", "0.00", kName, "A 1"}),
                                         QJsonArray({"", "120.99", "x'y", "K-2"})}));
}

TEST_F(CatalogueInBrowser, ShowroomRequestForm)
{
    CatalogueSite s;
    s.settings.wie = 2;
    s.table.addRecord({{field::GRUPPE, "G"}, {field::NAME, kName}, {field::NUMMER, "N\"1"}});
    s.table.open();
    katalogSchreiben(s.ctx(), collectGroups(s.ctx()));
    // getAttribute returns the action as the page holds it, whereas the action property would give
    // a normalised URL. The field names end in a blank, hence the lookup by string.
    const QJsonDocument form = inBrowser(
        s, s.page(QStringLiteral("1i1info.htm")),
        "[document.forms[0].getAttribute('action'), document.forms[0].elements['Name '].value,"
        " document.forms[0].elements['Nummer '].value]");
    // A bare ampersand would end the subject within the mailto link, so it must arrive as %26; the
    // field values keep it as typed, after a leading blank.
    EXPECT_EQ(form.array(),
              QJsonArray({QStringLiteral("mailto:shop@example.org?subject=Info für 19\" <b>Monitor</b> %26 Co"),
                          QStringLiteral(" ") + kName, QStringLiteral(" N\"1")}));
}

} // namespace
