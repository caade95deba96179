#pragma once
// The main window as the project commands see it, and the wiring of the four
// commands of the menu "Datei" that create, load, save and quit a project.
#include "project/ProjectWindow.h"

#include <functional>

namespace venalto {

class Thaupt;

class ThauptProjectWindow : public ProjectWindow {
public:
    // table and store must outlive the window's commands.
    ThauptProjectWindow(Thaupt &window, ArticleTable &table, CredentialStore &store);

    ProjectSettings settings() const override;
    void setSettings(const ProjectSettings &s) override;
    ProjectPaths paths() const override;
    void setPaths(const ProjectPaths &p) override;
    void setProjectName(const QString &name) override;
    void showProjectOpen(OpenStep step) override;
    bool isProjectOpen() const override;
    ArticleTable &articleTable() override { return m_table; }
    CredentialStore &credentials() override { return m_store; }
    Dialogs &dialogs() override;
    void closeProgram() override;
    void markSaved() override;
    bool hasUnsavedChanges() const override;

private:
    Thaupt &m_window;
    ArticleTable &m_table;
    CredentialStore &m_store;
};

// Sets the handlers of "neumenu", "menuladen", "menuspeichern", "menuende"
// and "demoanlegen" on window. Errors are shown by the window's default
// handler. afterTableCommand runs after "&Neu", "Projekt &laden" and the
// demo, also when they fail: each may change the table, and what shows it
// must follow. Returns "Projekt &laden" of a given file, without the dialog.
std::function<void(const QString &)> installProjectCommands(Thaupt &window, ArticleTable &table, CredentialStore &store,
                                                            std::function<void()> afterTableCommand = {});

} // namespace venalto
