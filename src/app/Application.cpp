#include "app/Application.h"

#include "app/ArticleTab.h"
#include "app/QtDialogs.h"
#include "app/ShowErrors.h"
#include "app/TForm2.h"
#include "app/Thaupt.h"
#include "app/ThauptProjectWindow.h"
#include "catalogue/DbfArticleTable.h"
#include "platform/keychain/KeychainCredentialStore.h"
#include "platform/keychain/SessionCredentialStore.h"
#include "project/ProjectCommands.h"
#include "project/ProjectFile.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>

namespace venalto {

bool GuiApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        QtDialogs(activeWindow()).message(errorMessage(e));
    }
    return false;
}

// The dialogs of the window as they are at the moment of asking: the window
// may be given other dialogs after the tab and the import window were made.
class Application::WindowDialogs : public Dialogs {
public:
    WindowDialogs(Thaupt &window, QWidget *ownParent) : m_window(window), m_own(ownParent) {}
    void setOwnParent(QWidget *parent) { m_own = QtDialogs(parent); }

    void message(const QString &text) override { target().message(text); }
    bool confirm(const QString &text) override { return target().confirm(text); }
    bool okCancel(const QString &text) override { return target().okCancel(text); }
    Answer yesNoCancel(const QString &text) override { return target().yesNoCancel(text); }
    void warning(const QString &caption, const QString &text) override { target().warning(caption, text); }
    void information(const QString &caption, const QString &text) override { target().information(caption, text); }
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &initial) override
    {
        return target().input(caption, prompt, initial);
    }
    std::optional<QString> password(const QString &caption, const QString &prompt) override
    {
        return target().password(caption, prompt);
    }
    std::optional<QString> openFile(const QString &title, const QList<FileFilter> &filters, const QString &startFolder,
                                    bool pictures) override
    {
        return target().openFile(title, filters, startFolder, pictures);
    }
    std::optional<QString> saveFile(const QString &title, const QList<FileFilter> &filters,
                                    const QString &startFolder) override
    {
        return target().saveFile(title, filters, startFolder);
    }
    std::optional<QString> pickFolder(const QString &title, const QString &statusLine,
                                      const QString &startFolder) override
    {
        return target().pickFolder(title, statusLine, startFolder);
    }
    bool trustServer(const QString &text) override { return target().trustServer(text); }
    void showList(const QString &caption, const QString &summary, const QStringList &lines) override
    {
        target().showList(caption, summary, lines);
    }

private:
    // The window's own boxes belong on top of the window that asks.
    Dialogs &target() { return m_window.hasOwnDialogs() ? m_own : m_window.dialogs(); }

    Thaupt &m_window;
    QtDialogs m_own;
};

Application::Application(std::unique_ptr<CredentialStore> store)
    : m_table(makeDbfArticleTable()),
      m_store(std::make_unique<SessionCredentialStore>(
          store ? std::move(store) : std::make_unique<KeychainCredentialStore>(),
          [this](const QString &notice) { m_window->dialogs().information(projectText::kBoxCaption, notice); }))
{
    // Dialogs are windows of their own and inherit no font from the main window.
    QFont font = QApplication::font();
    font.setFamily(u"Arial"_qs);
    QApplication::setFont(font);
    m_window = std::make_unique<Thaupt>();
    Thaupt &w = *m_window;

    m_tabDialogs = std::make_unique<WindowDialogs>(w, &w);
    m_tab = new ArticleTab(*m_table, m_lists, *m_tabDialogs, w.paths(), w.artikelPage());
    auto *page = new QVBoxLayout(w.artikelPage());
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_tab);
    m_table->afterOpen = [this] { m_tab->artikeldatenAfterOpen(); };
    m_table->afterPost = [this] { m_tab->artikeldatenAfterPost(); };

    // Created hidden; its boxes are parented to it once it exists.
    auto importDialogs = std::make_unique<WindowDialogs>(w, &w);
    m_form2 = new TForm2(*m_table, *importDialogs, &w);
    importDialogs->setOwnParent(m_form2);
    m_importDialogs = std::move(importDialogs);
    m_form2->hide();
    m_form2->afterImport = [this] {
        m_tab->refresh();
        // The import's first row posts an edit left open on the tab.
        m_tab->showPostReport();
    };

    // Both table commands switch the table; "&Neu" may fail with it closed:
    // the tab then shows nothing rather than a stale article.
    m_loadFile = installProjectCommands(w, *m_table, *m_store, [this] { m_tab->refresh(); });
    w.setCommand(u"menuexport"_qs, [this] { publish(&menuexportClick); });
    w.setCommand(u"vorschau"_qs, [this] { publish(&vorschauClick); });
    w.setCommand(u"hochladen"_qs, [this] { publish(&hochladenClick); });
    w.setCommand(u"probelauf"_qs, [this] { publish(&probelaufClick); });
    w.setCommand(u"ExcelImport1"_qs, [this] { ExcelImport1Click(); });
    m_publisher.uploadJob().runningChanged = [&w](bool running) { w.setUploadRunning(running); };
    QObject::connect(&w, &Thaupt::uploadCancelClicked, &w, [this] { m_publisher.uploadJob().cancel(); });

    // The close button ends the program at once, also while the import
    // window is open.
    QObject::connect(&w, &Thaupt::closed, &w, [this] {
        m_form2->hide();
        QCoreApplication::quit();
    });
}

Application::~Application()
{
    m_table->afterOpen = nullptr;
    m_table->afterPost = nullptr;
    m_window.reset();
}

void Application::show()
{
    m_window->showMaximized();
}

void Application::start(const QStringList &notices, const QString &projectFile, const QString &failure)
{
    show();
    if (!failure.isEmpty())
        m_window->dialogs().warning(projectText::kBoxCaption, failure);
    for (const QString &notice : notices)
        m_window->dialogs().information(projectText::kBoxCaption, notice);
    if (!projectFile.isEmpty())
        loadProject(projectFile);
}

void Application::loadProject(const QString &projectFile)
{
    // The dialog offers only files that exist; a name typed on the command
    // line may not.
    // Anything else that is there (a folder, a FIFO) the load refuses itself.
    const QFileInfo info(projectFile);
    if (!info.exists() && !info.isSymLink()) {
        m_window->dialogs().warning(projectText::kBoxCaption, projectText::kNoProjectFile.arg(info.absoluteFilePath()));
        return;
    }
    m_loadFile(projectFile);
}

void Application::ExcelImport1Click()
{
    m_form2->show();
    m_form2->raise();
    m_form2->activateWindow();
}

void Application::askPassword()
{
    // Without a keyring nothing is stored: the upload asks for what the
    // field lacks, and the field keeps it for the session.
    Thaupt &w = *m_window;
    ProjectSettings s = w.settings();
    if (!m_store->sessionOnly() || !s.passwort.isEmpty() || s.ftpserver.isEmpty())
        return;
    const std::optional<QString> typed = w.dialogs().password(
        projectText::kBoxCaption,
        QStringLiteral("Bitte geben Sie das Passwort für den Server %1 ein:").arg(s.ftpserver));
    if (!typed || typed->isEmpty())
        return;
    s.passwort = *typed;
    w.setSettings(s);
}

void Application::publish(void (*command)(PublishContext &))
{
    Thaupt &w = *m_window;
    if (command == &hochladenClick || command == &probelaufClick)
        askPassword();
    const ProjectSettings settings = w.settings();
    PublishContext ctx = m_publisher.context(settings, w.paths(), *m_table, w.dialogs(), w.launcher(),
                                             w.statusbarProgress(), w.ftpstatusProgress());
    ctx.generated = [&w](const QString &folder, int files) { w.showGenerated(folder, files); };
    // A server the trader trusts goes into the settings like every other
    // field and is saved with them: the project file never pairs it with
    // another server than the one the settings name.
    ctx.upload.rememberFingerprint = [&w](const QString &fingerprint) { w.setTrustedFingerprint(fingerprint); };
    // While it runs, nothing else may reach the table or start a command,
    // the import window included. A run walks the table and may stop
    // anywhere on its way; the tab must show the record the table stands
    // on, or the next edit goes to another article than the one shown.
    const bool importEnabled = m_form2->isEnabled();
    m_form2->setEnabled(false);
    w.beginRun();
    auto done = [&] {
        m_form2->setEnabled(importEnabled);
        w.endRun();
        m_tab->refresh();
        // The run's walk posts an edit left open on the tab.
        m_tab->showPostReport();
    };
    try {
        command(ctx);
    } catch (...) {
        done();
        throw;
    }
    done();
}

void installGermanTranslations()
{
    auto *translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), u"qtbase"_qs, u"_"_qs,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace venalto
