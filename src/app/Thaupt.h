#pragma once
// The main window (form "haupt"): the status area, the start hint, the eight
// tab pages with every project setting, the main menu and its two states.
// The settings live in the controls; settings() and setSettings() are the
// only way in or out, so nothing else ever touches a widget.
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "platform/Progress.h"
#include "project/ProjectPaths.h"
#include "project/ProjectSettings.h"

#include <QHash>
#include <QMainWindow>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace venalto {

class RadioGroup;

class Thaupt : public QMainWindow {
    Q_OBJECT
public:
    explicit Thaupt(QWidget *parent = nullptr);
    ~Thaupt() override;

    ProjectSettings settings() const;
    void setSettings(const ProjectSettings &settings);

    ProjectPaths &paths() { return m_paths; }
    const ProjectPaths &paths() const { return m_paths; }

    // The project-open state is entered in steps, so that a command failing
    // half-way leaves the window as far as it got.
    void setProjectName(const QString &name);
    // Hides the start hint; shows "&Vorschau", "Shopseiten &hochladen", "&Extras".
    void showPublishItems();
    // Shows "Projekt &speichern" and "Shopseiten &exportieren".
    void showSaveItems();
    // Shows the tab pages; the first time with "Artikeleingabe" current.
    void showPages();
    // All three steps at once.
    void showProjectOpen();
    // A project is open once "Projekt &speichern" is offered.
    bool isProjectOpen() const;
    bool pagesShown() const;

    Dialogs &dialogs() { return *m_dialogs; }
    // True while the window's own Qt dialogs are in use (no setDialogs).
    bool hasOwnDialogs() const { return m_dialogs == m_qtDialogs.get(); }
    Launcher &launcher() { return *m_launcher; }
    Progress &statusbarProgress() { return *m_statusbarProgress; }
    Progress &ftpstatusProgress() { return *m_ftpstatusProgress; }
    // nullptr goes back to the window's own Qt implementation.
    void setDialogs(Dialogs *dialogs);
    void setLauncher(Launcher *launcher);

    // Runs handler when the menu item of that object name is triggered
    // ("neumenu", "menuladen", "menuspeichern", "menuexport", "hochladen",
    // "vorschau", "menuende", "ExcelImport1", "demoanlegen", and "probelauf"
    // of the button on "FTP Daten"). Without a handler, "menuende"
    // closes the window and the others do nothing.
    void setCommand(const QString &menuItemObjectName, std::function<void()> handler);
    // The default error handler: runs work; an error escaping it is shown in
    // a plain message box and the window stays usable.
    void guarded(const std::function<void()> &work);

    // A generation run or upload: menus closed, the menu bar and the pages
    // disabled so that no second command starts, closing put off until the
    // end. While it lasts, keepPainting() lets the window repaint itself.
    void beginRun();
    void endRun();
    bool running() const { return m_running; }
    static void keepPainting();
    // The upload of a run is on: "Abbrechen" beside the upload bar shows,
    // and the menus open again (their commands still wait for the run's
    // end). Off: the button hides, the menus as beginRun left them.
    void setUploadRunning(bool running);

    // Under the status area after an export or preview: where the shop was
    // written and how many files, with "Ordner öffnen".
    void showGenerated(const QString &folder, int files);

    // The server the trader just trusted, shown on "FTP Daten".
    void setTrustedFingerprint(const QString &fingerprint);

    // The settings as the last load, save or "&Neu" left them.
    void markSaved() { m_saved = settings(); }
    bool hasUnsavedChanges() const { return isProjectOpen() && m_saved && settings() != *m_saved; }

    // The empty page "Artikeleingabe", to be filled by the article editing.
    QWidget *artikelPage() { return m_artikel; }

    // The picture dialog `opim` (also used for article pictures); nullopt
    // when cancelled.
    std::optional<QString> showPictureDialog();
    static QList<FileFilter> opimFilters();
    static QString termsDialogTitle() { return QStringLiteral("AGB als Textdatei (agb.txt)"); }
    static QList<FileFilter> termsDialogFilters();

    // Help menu.
    void menuindexClick();
    void ueberClick();
    // Tab "Optionen A".
    void Button2Click();   // "Logo wählen"
    void bildwegClick();   // "Kein Logo"
    void Button4Click();   // "Datei auswählen !"
    void eigeneagbClick(); // indicator from data folder + "agb.txt"
    // Tab "Recht & Euro".
    void rechtClick();                      // the mode switched by the user
    void widerrufBearbeitenClick();         // "widerruf.txt" in the editor window
    void datenschutzBearbeitenClick();      // "datenschutz.txt" in the editor window
    void impressumBearbeitenClick();        // "impressum.txt" in the editor window
    void barrierefreiheitBearbeitenClick(); // "barrierefreiheit.txt" in the editor window

signals:
    // "Abbrechen" beside the upload bar.
    void uploadCancelClicked();
    // The window was closed, by "&Beenden" or its own close button.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildStatusArea(QWidget *central);
    void buildResultRow(QWidget *central);
    void buildMenu();
    void buildPages();
    struct FormRow {
        QString ProjectSettings::*field;
        const char16_t *name;
        const char16_t *label;
    };
    QGroupBox *formBox(std::initializer_list<FormRow> rows);
    QGroupBox *buildWiderrufWahl();
    QGroupBox *buildAusland();
    QGroupBox *buildSuchmaschinen();
    QWidget *buildAnschrift();
    QWidget *buildBankdaten();
    QWidget *buildFtpdaten();
    QGroupBox *buildTransport();
    QGroupBox *buildSync();
    void protokollChanged(int index, bool chosenByUser);
    struct VersandFields;
    QWidget *buildVersand(const VersandFields &f);
    QWidget *buildOptionenA();
    QWidget *buildOptionenB();
    QWidget *buildRecht();
    QWidget *buildRechtTexte();
    void showRecht(bool on);
    void editRechtText(const QString &fileName, const QString &title);
    QLineEdit *textField(QString ProjectSettings::*field, const QString &objectName);
    QCheckBox *flagField(bool ProjectSettings::*field, const QString &objectName, const QString &caption);
    QPlainTextEdit *linesField(QStringList ProjectSettings::*field, const QString &objectName);
    void setTermsDone(bool done);
    void triggered(const QString &objectName);

    ProjectPaths m_paths;
    std::unique_ptr<Dialogs> m_qtDialogs;
    std::unique_ptr<Launcher> m_qtLauncher;
    std::unique_ptr<Progress> m_statusbarProgress;
    std::unique_ptr<Progress> m_ftpstatusProgress;
    Dialogs *m_dialogs = nullptr;
    Launcher *m_launcher = nullptr;
    QHash<QString, std::function<void()>> m_commands;
    bool m_pagesShownOnce = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    std::optional<ProjectSettings> m_saved;

    QLabel *m_projektname = nullptr;
    QLabel *m_labela = nullptr;
    QProgressBar *m_statusbar = nullptr;
    QProgressBar *m_ftpstatus = nullptr;
    QWidget *m_ergebnisZeile = nullptr;
    QLabel *m_ergebnis = nullptr;
    QString m_ergebnisOrdner;
    QPushButton *m_uploadCancel = nullptr;
    QTabWidget *m_pages = nullptr;
    QWidget *m_artikel = nullptr;
    QHash<QString, QAction *> m_items;
    QMenu *m_extras = nullptr;

    std::vector<std::pair<QString ProjectSettings::*, QLineEdit *>> m_texts;
    std::vector<std::pair<bool ProjectSettings::*, QCheckBox *>> m_flags;
    std::vector<std::pair<QStringList ProjectSettings::*, QPlainTextEdit *>> m_lines;
    QComboBox *m_protokoll = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_fingerabdruck = nullptr;
    QSpinBox *m_verbindungen = nullptr;
    QLabel *m_unverschluesselt = nullptr;
    bool m_plainFtpNoticeShown = false;
    QRadioButton *m_keineagb = nullptr;
    QRadioButton *m_mailagb = nullptr;
    QRadioButton *m_eigeneagb = nullptr;
    QCheckBox *m_erledigt = nullptr;
    QCheckBox *m_nichterledigt = nullptr;
    QLabel *m_logo = nullptr;
    RadioGroup *m_land = nullptr;
    RadioGroup *m_wie = nullptr;
    RadioGroup *m_asort = nullptr;
    QCheckBox *m_recht = nullptr;
    QWidget *m_rechtBank = nullptr; // IBAN and BIC, shown in the mode
    QLabel *m_ibanHinweis = nullptr;
    QWidget *m_siebentageBox = nullptr; // hidden in the mode
    QWidget *m_bestellweg = nullptr;    // the way orders take, available in the mode
    QRadioButton *m_bestellwegMail = nullptr;
    QRadioButton *m_bestellwegWebspace = nullptr;
    QComboBox *m_widerrufsbeginn = nullptr;  // [Recht] Widerrufsbeginn
    QComboBox *m_ruecksendekosten = nullptr; // [Recht] Ruecksendekosten
    QComboBox *m_verfuegbarkeit = nullptr;   // [Recht] Verfuegbarkeit: lieferbar, aufBestellung
    QString m_verfuegbarkeitRead;            // as the project had it, kept while the first choice stands
};

} // namespace venalto
