/*
 * Builds the main window's frame and decides which commands may run. The constructor creates the
 * status area, result row, start hint, tab pages and menu; menu actions and the trial-run button
 * then meet in triggered(), which looks up the handler stored by setCommand() and runs it through
 * guarded(). beginRun() and endRun() bracket a long run, and the m_running flag they set makes
 * triggered() drop commands and closeEvent() put the close off. The project state has no variable
 * of its own: it is read from which menu items and pages are shown.
 */
#include "app/Thaupt.h"

#include "app/BarProgress.h"
#include "app/PictureFilters.h"
#include "app/PlainLabel.h"
#include "app/QtDialogs.h"
#include "app/QtLauncher.h"
#include "app/ShowErrors.h"
#include "platform/fileops/CopyJob.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace venalto {

namespace {

// Both bars count from 0 to 100 and start empty; their captions are separate labels, so the bar
// itself shows no percentage.
QProgressBar *progressBar(const QString &objectName, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setFixedWidth(220);
    return bar;
}

// The title and the "Info" box: the name and the version the build gives
// (the project's version in CMakeLists.txt).
const QString kNameAndVersion = QStringLiteral("Venalto V" VENALTO_VERSION);

} // namespace

// The order matters: buildStatusArea() creates the two bars that the BarProgress objects wrap
// further down, and m_pages has to exist before buildPages() adds tabs to it.
Thaupt::Thaupt(QWidget *parent)
    : QMainWindow(parent), m_paths(startupPaths()), m_qtDialogs(std::make_unique<QtDialogs>(this)),
      m_qtLauncher(std::make_unique<QtLauncher>())
{
    setObjectName(u"haupt"_qs);
    setWindowTitle(kNameAndVersion);
    QFont f = font();
    f.setFamily(u"Arial"_qs);
    setFont(f);
    // From here on dialogs() and launcher() can be dereferenced; the raw pointers own nothing, the
    // two unique_ptr members do.
    m_dialogs = m_qtDialogs.get();
    m_launcher = m_qtLauncher.get();

    // Parented to the window at once, because showRecht(), called at the end of buildPages(),
    // searches the window's object tree for its controls.
    auto *central = new QWidget(this);
    central->setObjectName(u"zentral"_qs);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(8);
    buildStatusArea(central);
    buildResultRow(central);

    m_labela = plainLabel(u"Bitte laden Sie zuerst ein Projekt oder starten Sie ein Neues."_qs, u"labela"_qs, central);
    m_labela->setAlignment(Qt::AlignCenter);
    QFont hint = m_labela->font();
    hint.setPointSizeF(hint.pointSizeF() * 1.6);
    hint.setBold(true);
    m_labela->setFont(hint);
    layout->addWidget(m_labela, 1);

    m_pages = new QTabWidget(central);
    m_pages->setObjectName(u"PageControl1"_qs);
    buildPages();
    m_pages->setVisible(false);
    layout->addWidget(m_pages, 1);
    // Takes the room only while neither the hint nor the pages are shown
    // (a "&Neu" that stopped half-way): the status area stays its own height.
    layout->addStretch(0);
    setCentralWidget(central);

    m_statusbarProgress = std::make_unique<BarProgress>(m_statusbar);
    m_ftpstatusProgress = std::make_unique<BarProgress>(m_ftpstatus);
    m_ftpstatusProgress->setStep(1);
    buildMenu();

    // The restored window sits in the middle of the screen.
    resize(1100, 740);
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // On an available area of 1920 x 1040 at the origin, the centre is (959, 519) and that of
        // an 1100 x 740 window (549, 369), so it moves to (410, 150).
        move(avail.center() - rect().center());
    }
}

Thaupt::~Thaupt() = default;

// Ignoring the event keeps the window open, and the early return means that closed() is not
// emitted for a close that was put off.
void Thaupt::closeEvent(QCloseEvent *event)
{
    // A run cannot stop half-way; the window closes as soon as it is done.
    if (m_running) {
        // Remembered for endRun(), which closes the window then. The button below is asked with
        // isHidden(), its own state, so the answer does not depend on the window being on screen.
        m_closeAfterRun = true;
        // An upload may take minutes: it stops as with "Abbrechen".
        if (!m_uploadCancel->isHidden())
            emit uploadCancelClicked();
        event->ignore();
        return;
    }
    // Closing asks nothing: unsaved settings are lost.
    QMainWindow::closeEvent(event);
    emit closed();
}

// Popups are closed in a loop, since a submenu can be open on top of its menu. repaint() draws the
// disabled state at once, where update() would wait for the event loop, which the run may keep
// busy.
void Thaupt::beginRun()
{
    // A menu the run was started from would stay painted over the window.
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_running = true;
    m_closeAfterRun = false;
    menuBar()->setEnabled(false);
    m_pages->setEnabled(false);
    repaint();
    keepPainting();
}

// m_running is cleared first, because closeEvent() refuses while it is set. Should another run
// begin before the queued close arrives, that close is put off again in the same way.
void Thaupt::endRun()
{
    m_running = false;
    menuBar()->setEnabled(true);
    m_pages->setEnabled(true);
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        // After the command has returned: the close ends the program.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// Outside a run the menu bar is left alone; otherwise a call with false after endRun() would
// disable it for good.
void Thaupt::setUploadRunning(bool running)
{
    m_uploadCancel->setVisible(running);
    m_uploadCancel->setEnabled(running);
    if (m_running)
        menuBar()->setEnabled(running);
}

void Thaupt::keepPainting()
{
    keepWindowsPainting();
}

// Needs the layout of central to exist already, as the finished panel is added to it in the last
// line.
void Thaupt::buildStatusArea(QWidget *central)
{
    auto *area = new QFrame(central);
    area->setObjectName(u"statusbereich"_qs);
    area->setFrameShape(QFrame::StyledPanel);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(area);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    row->addWidget(plainLabel(u"Aktuelles Projekt:"_qs, u"Label11"_qs, area));
    m_projektname = plainLabel(u"Kein aktuelles Projekt!"_qs, u"projektname"_qs, area);
    QFont bold = m_projektname->font();
    bold.setBold(true);
    m_projektname->setFont(bold);
    row->addWidget(m_projektname);
    row->addStretch(1);
    row->addWidget(plainLabel(u"Seitengenerierung:"_qs, u"Label30"_qs, area));
    m_statusbar = progressBar(u"statusbar"_qs, area);
    row->addWidget(m_statusbar);
    row->addSpacing(24);
    row->addWidget(plainLabel(u"FTP Upload Status:"_qs, u"Label35"_qs, area));
    m_ftpstatus = progressBar(u"ftpstatus"_qs, area);
    row->addWidget(m_ftpstatus);
    m_uploadCancel = new QPushButton(u"Abbrechen"_qs, area);
    m_uploadCancel->setObjectName(u"uploadAbbrechen"_qs);
    // Only while an upload runs: the window looks as it always did otherwise.
    m_uploadCancel->hide();
    // Passed on as a signal: the window does not stop the upload itself, the receiver does.
    // closeEvent() emits the same signal.
    connect(m_uploadCancel, &QPushButton::clicked, this, &Thaupt::uploadCancelClicked);
    row->addWidget(m_uploadCancel);
    central->layout()->addWidget(area);
}

void Thaupt::buildResultRow(QWidget *central)
{
    m_ergebnisZeile = new QWidget(central);
    m_ergebnisZeile->setObjectName(u"ergebnisZeile"_qs);
    auto *row = new QHBoxLayout(m_ergebnisZeile);
    row->setContentsMargins(10, 0, 10, 0);
    m_ergebnis = plainLabel(QString(), u"ergebnis"_qs, m_ergebnisZeile);
    m_ergebnis->setTextInteractionFlags(Qt::TextSelectableByMouse); // the path can be copied
    row->addWidget(m_ergebnis, 1);
    auto *open = new QPushButton(u"Ordner öffnen"_qs, m_ergebnisZeile);
    open->setObjectName(u"ordnerOeffnen"_qs);
    // The folder is read at the click, so the button opens the one from the latest showGenerated()
    // call.
    connect(open, &QPushButton::clicked, this, [this] { guarded([this] { launcher().open(m_ergebnisOrdner); }); });
    row->addWidget(open);
    m_ergebnisZeile->setVisible(false);
    central->layout()->addWidget(m_ergebnisZeile);
}

void Thaupt::showGenerated(const QString &folder, int files)
{
    m_ergebnisOrdner = folder;
    m_ergebnis->setText(
        u"Der Shop wurde nach %1 geschrieben: %2 Dateien."_qs.arg(QDir::toNativeSeparators(folder)).arg(files));
    m_ergebnisZeile->setVisible(true);
}

void Thaupt::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"mainmenu"_qs);
    // Registers the action in m_items under its object name, the key that setCommand(),
    // triggered() and the show functions use.
    auto item = [this](QMenu *menu, const QString &name, const QString &caption, bool visible,
                       const QKeySequence &shortcut = {}) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(name);
        a->setVisible(visible);
        // A hidden item's shortcut does nothing, as the item itself.
        a->setShortcut(shortcut);
        m_items.insert(name, a);
        return a;
    };

    QMenu *datei = bar->addMenu(u"&Datei"_qs);
    datei->setObjectName(u"datei"_qs);
    item(datei, u"neumenu"_qs, u"&Neu"_qs, true, QKeySequence(Qt::CTRL | Qt::Key_N));
    item(datei, u"menuladen"_qs, u"Projekt &laden"_qs, true, QKeySequence(Qt::CTRL | Qt::Key_O));
    item(datei, u"menuspeichern"_qs, u"Projekt &speichern"_qs, false, QKeySequence(Qt::CTRL | Qt::Key_S));
    item(datei, u"menuexport"_qs, u"Shopseiten &exportieren"_qs, false);
    item(datei, u"hochladen"_qs, u"Shopseiten &hochladen"_qs, false);
    item(datei, u"vorschau"_qs, u"&Vorschau"_qs, false);
    item(datei, u"menuende"_qs, u"&Beenden"_qs, true, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *hilfe = bar->addMenu(u"&Hilfe"_qs);
    hilfe->setObjectName(u"hilfe"_qs);
    // "menuindex" and "ueber" are connected right here and therefore missing from the loop below;
    // listing them there too would run them twice per click.
    connect(item(hilfe, u"menuindex"_qs, u"&Index"_qs, true, QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [this] { triggered(u"menuindex"_qs); });
    item(hilfe, u"demoanlegen"_qs, u"&Demo-Projekt anlegen"_qs, true);
    connect(item(hilfe, u"ueber"_qs, u"Über..."_qs, true), &QAction::triggered, this,
            [this] { triggered(u"ueber"_qs); });

    m_extras = bar->addMenu(u"&Extras"_qs);
    m_extras->setObjectName(u"extras"_qs);
    m_extras->menuAction()->setObjectName(u"extrasmenu"_qs);
    m_extras->menuAction()->setVisible(false);
    item(m_extras, u"ExcelImport1"_qs, u"&Excel Import"_qs, true);

    // Started by the button on "FTP Daten", not from a menu.
    auto *probelauf = new QAction(u"Probelauf"_qs, this);
    probelauf->setObjectName(u"probelauf"_qs);
    m_items.insert(u"probelauf"_qs, probelauf);

    for (const QString &name : {u"neumenu"_qs, u"menuladen"_qs, u"menuspeichern"_qs, u"menuexport"_qs, u"hochladen"_qs,
                                u"vorschau"_qs, u"menuende"_qs, u"ExcelImport1"_qs, u"probelauf"_qs, u"demoanlegen"_qs})
        connect(m_items.value(name), &QAction::triggered, this, [this, name] { triggered(name); });
}

// The two help commands are answered before the handler table is looked at, so a handler set for
// them is not reached.
void Thaupt::triggered(const QString &objectName)
{
    // No second command while a run is on; a click queued meanwhile is lost.
    if (m_running)
        return;
    if (objectName == u"menuindex"_qs) {
        guarded([this] { menuindexClick(); });
        return;
    }
    if (objectName == u"ueber"_qs) {
        guarded([this] { ueberClick(); });
        return;
    }
    // An empty std::function counts as no handler, so "menuende" with one still closes the window.
    if (const auto it = m_commands.constFind(objectName); it != m_commands.constEnd() && *it) {
        // A copy: the handler may replace itself while it runs.
        const std::function<void()> handler = *it;
        guarded(handler);
    } else if (objectName == u"menuende"_qs) {
        close();
    }
}

// A later call replaces the handler. The name is checked by an assertion, which builds without
// assertions skip.
void Thaupt::setCommand(const QString &menuItemObjectName, std::function<void()> handler)
{
    Q_ASSERT_X(m_items.contains(menuItemObjectName), "Thaupt::setCommand", "unknown menu item");
    m_commands[menuItemObjectName] = std::move(handler);
}

void Thaupt::guarded(const std::function<void()> &work)
{
    showErrors(dialogs(), work);
}

// The window does not own the object passed in; it has to live until it is replaced or the window
// is gone.
void Thaupt::setDialogs(Dialogs *dialogs)
{
    m_dialogs = dialogs ? dialogs : m_qtDialogs.get();
}

void Thaupt::setLauncher(Launcher *launcher)
{
    m_launcher = launcher ? launcher : m_qtLauncher.get();
}

void Thaupt::setProjectName(const QString &name)
{
    m_projektname->setText(name);
}

void Thaupt::showPublishItems()
{
    m_labela->setVisible(false);
    m_items.value(u"vorschau"_qs)->setVisible(true);
    m_items.value(u"hochladen"_qs)->setVisible(true);
    m_extras->menuAction()->setVisible(true);
}

// This is the step that makes isProjectOpen() true, and with it rechtClick(), editRechtText() and
// hasUnsavedChanges() start to act.
void Thaupt::showSaveItems()
{
    m_items.value(u"menuspeichern"_qs)->setVisible(true);
    m_items.value(u"menuexport"_qs)->setVisible(true);
}

// Later calls leave the tab the trader is on.
void Thaupt::showPages()
{
    if (!m_pagesShownOnce) {
        m_pages->setCurrentWidget(m_artikel);
        m_pagesShownOnce = true;
    }
    m_pages->setVisible(true);
}

void Thaupt::showProjectOpen()
{
    showPublishItems();
    showSaveItems();
    showPages();
}

bool Thaupt::isProjectOpen() const
{
    return m_items.value(u"menuspeichern"_qs)->isVisible();
}

// isVisible() would also be false while the window itself is not shown; isHidden() tells the state
// of the pages alone.
bool Thaupt::pagesShown() const
{
    return !m_pages->isHidden();
}

// Joined by plain concatenation, so templateFolder must end with a separator: "C:/Venalto/" gives
// "C:/Venalto/hilfe/index.htm".
void Thaupt::menuindexClick()
{
    launcher().open(m_paths.templateFolder + u"hilfe/index.htm"_qs);
}

void Thaupt::ueberClick()
{
    dialogs().message(kNameAndVersion);
}

QList<FileFilter> Thaupt::opimFilters()
{
    return pictureFilters();
}

QList<FileFilter> Thaupt::termsDialogFilters()
{
    return {{u"AGB.TXT"_qs, u"agb.txt"_qs}};
}

std::optional<QString> Thaupt::showPictureDialog()
{
    return dialogs().openFile(QString(), opimFilters(), QString(), true);
}

// The picture is copied to the data folder and the caption keeps the bare file name:
// "C:/Bilder/logo.gif" is shown, and read by settings(), as "logo.gif".
void Thaupt::Button2Click()
{
    const QString before = m_logo->text();
    const std::optional<QString> chosen = showPictureDialog();
    if (!chosen) {
        m_logo->setText(before);
        return;
    }
    // Throws on failure: the caption then keeps the old name.
    CopyJob().copyOne(*chosen, m_paths.dataFolder);
    m_logo->setText(QFileInfo(*chosen).fileName());
}

void Thaupt::bildwegClick()
{
    m_logo->clear();
}

// The filter offers agb.txt, the same name that eigeneagbClick() looks for in the data folder.
void Thaupt::Button4Click()
{
    const std::optional<QString> chosen = dialogs().openFile(termsDialogTitle(), termsDialogFilters(), QString(),
                                                             false);
    if (!chosen)
        return;
    // Throws on failure: the indicator then stays as it was.
    CopyJob().copyOne(*chosen, m_paths.dataFolder);
    setTermsDone(true);
}

void Thaupt::eigeneagbClick()
{
    setTermsDone(QFileInfo(m_paths.dataFolder + u"agb.txt"_qs).isFile());
}

// The two boxes are separate check boxes without a group, so they are kept opposite here;
// settings() reads m_erledigt alone.
void Thaupt::setTermsDone(bool done)
{
    m_erledigt->setChecked(done);
    m_nichterledigt->setChecked(!done);
}

} // namespace venalto
