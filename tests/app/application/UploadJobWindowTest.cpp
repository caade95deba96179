// "Shopseiten &hochladen" runs off the window's thread: while a server holds
// the upload the window's timers fire, its menus open, the preview server
// answers and no second command starts; "Abbrechen" beside the upload bar
// ends the run within a second, and the local record keeps what the server
// confirmed.
#include "AppDriver.h"
#include "FakeFtpServer.h"
#include "PyFtpServer.h"
#include "TestInstallation.h"
#include "publish/FtpUpload.h"
#include "publish/UploadManifest.h"
#include "publish/UploadPlan.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>


using namespace venalto;
using namespace venalto::test;

namespace {

constexpr int kTickMs = 20;
constexpr int kCancelAfterMs = 600;

class UploadJobWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inst.valid());
        app = std::make_unique<AppDriver>(std::make_unique<MemoryStore>());
        app->dialogs.fileAnswers.push_back(inst.makeReviewedDemo());
        app->trigger("menuladen");
        ASSERT_TRUE(app->window().pagesShown());
    }
    void target(unsigned short port, const QString &user, const QString &password)
    {
        app->control<QLineEdit>("ftpserver")->setText(u"127.0.0.1"_qs);
        app->control<QLineEdit>("username")->setText(user);
        app->control<QLineEdit>("passwort")->setText(password);
        app->control<QComboBox>("protokoll")->setCurrentIndex(0);
        app->control<QLineEdit>("port")->setText(QString::number(port));
    }
    // What the run showed last, its notes on the demo's texts aside.
    QString lastShown() const { return app->dialogs.shown.isEmpty() ? QString() : app->dialogs.shown.last(); }
    QPushButton *cancelButton() { return app->control<QPushButton>("uploadAbbrechen"); }
    // The test's window is never shown on the screen: shown within it.
    bool cancelShown() { return cancelButton()->isVisibleTo(&app->window()); }

    TestInstallation inst;
    std::unique_ptr<AppDriver> app;
};

TEST_F(UploadJobWindow, SilentServerHoldsTheUploadWhileTheWindowAnswersAndAbbrechenEndsIt)
{
    // The preview's server is up before the upload begins.
    app->trigger("vorschau");
    ASSERT_EQ(app->launcher.opened.size(), 1);
    const QUrl preview(app->launcher.opened[0]);
    ASSERT_EQ(preview.scheme(), u"http"_qs);
    EXPECT_FALSE(cancelShown());

    SilentServer silent;
    target(silent.port(), u"kunde"_qs, u"geheim"_qs);
    app->control<QCheckBox>("abgleich")->setChecked(false);
    app->dialogs.shown.clear();

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(kTickMs);
    QElapsedTimer sinceCancel;
    int ticksBeforeCancel = -1;
    bool buttonShown = false, menusOpen = false;
    int previewStatus = 0;
    qsizetype openedMeanwhile = -1;
    QTimer::singleShot(kCancelAfterMs, [&] {
        ticksBeforeCancel = ticks;
        buttonShown = cancelShown() && cancelButton()->isEnabled();
        menusOpen = app->window().menuBar()->isEnabled();
        previewStatus = fetch(preview).status;
        // A second command waits for the run: nothing is opened.
        app->trigger("vorschau");
        openedMeanwhile = app->launcher.opened.size();
        sinceCancel.start();
        cancelButton()->click();
    });
    app->trigger("hochladen");
    const qint64 afterCancelMs = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    ticker.stop();

    ASSERT_GE(afterCancelMs, 0) << "the upload ended before Abbrechen";
    EXPECT_LT(afterCancelMs, 1000);
    // Under the sanitizers a tick may be late, never missing for the whole wait.
    EXPECT_GE(ticksBeforeCancel, kCancelAfterMs / kTickMs / 4) << ticksBeforeCancel;
    EXPECT_TRUE(buttonShown);
    EXPECT_TRUE(menusOpen);
    EXPECT_EQ(previewStatus, 200);
    EXPECT_EQ(openedMeanwhile, 1);
    EXPECT_EQ(lastShown(), u"message: Upload abgebrochen: 0 Dateien gesendet."_qs)
        << app->dialogs.shown.join(u'\n').toStdString();
    EXPECT_FALSE(cancelShown());
    EXPECT_FALSE(app->window().running());
}

// Cancelled part-way over two connections to a slow server: the files the
// server confirmed are in the local record, whole on the server, and counted
// in the message; a file cut short is recorded as begun only.
TEST_F(UploadJobWindow, CancelledPartWayKeepsTheRecordOfWhatArrived)
{
    PyFtpServer::Options slow;
    slow.readLimit = 4096;
    PyFtpServer server(slow);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    target(server.port(), PyFtpServer::kUser, PyFtpServer::kPassword);
    ASSERT_TRUE(app->control<QCheckBox>("abgleich")->isChecked());
    app->control<QSpinBox>("verbindungen")->setValue(2);
    app->dialogs.shown.clear();

    // The demo's server folder.
    const QString shop = server.home() + u"/shop"_qs;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Once a few files have arrived.
        if (uploadTreeList(shop).size() >= 3 && cancelShown()) {
            watch.stop();
            cancelButton()->click();
        }
    });
    watch.start(kTickMs);
    app->trigger("hochladen");
    watch.stop();

    const QString message = lastShown();
    ASSERT_TRUE(message.startsWith(u"message: Upload abgebrochen: "_qs))
        << app->dialogs.shown.join(u'\n').toStdString();
    const QString upload = inst.base() + u"demo/ftp"_qs;
    const qsizetype all = uploadTreeList(upload).size();
    const LocalManifestRead record = readLocalManifest(localManifestFile(app->window().paths(), u"127.0.0.1"_qs));
    ASSERT_EQ(record.state, LocalManifestRead::State::Read);
    // A file whose transfer was cut is named as begun, not as arrived.
    QStringList confirmed;
    for (auto it = record.manifest.entries.cbegin(); it != record.manifest.entries.cend(); ++it)
        if (it->known())
            confirmed << it.key();
    EXPECT_GT(confirmed.size(), 0);
    EXPECT_LT(confirmed.size(), all);
    EXPECT_EQ(message, u"message: Upload abgebrochen: %1 gesendet."_qs.arg(fileCount(confirmed.size())));
    for (const QString &name : std::as_const(confirmed))
        EXPECT_EQ(readBytes(shop + u'/' + name), readBytes(upload + u'/' + name)) << name.toStdString();
}

} // namespace
