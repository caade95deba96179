#pragma once
// The whole program in a test: Application with scripted dialogs and a
// recording launcher, and the few looks into its window the tests need.
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "app/Thaupt.h"

#include <QAction>
#include <QByteArray>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace venalto::test {

class RecordingLauncher : public Launcher {
public:
    QStringList opened;
    void open(const QString &pathOrUrl) override { opened << pathOrUrl; }
};

class AppDriver : public Application {
public:
    explicit AppDriver(std::unique_ptr<CredentialStore> store = nullptr)
        : Application(std::move(store))
    {
        window().setDialogs(&dialogs);
        window().setLauncher(&launcher);
    }

    ScriptedDialogs dialogs;
    RecordingLauncher launcher;

    // Triggers a visible menu item, as the trader would.
    void trigger(const char *item)
    {
        QAction *a = window().findChild<QAction *>(QLatin1String(item));
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isVisible()) << item;
        a->trigger();
    }
    void nav(const char *key)
    {
        auto *b = window().findChild<QToolButton *>(QLatin1String("nav_") + QLatin1String(key));
        ASSERT_NE(b, nullptr) << key;
        b->click();
    }
    template <typename T> T *control(const char *name)
    {
        T *c = window().findChild<T *>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QString articleName() { return control<QLineEdit>("DBEdit1")->text(); }
    QStringList groupItems()
    {
        QStringList items;
        auto *combo = control<QComboBox>("artikelgruppe");
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    QString currentPage()
    {
        QWidget *page = control<QTabWidget>("PageControl1")->currentWidget();
        return page ? page->objectName() : QString();
    }
    int statusbarValue() { return control<QProgressBar>("statusbar")->value(); }
};

struct Fetched {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// One GET with the event loop running, so that a server of this process
// answers too; no proxy.
inline Fetched fetch(const QUrl &url)
{
    QNetworkAccessManager net;
    net.setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = net.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    if (reply->isFinished()) {
        f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        f.contentType = reply->rawHeader("Content-Type");
        f.body = reply->readAll();
    }
    delete reply;
    return f;
}

} // namespace venalto::test
