#pragma once
// The composition root of the windowed program: owns the main window and
// what its commands work on, for the program's whole run.
#include "catalogue/ArticleTable.h"
#include "catalogue/ValueLists.h"
#include "platform/CredentialStore.h"
#include "platform/keychain/SessionCredentialStore.h"
#include "publish/Publisher.h"

#include <QApplication>
#include <functional>
#include <memory>

namespace venalto {

// The last line of the default error handler: an error that escapes an event
// handler is shown in a plain message box instead of ending the program.
// The window's own commands catch theirs already (Thaupt::guarded).
class GuiApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

class ArticleTab;
class TForm2;
class Thaupt;

class Application {
public:
    // store keeps the FTP passwords: the desktop's keyring unless a test
    // passes its own; where it cannot be reached, they last for the session.
    explicit Application(std::unique_ptr<CredentialStore> store = nullptr);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    Thaupt &window() { return *m_window; }
    ArticleTable &artikeldaten() { return *m_table; }
    ArticleTab &articleTab() { return *m_tab; }
    TForm2 &form2() { return *m_form2; }

    // Maximised, in the no-project state.
    void show();

    // The window's start: shown, then a start-up failure in a warning box
    // and each notice of the start-up in an information box, then the
    // project named on the command line (if any) loaded as "Projekt &laden"
    // loads it.
    void start(const QStringList &notices, const QString &projectFile = {}, const QString &failure = {});

    // "Projekt &laden" of this file, without the dialog; a failure is shown
    // as the menu command's are.
    void loadProject(const QString &projectFile);

    // "&Extras" / "&Excel Import".
    void ExcelImport1Click();

private:
    class WindowDialogs;
    void publish(void (*command)(PublishContext &));
    void askPassword();

    std::unique_ptr<ArticleTable> m_table;
    std::unique_ptr<SessionCredentialStore> m_store;
    ValueLists m_lists;
    Publisher m_publisher{Publisher::Notices::OncePerProgramRun};
    std::unique_ptr<Dialogs> m_tabDialogs;
    std::unique_ptr<Dialogs> m_importDialogs;
    // Last, so that it goes first: its widgets use everything above.
    std::unique_ptr<Thaupt> m_window;
    std::function<void(const QString &)> m_loadFile;
    ArticleTab *m_tab = nullptr;
    TForm2 *m_form2 = nullptr;
};

// German texts for Qt's own dialog buttons and labels, when installed.
void installGermanTranslations();

} // namespace venalto
