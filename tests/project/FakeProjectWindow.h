#pragma once
// The main window as the project commands see it, without widgets: the
// settings and paths it holds, the pieces of the project-open state it has
// shown, and whether it was closed.
#include "platform/CredentialStore.h"
#include "platform/Error.h"
#include "project/ProjectWindow.h"

#include "MemoryArticleTable.h"
#include "ScriptedDialogs.h"

#include <QMap>
#include <vector>

namespace venalto::test {

// Secrets in memory; refuses with its own message when told to.
class MemoryCredentialStore : public CredentialStore {
public:
    QMap<QString, QString> secrets;
    QString refusal; // non-empty: store() and fetch() throw this

    void store(const QString &key, const QString &secret) override
    {
        if (!refusal.isEmpty())
            throw Error(refusal);
        secrets.insert(key, secret);
    }
    std::optional<QString> fetch(const QString &key) override
    {
        if (!refusal.isEmpty())
            throw Error(refusal);
        if (!secrets.contains(key))
            return std::nullopt;
        return secrets.value(key);
    }
};

class FakeProjectWindow : public ProjectWindow {
public:
    explicit FakeProjectWindow(ProjectPaths startup, CredentialStore *store = nullptr)
        : m_paths(std::move(startup)), m_store(store ? store : &memoryStore)
    {
    }

    ProjectSettings settings() const override { return m_settings; }
    void setSettings(const ProjectSettings &s) override { m_settings = s; }
    ProjectPaths paths() const override { return m_paths; }
    void setPaths(const ProjectPaths &p) override { m_paths = p; }
    void setProjectName(const QString &name) override { projektname = name; }
    void showProjectOpen(OpenStep step) override { shownSteps.push_back(step); }
    bool isProjectOpen() const override
    {
        for (OpenStep s : shownSteps)
            if (s == OpenStep::ProjectItems)
                return true;
        return false;
    }
    ArticleTable &articleTable() override { return realTable ? *realTable : table; }
    CredentialStore &credentials() override { return *m_store; }
    Dialogs &dialogs() override { return scripted; }
    void closeProgram() override { closed = true; }

    ProjectSettings &s() { return m_settings; }

    ScriptedDialogs scripted;
    MemoryArticleTable table;
    ArticleTable *realTable = nullptr; // the dBase table instead of the one in memory
    MemoryCredentialStore memoryStore;
    QString projektname = QStringLiteral("Kein aktuelles Projekt!");
    std::vector<OpenStep> shownSteps;
    bool closed = false;

private:
    ProjectSettings m_settings;
    ProjectPaths m_paths;
    CredentialStore *m_store;
};

} // namespace venalto::test
