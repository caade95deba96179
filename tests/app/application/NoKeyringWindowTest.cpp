// The window on a computer without a keyring (no D-Bus session address):
// the project loads, is edited and saved; the password typed lasts for the
// program run and the upload asks for it when the field is empty; one
// notice says why nothing is kept. Against pyftpdlib on loopback.
#include "AppDriver.h"
#include "PyFtpServer.h"
#include "TestInstallation.h"

#include "platform/keychain/SessionCredentialStore.h"
#include "project/ProjectCommands.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace venalto;
using namespace venalto::test;

namespace {

const QString kSuccess = u"message: Upload erfolgreich"_qs;

TEST(NoKeyringWindow, LoadsEditsSavesAndUploadsWithThePasswordTyped)
{
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run by ctest without a session bus";
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    PyFtpServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    const QString demo = inst.makeReviewedDemo(); // its texts checked: it may go live
    AppDriver app;                                // the desktop's keyring, which is not there
    const QString notice = u"information: Venalto: "_qs + SessionCredentialStore::notice(false);

    app.dialogs.fileAnswers.push_back(demo);
    app.trigger("menuladen");
    ASSERT_TRUE(app.window().pagesShown()) << app.dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(app.dialogs.shown, QStringList{notice});

    app.control<QLineEdit>("ftpserver")->setText(u"127.0.0.1"_qs);
    app.control<QLineEdit>("port")->setText(QString::number(server.port()));
    app.control<QLineEdit>("username")->setText(PyFtpServer::kUser);
    app.control<QLineEdit>("passwort")->setText(PyFtpServer::kPassword);
    app.dialogs.shown.clear();
    app.trigger("menuspeichern");
    EXPECT_EQ(app.dialogs.shown, QStringList{u"message: "_qs + projectText::kSaved});
    EXPECT_TRUE(readBytes(demo).contains("\r\nServer=127.0.0.1\r\n"));
    EXPECT_FALSE(readBytes(demo).contains(PyFtpServer::kPassword.toLatin1()));

    // Loaded again in the same run: the password is still there, and the
    // notice is not given twice.
    app.dialogs.shown.clear();
    app.dialogs.fileAnswers.push_back(demo);
    app.trigger("menuladen");
    EXPECT_EQ(app.control<QLineEdit>("passwort")->text(), PyFtpServer::kPassword);
    app.trigger("hochladen");
    ASSERT_FALSE(app.dialogs.shown.isEmpty());
    EXPECT_TRUE(app.dialogs.shown.last().startsWith(kSuccess)) << app.dialogs.shown.join(u'\n').toStdString();
    EXPECT_FALSE(app.dialogs.shown.contains(notice));

    // An empty field: the upload asks, and the field keeps the answer.
    app.control<QLineEdit>("passwort")->clear();
    app.dialogs.shown.clear();
    app.dialogs.inputAnswers.push_back(PyFtpServer::kPassword);
    app.trigger("hochladen");
    ASSERT_FALSE(app.dialogs.shown.isEmpty());
    EXPECT_TRUE(app.dialogs.shown.first().startsWith(u"password: Venalto: "_qs));
    EXPECT_TRUE(app.dialogs.shown.last().startsWith(kSuccess)) << app.dialogs.shown.join(u'\n').toStdString();
    EXPECT_EQ(app.control<QLineEdit>("passwort")->text(), PyFtpServer::kPassword);
}

// A new project needs no keyring either.
TEST(NoKeyringWindow, ANewProjectIsMadeAndSaved)
{
    TestInstallation inst;
    ASSERT_TRUE(inst.valid());
    AppDriver app;
    app.dialogs.inputAnswers.push_back(u"laden"_qs);
    app.trigger("neumenu");
    EXPECT_EQ(app.dialogs.shown.last(), u"information: Venalto: "_qs + projectText::kCreated);
    app.dialogs.shown.clear();
    app.trigger("menuspeichern");
    ASSERT_FALSE(app.dialogs.shown.isEmpty());
    EXPECT_EQ(app.dialogs.shown.last(), u"message: "_qs + projectText::kSaved)
        << app.dialogs.shown.join(u'\n').toStdString();
}

} // namespace
