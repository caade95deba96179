#pragma once
// The whole program in a test: Application with scripted dialogs and a
// recording launcher, and the few looks into its window the tests need.
#include "HttpFetch.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/Application.h"
#include "app/Thaupt.h"

#include <QAction>
#include <QHash>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace venalto::test {

class RecordingLauncher : public Launcher {
public:
    QStringList opened;
    bool starts = true; // false: as where no browser can be started
    void open(const QString &pathOrUrl) override { opened << pathOrUrl; }
    bool tryOpen(const QString &pathOrUrl) override
    {
        open(pathOrUrl);
        return starts;
    }
};

// The password store of tests that need no keyring.
class MemoryStore : public CredentialStore {
public:
    QHash<QString, QString> secrets;
    void store(const QString &key, const QString &secret) override { secrets.insert(key, secret); }
    std::optional<QString> fetch(const QString &key) override
    {
        // value() gives a null string for an unknown key, so this check keeps a missing secret
        // apart from one stored empty.
        if (!secrets.contains(key))
            return std::nullopt;
        return secrets.value(key);
    }
};

class AppDriver : public Application {
public:
    explicit AppDriver(std::unique_ptr<CredentialStore> store = nullptr)
        : Application(std::move(store))
    {
        // The members below are already built when this body runs, so the window gets addresses of
        // live objects.
        window().setDialogs(&dialogs);
        window().setLauncher(&launcher);
    }

    ScriptedDialogs dialogs;
    RecordingLauncher launcher;

    // Triggers a visible menu item, as the trader would.
    void trigger(const char *item)
    {
        QAction *a = window().findChild<QAction *>(QLatin1String(item));
        // A failed ASSERT returns from this helper alone; the calling test runs on.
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
        // ASSERT needs a void function, so a miss is only recorded here and null still goes to the
        // caller.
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
        // The page's object name, such as artikel, not its tab title; empty when no page is
        // current.
        return page ? page->objectName() : QString();
    }
    int statusbarValue() { return control<QProgressBar>("statusbar")->value(); }
};

} // namespace venalto::test
