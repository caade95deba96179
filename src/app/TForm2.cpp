/*
 * Imports articles from a spreadsheet file into the table, or exports them, and shows how it
 * ended. The constructor stacks hints, an example grid with its buttons, a result line, choices
 * and a hidden report in one vertical layout, in the order of its calls. Button1Click hands
 * importExcel the table, the chosen file, the options and hooks for questions, blank cells and
 * progress; its result goes through showOutcome, and afterImport is called last. showOutcome finds
 * the bottom stretch by its position, so that has to stay the layout's last item.
 */
#include "app/TForm2.h"

#include "catalogue/ExcelImport.h"
#include "platform/Error.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace venalto {

// Qt::Window makes this a window of its own although it has a parent, which still deletes it. The
// table and the dialogs are held by reference and must outlive it.
TForm2::TForm2(ArticleTable &table, Dialogs &dialogs, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_table(table), m_dialogs(dialogs), m_mainWindow(mainWindow)
{
    setObjectName(u"Form2"_qs);
    setWindowTitle(u"Excel Import"_qs);
    resize(544, 414);
    // Desktops without that face draw it like the main window's Arial rather
    // than in a wide fallback that would not fit the window.
    QFont::insertSubstitution(u"MS Sans Serif"_qs, u"Arial"_qs);
    QFont f(u"MS Sans Serif"_qs, 8);
    setFont(f);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);
    buildHints(layout);

    buildExample(layout);
    buildResult(layout);

    // Fills the grid, so it has to come after buildExample, which makes it.
    FormCreate();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm2::buildExample(QVBoxLayout *layout)
{
    m_grid = new QTableWidget(5, 5, this);
    m_grid->setObjectName(u"exgrid"_qs);
    // The example has its column letters and row numbers in ordinary cells, so Qt's headers would
    // only repeat them.
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setShowGrid(true);
    // Only an example: nothing in it to select or to move to.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int rowHeight = m_grid->fontMetrics().height() + 12;
    m_grid->verticalHeader()->setMinimumSectionSize(rowHeight);
    m_grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    for (int c = 0; c < 5; ++c)
        m_grid->setColumnWidth(c, 80);
    // Five columns of 80 and five rows, plus the frame on both sides: with a frame of 1 and rows
    // of 26 that is 402 x 132. Without the frame's share the last row and column would be cut off,
    // as there are no scroll bars.
    const int frame = 2 * m_grid->frameWidth();
    m_grid->setFixedSize(5 * 80 + frame, 5 * rowHeight + frame);

    // The buttons beside the example, so that everything fits the window.
    auto *middle = new QHBoxLayout;
    middle->addWidget(m_grid, 0, Qt::AlignTop);
    middle->addStretch();
    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    auto *importButton = new QPushButton(u"Importieren"_qs, this);
    importButton->setObjectName(u"Button1"_qs);
    importButton->setDefault(true);
    auto *exitButton = new QPushButton(u"Exit"_qs, this);
    exitButton->setObjectName(u"Button2"_qs);
    buttons->addWidget(importButton);
    buttons->addWidget(exitButton);
    middle->addLayout(buttons);
    layout->addLayout(middle);
    connect(importButton, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(exitButton, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm2::buildResult(QVBoxLayout *layout)
{
    auto *more = new QLabel(u"und so weiter ..."_qs, this);
    more->setObjectName(u"StaticText1"_qs);
    // How the last import ended, on the same line, so the window keeps its size.
    m_result = new QLabel(this);
    m_result->setObjectName(u"ergebnis"_qs);
    QFont bold = m_result->font();
    bold.setBold(true);
    m_result->setFont(bold);
    m_result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *moreRow = new QHBoxLayout;
    moreRow->addWidget(more);
    moreRow->addStretch();
    moreRow->addWidget(m_result);
    layout->addLayout(moreRow);
    buildChoices(layout);
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName(u"bericht"_qs);
    m_report->setReadOnly(true);
    m_report->hide();
    layout->addWidget(m_report, 1);
    // Space to spare goes below everything, not between the example and
    // its buttons; while the report is shown it takes it.
    layout->addStretch(1);
}

// The hint on the expected sheet above the example.
void TForm2::buildHints(QVBoxLayout *layout)
{
    auto *led = new QLabel(u"Hinweis zum Excel Import."_qs, this);
    led->setObjectName(u"LMDLEDLabel1"_qs);
    led->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    led->setStyleSheet(u"background:#101810; color:#40ff40; font-family:monospace; "
                       "font-size:14pt; font-weight:bold; padding:4px;"_qs);
    layout->addWidget(led);

    struct Line {
        const char *object;
        const char *text;
        bool indented;
    };
    const Line lines[] = {
        {"Label1", "Bitte beachten sie folgendes zum Excel - Import !", false},
        {"Label2", "1) Die erste Zeile der Tabelle muß frei bleiben !", true},
        {"Label3", "2) Spalte A: Artikelgruppe", true},
        {"Label4", "3) Spalte B: Artikelname", true},
        {"Label5", "4) Spalte C: Artikelnummer", true},
        {"Label6", "5) Spalte Artikelpreis Brutto in DEM", true},
        {"Label7",
         "6) Artikelinfo und Artikelbild können nicht eingegeben werden. Dies muß im "
         "Programm geschehen!",
         true},
        {"Label8", "BEISPIEL:", false},
    };
    for (const Line &l : lines) {
        auto *label = new QLabel(QString::fromUtf8(l.text), this);
        label->setObjectName(QString::fromLatin1(l.object));
        // Long hints wrap instead of forcing the window wider.
        label->setWordWrap(true);
        if (l.indented)
            label->setContentsMargins(16, 0, 0, 0);
        layout->addWidget(label);
    }
}

// The choices below the example, all off as the import always was.
void TForm2::buildChoices(QVBoxLayout *layout)
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_namedColumns = new QCheckBox(u"Erste Zeile enthält Spaltennamen"_qs, this);
    m_namedColumns->setObjectName(u"spaltennamen"_qs);
    m_namedColumns->setToolTip(u"Die Spalten werden nach ihren Namen in der ersten Zeile zugeordnet (Gruppe, Name, "
                               "Nummer, Preis, Bild, Beschreibung, ...) statt nach A bis D."_qs);
    layout->addWidget(m_namedColumns);
    auto *append = new QRadioButton(u"Artikel anfügen"_qs, this);
    append->setObjectName(u"anfuegen"_qs);
    append->setChecked(true);
    m_update = new QRadioButton(u"Artikel mit gleicher Nummer aktualisieren"_qs, this);
    m_update->setObjectName(u"aktualisieren"_qs);
    // Makes the two radio buttons exclude each other, so Button1Click need only read m_update: off
    // means that articles are appended.
    auto *group = new QButtonGroup(this);
    group->addButton(append);
    group->addButton(m_update);
    auto *exportButton = new QPushButton(u"Artikel exportieren"_qs, this);
    exportButton->setObjectName(u"exportieren"_qs);
    connect(exportButton, &QPushButton::clicked, this, [this] { exportClick(); });
    auto *row = new QHBoxLayout;
    row->addWidget(append);
    row->addWidget(m_update);
    row->addStretch();
    row->addWidget(exportButton);
    layout->addLayout(row);
}

void TForm2::FormCreate()
{
    // Row 0 and column 0 hold the sheet's letters and numbers, so sheet cell A1 stands at [1][1].
    // Sheet row 1 is blank, as the hint above the grid demands.
    const char *cells[5][5] = {{"", "A", "B", "C", "D"},
                               {"1", "", "", "", ""},
                               {"2", "Möbel", "Tisch", "#123", "129,99"},
                               {"3", "Möbel", "Stuhl", "#456", "99,99"},
                               {"4", "Sanitär", "Kloschüssel", "#789", "199,99"}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem(QString::fromUtf8(cells[r][c]));
            if (r == 0 || c == 0) {
                item->setBackground(palette().button());
                item->setTextAlignment(Qt::AlignCenter);
            }
            // The grid takes the item over and deletes the one it replaces, so a further call
            // restores cells that eimpBlankCell emptied.
            m_grid->setItem(r, c, item);
        }
}

// Takes a zero-based sheet position, column first, and adds 1 to each for the letters and numbers:
// col 3, row 1 is sheet cell D2 and empties "129,99".
void TForm2::eimpBlankCell(int col, int row)
{
    // Cells beyond the example's 5 x 5 are never shown, so they are left
    // alone: growing the grid for them would bring up scroll bars over empty
    // rows, and a large sheet would grow it by thousands.
    if (auto *item = m_grid->item(row + 1, col + 1))
        item->setText(QString());
}

void TForm2::Button2Click()
{
    // Only hidden, so the choices and the last outcome are still there when the window is shown
    // again.
    hide();
    if (m_mainWindow)
        m_mainWindow->activateWindow();
}

void TForm2::Button1Click()
{
    const auto file = m_dialogs.openFile(QString(),
                                         {{u"Excel Datei (*.xls)"_qs, u"*.xls"_qs},
                                          {u"Excel-Arbeitsmappe (*.xlsx, *.xlsm)"_qs, u"*.xlsx;*.xlsm"_qs},
                                          {u"OpenDocument-Tabelle (*.ods, *.fods)"_qs, u"*.ods;*.fods"_qs},
                                          {u"Textdatei (*.csv, *.txt)"_qs, u"*.csv;*.txt"_qs}},
                                         QString(), false);
    if (!file)
        return;
    // With the range 0 to 0 the bar shows no percentage until the progress hook brings the total.
    // Being window-modal, the dialog blocks this window and its parent, so the user cannot start a
    // second import meanwhile.
    QProgressDialog progress(u"Artikel werden importiert ..."_qs, u"Abbrechen"_qs, 0, 0, this);
    progress.setWindowTitle(u"Excel Import"_qs);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    ExcelImportHooks hooks;
    hooks.askContinue = [this](const QString &prompt) { return m_dialogs.confirm(prompt); };
    hooks.blankCell = [this](int col, int row) { eimpBlankCell(col, row); };
    // For a modal dialog setValue() also processes events, which lets a click on "Abbrechen"
    // through while importExcel runs. So the cancel state is asked after it; false tells the
    // import that the user wants to stop.
    hooks.progress = [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    };
    // Clears the previous outcome, so that an import ending in an Error does not leave old text
    // behind. It also undoes an earlier growth of the window before a new report makes it grow
    // again.
    showOutcome(QString(), QString());
    try {
        ExcelImportOptions options;
        options.namedColumns = m_namedColumns->isChecked();
        options.update = m_update->isChecked();
        const ExcelImportResult r = importExcel(m_table, *file, hooks, options);
        progress.close();
        QStringList report;
        for (const QString &part : {importNotesText(r), importChangesText(r)})
            if (!part.isEmpty())
                report << part;
        // stopped is tested first and says that nothing was imported, without a report. cancelled
        // still shows the count and the report.
        if (r.stopped)
            showOutcome(u"Import abgebrochen, keine Artikel importiert."_qs, QString());
        else if (r.cancelled)
            showOutcome(u"Import abgebrochen: %1"_qs.arg(importCountText(r)), report.join(u"\n\n"_qs));
        else
            showOutcome(importCountText(r), report.join(u"\n\n"_qs));
    } catch (const Error &e) {
        progress.close();
        m_dialogs.message(e.message());
    }
    // Called after an aborted import or an Error as well, but not when the file choice was
    // cancelled. The test is needed because calling an empty std::function throws.
    if (afterImport)
        afterImport();
}

void TForm2::exportClick()
{
    const auto file = m_dialogs.saveFile(u"Artikel exportieren"_qs,
                                         {{u"Excel-Arbeitsmappe (*.xlsx)"_qs, u"*.xlsx"_qs},
                                          {u"OpenDocument-Tabelle (*.ods)"_qs, u"*.ods"_qs},
                                          {u"Textdatei (*.csv)"_qs, u"*.csv"_qs}},
                                         QString());
    if (!file)
        return;
    try {
        const int n = exportArticles(m_table, *file);
        // The empty report also hides that of an earlier import. After an Error this line is not
        // reached, and the former outcome stays on view.
        showOutcome(u"%1 Artikel exportiert."_qs.arg(n), QString());
    } catch (const Error &e) {
        m_dialogs.message(e.message());
    }
}

void TForm2::showOutcome(const QString &result, const QString &report)
{
    m_result->setText(result);
    m_report->setPlainText(report);
    m_report->setVisible(!report.isEmpty());
    auto *box = static_cast<QVBoxLayout *>(layout());
    // The last item is the stretch from buildResult. With a report it gets 0, so the report takes
    // the spare height; without one it gets 1 and keeps the other rows together at the top.
    box->setStretch(box->count() - 1, report.isEmpty() ? 1 : 0);
    // Room for the report below the example, as far as the screen allows;
    // back to the window's own size once there is none.
    if (!report.isEmpty() && height() < kReportHeight) {
        // The target is kReportHeight or the screen's usable height, whichever is less. If
        // kReportHeight were 600, a window 414 high would become 600 on a large screen and 500
        // where only 500 are free.
        int h = kReportHeight;
        if (const QScreen *screen = this->screen())
            h = std::min(h, screen->availableGeometry().height());
        m_heightBefore = height();
        resize(width(), std::max(height(), h));
        // Read back rather than taken from h, since the layout's minimum height can make the
        // window higher than asked for, and the later comparison needs the real value.
        m_grownTo = height();
    } else if (report.isEmpty() && m_grownTo > 0 && height() == m_grownTo) {
        // Reached only while the window still has the height it was given above. If the user has
        // since resized it, say from 600 to 650, that size is kept.
        resize(width(), m_heightBefore);
        m_grownTo = 0;
    }
}

} // namespace venalto
