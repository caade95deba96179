#pragma once
// What the project commands need from the main window. The window implements
// it over its controls; tests implement it without widgets.
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"

#include <optional>

namespace venalto {

class ArticleTable;
class CredentialStore;
class Dialogs;

class ProjectWindow {
public:
    // The project-open state is entered in three pieces, in this order.
    enum class OpenStep {
        PublishItems, // menu "&Extras", "&Vorschau", "Shopseiten &hochladen"; start hint hidden
        ProjectItems, // "Projekt &speichern", "Shopseiten &exportieren"
        TabPages,     // the tab pages, "Artikeleingabe" first
    };

    virtual ~ProjectWindow() = default;

    virtual ProjectSettings settings() const = 0;
    virtual void setSettings(const ProjectSettings &s) = 0;
    virtual ProjectPaths paths() const = 0;
    virtual void setPaths(const ProjectPaths &p) = 0;
    // The label `projektname`.
    virtual void setProjectName(const QString &name) = 0;
    virtual void showProjectOpen(OpenStep step) = 0;
    // "Projekt &speichern" is visible.
    virtual bool isProjectOpen() const = 0;

    virtual ArticleTable &articleTable() = 0; // `artikeldaten`
    virtual CredentialStore &credentials() = 0;
    virtual Dialogs &dialogs() = 0;

    // Ends the program.
    virtual void closeProgram() = 0;

    // The settings as the last load, save or "&Neu" left them, so that
    // switching the project can tell whether anything typed since would be
    // lost. The window may keep them itself.
    virtual void markSaved() { m_saved = settings(); }
    virtual bool hasUnsavedChanges() const { return isProjectOpen() && m_saved && settings() != *m_saved; }

private:
    std::optional<ProjectSettings> m_saved;
};

} // namespace venalto
