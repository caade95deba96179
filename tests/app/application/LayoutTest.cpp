// The article tab and the import window as the trader sees them with the
// demo project loaded, at a common laptop size: every caption readable in
// full, no control on top of another. The pictures go to $VENALTO_SCREENSHOTS
// when it is set.
#include "AppDriver.h"
#include "TestInstallation.h"

#include "app/ExcelImportWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

void savePicture(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VENALTO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + u'/' + name + u".png"_qs));
}

// A caption cut off by its own width.
QStringList clippedCaptions(QWidget &root)
{
    QStringList clipped;
    for (QLabel *l : root.findChildren<QLabel *>()) {
        if (!l->isVisibleTo(&root) || l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            continue;
        const int needed = l->fontMetrics().horizontalAdvance(l->text()) + 2 * l->frameWidth();
        if (needed > l->width() + 1)
            clipped << u"%1 (%2 > %3)"_qs.arg(l->text()).arg(needed).arg(l->width());
    }
    for (QAbstractButton *b : root.findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(&root) || b->text().isEmpty())
            continue;
        if (b->sizeHint().width() > b->width() + 1)
            clipped << u"%1 (%2 > %3)"_qs.arg(b->text()).arg(b->sizeHint().width()).arg(b->width());
    }
    return clipped;
}

// Controls of the same parent whose areas meet.
QStringList overlaps(QWidget &root)
{
    QStringList found;
    QList<QWidget *> controls;
    for (QWidget *w : root.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&root))
            continue;
        if (qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QAbstractButton *>(w)
            || qobject_cast<QComboBox *>(w) || qobject_cast<QPlainTextEdit *>(w)
            || qobject_cast<QGroupBox *>(w) || qobject_cast<QTableWidget *>(w))
            controls << w;
    }
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            QWidget *a = controls[i], *b = controls[j];
            if (a->parentWidget() != b->parentWidget())
                continue;
            if (a->geometry().intersects(b->geometry()))
                found << a->objectName() + u" / "_qs + b->objectName();
        }
    return found;
}

} // namespace

TEST(Layout, ArticleTabAndImportWindowWithTheDemo)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    const QString demo = inst.makeDemo();
    AppDriver app(std::make_unique<MemoryStore>());
    app.window().showNormal();
    app.window().resize(1280, 800);
    app.dialogs.fileAnswers.push_back(demo);
    app.trigger("menuladen");
    ASSERT_TRUE(app.window().pagesShown());
    QTest::qWait(50);

    QWidget *tab = app.control<QWidget>("artikelTab");
    ASSERT_NE(tab, nullptr);
    savePicture(app.window(), u"artikeleingabe"_qs);
    EXPECT_TRUE(clippedCaptions(*tab).isEmpty()) << clippedCaptions(*tab).join(u'\n').toStdString();
    EXPECT_TRUE(overlaps(*tab).isEmpty()) << overlaps(*tab).join(u'\n').toStdString();

    app.trigger("ExcelImport1");
    QTest::qWait(50);
    savePicture(app.form2(), u"excel-import"_qs);
    EXPECT_TRUE(clippedCaptions(app.form2()).isEmpty()) << clippedCaptions(app.form2()).join(u'\n').toStdString();
    EXPECT_TRUE(overlaps(app.form2()).isEmpty()) << overlaps(app.form2()).join(u'\n').toStdString();
}
