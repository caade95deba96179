/*
 * Connects the project commands to the main window: an adapter forwards their requests to it, and
 * an installer binds them to the window's named commands. The handlers and the returned file
 * loader share one adapter, so they act on the same window, table and store.
 */
#include "app/ThauptProjectWindow.h"

#include "app/Thaupt.h"
#include "catalogue/DbfArticleTable.h"
#include "project/ProjectCommands.h"

#include <QCoreApplication>
#include <memory>

namespace venalto {

// Keeps references only, so window, table and store must outlive this object and every handler
// that shares it.
ThauptProjectWindow::ThauptProjectWindow(Thaupt &window, ArticleTable &table, CredentialStore &store)
    : m_window(window), m_table(table), m_store(store)
{}

ProjectSettings ThauptProjectWindow::settings() const
{
    return m_window.settings();
}

void ThauptProjectWindow::setSettings(const ProjectSettings &s)
{
    m_window.setSettings(s);
}

ProjectPaths ThauptProjectWindow::paths() const
{
    return m_window.paths();
}

void ThauptProjectWindow::setPaths(const ProjectPaths &p)
{
    // Assigns through what the window's paths() returns, replacing all paths at once.
    m_window.paths() = p;
}

void ThauptProjectWindow::setProjectName(const QString &name)
{
    m_window.setProjectName(name);
}

void ThauptProjectWindow::showProjectOpen(OpenStep step)
{
    // There is no default branch: a step without a case leaves the window as it is.
    switch (step) {
    case OpenStep::PublishItems: m_window.showPublishItems(); break;
    case OpenStep::ProjectItems: m_window.showSaveItems(); break;
    case OpenStep::TabPages: m_window.showPages(); break;
    }
}

bool ThauptProjectWindow::isProjectOpen() const
{
    return m_window.isProjectOpen();
}

Dialogs &ThauptProjectWindow::dialogs()
{
    return m_window.dialogs();
}

void ThauptProjectWindow::closeProgram()
{
    m_window.close();
    // The Excel import window may still be shown; the program ends anyway.
    QCoreApplication::quit();
}

void ThauptProjectWindow::markSaved()
{
    m_window.markSaved();
}

bool ThauptProjectWindow::hasUnsavedChanges() const
{
    return m_window.hasUnsavedChanges();
}

std::function<void(const QString &)> installProjectCommands(Thaupt &window, ArticleTable &table, CredentialStore &store,
                                                            std::function<void()> afterTableCommand)
{
    auto pw = std::make_shared<ThauptProjectWindow>(window, table, store);
    // Runs the follow-up whether the command returns or throws, then rethrows so the caller still
    // sees the error. An empty follow-up is skipped.
    auto afterAlways = [after = std::move(afterTableCommand)](const std::function<void()> &command) {
        try {
            command();
        } catch (...) {
            if (after)
                after();
            throw;
        }
        if (after)
            after();
    };
    window.setCommand(QStringLiteral("neumenu"), [pw, afterAlways] { afterAlways([&] { neuClick(*pw); }); });
    window.setCommand(QStringLiteral("menuladen"), [pw, afterAlways] { afterAlways([&] { ladenClick(*pw); }); });
    // Saving and ending run without the follow-up.
    window.setCommand(QStringLiteral("menuspeichern"), [pw] { speichernClick(*pw); });
    window.setCommand(QStringLiteral("menuende"), [pw] { endeClick(*pw); });
    window.setCommand(QStringLiteral("demoanlegen"), [pw, afterAlways] {
        afterAlways([&] {
            // The demo gets its own table, destroyed before the follow-up runs, even when
            // demoClick throws.
            const std::unique_ptr<ArticleTable> demoTable = makeDbfArticleTable();
            demoClick(*pw, *demoTable);
        });
    });
    // A given file loads the same way, its errors shown by the window's
    // default handler as the menu's are.
    return [pw, afterAlways, &window](const QString &file) {
        // With guarded outermost, the follow-up has already run when a load error reaches it.
        window.guarded([&] { afterAlways([&] { projektLaden(*pw, file); }); });
    };
}

} // namespace venalto
