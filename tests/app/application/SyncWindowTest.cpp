// "Nur Änderungen hochladen" in the window: a new project starts with it on
// and writes it at its first save; the dry-run button lists what the upload
// would do, and the upload counts files and bytes beside its bar; against
// pyftpdlib on loopback.
#include "AppDriver.h"
#include "PyFtpServer.h"
#include "TestInstallation.h"
#include "publish/FtpUpload.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

class SyncWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
    }
    TestInstallation inst;
    std::unique_ptr<AppDriver> app;
};

TEST_F(SyncWindow, ANewProjectStartsWithTheOptionOnAndItsFirstSaveWritesIt)
{
    app->dialogs.inputAnswers.push_back(u"laden"_qs);
    app->trigger("neumenu");
    const QString file = inst.base() + u"laden.ifs"_qs;
    // "&Neu" writes the file it always wrote.
    EXPECT_EQ(readBytes(file), "[Pfad]\r\nPfad=laden\r\n");
    EXPECT_TRUE(app->control<QCheckBox>("abgleich")->isChecked());
    EXPECT_EQ(app->control<QSpinBox>("verbindungen")->value(), 1);

    app->trigger("menuspeichern");
    const QString text = QString::fromLatin1(readBytes(file));
    EXPECT_TRUE(text.contains(u"\r\nAbgleich=1\r\n"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Verbindungen"_qs));

    app->control<QCheckBox>("abgleich")->setChecked(false);
    app->control<QSpinBox>("verbindungen")->setValue(3);
    app->trigger("menuspeichern");
    const QString again = QString::fromLatin1(readBytes(file));
    EXPECT_TRUE(again.contains(u"\r\nAbgleich=0\r\nVerbindungen=3\r\n"_qs)) << again.toStdString();
}

TEST_F(SyncWindow, TheDryRunButtonListsAndTheUploadCountsFilesAndBytes)
{
    PyFtpServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    app->dialogs.fileAnswers.push_back(inst.makeReviewedDemo());
    app->trigger("menuladen");
    ASSERT_TRUE(app->control<QCheckBox>("abgleich")->isChecked()); // as the demo has it
    app->control<QLineEdit>("ftpserver")->setText(u"127.0.0.1"_qs);
    app->control<QLineEdit>("username")->setText(PyFtpServer::kUser);
    app->control<QLineEdit>("passwort")->setText(PyFtpServer::kPassword);
    app->control<QLineEdit>("port")->setText(QString::number(server.port()));
    app->dialogs.shown.clear();

    // The run's own notes on the demo's today's-rules texts come first.
    app->control<QPushButton>("probelaufKnopf")->click();
    // The demo is in the today's-rules mode: the whole tree goes, its
    // .htaccess too.
    const qsizetype files = uploadTreeList(inst.base() + u"demo/ftp"_qs).size();
    ASSERT_FALSE(app->dialogs.shown.isEmpty());
    EXPECT_TRUE(app->dialogs.shown.last().startsWith(u"list: Probelauf: Auf dem Server wurde nichts"_qs))
        << app->dialogs.shown.join(u'\n').toStdString();
    EXPECT_TRUE(app->dialogs.shown.last().contains(u"Zu senden: %1 Dateien"_qs.arg(files)));
    ASSERT_EQ(app->dialogs.listed.size(), 1);
    EXPECT_EQ(app->dialogs.listed[0].size(), files);
    EXPECT_FALSE(QFileInfo::exists(server.home() + u"/shop"_qs));
    EXPECT_TRUE(app->window().menuBar()->isEnabled());

    app->dialogs.shown.clear();
    app->trigger("hochladen");
    ASSERT_FALSE(app->dialogs.shown.isEmpty());
    EXPECT_TRUE(app->dialogs.shown.last().startsWith(
        u"message: Upload erfolgreich: %1 Dateien gesendet, 0 Dateien unverändert "
        u"gelassen, 0 Dateien gelöscht.\n\nBestellungen und Widerrufe gehen jetzt an bestellung.php"_qs.arg(files)))
        << app->dialogs.shown.last().toStdString();
    auto *bar = app->control<QProgressBar>("ftpstatus");
    EXPECT_EQ(bar->value(), 100);
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_TRUE(bar->text().startsWith(u"%1/%1 Dateien, "_qs.arg(files))) << bar->text().toStdString();

    app->dialogs.shown.clear();
    app->control<QPushButton>("probelaufKnopf")->click();
    ASSERT_FALSE(app->dialogs.shown.isEmpty());
    EXPECT_TRUE(app->dialogs.shown.last().endsWith(
        u"Zu senden: 0 Dateien (0 Bytes), unverändert: %1 Dateien, zu löschen: 0 Dateien."_qs.arg(files)))
        << app->dialogs.shown.last().toStdString();
    EXPECT_TRUE(app->dialogs.listed.last().isEmpty());
}

} // namespace
