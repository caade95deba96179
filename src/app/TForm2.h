#pragma once
// `TForm2` "Excel Import": the hint on the expected sheet, an example grid,
// "Importieren" and "Exit"; below them the choices of named columns and of
// updating by number, and "Artikel exportieren". Modeless; created hidden
// at start.
#include "catalogue/ArticleTable.h"
#include "platform/Dialogs.h"

#include <QVBoxLayout>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QRadioButton;
class QVBoxLayout;
class QPlainTextEdit;
class QTableWidget;

namespace venalto {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(ArticleTable &table, Dialogs &dialogs, QWidget *mainWindow);

    void FormCreate();   // fills the example grid
    void Button1Click(); // Importieren
    void Button2Click(); // Exit
    void exportClick();  // Artikel exportieren
    void eimpBlankCell(int col, int row);

    QTableWidget *exgrid() const { return m_grid; }
    // How the last import ended, and what it stored otherwise than the
    // file gave; the report is hidden while there is none.
    QLabel *ergebnis() const { return m_result; }
    QPlainTextEdit *bericht() const { return m_report; }
    QCheckBox *spaltennamen() const { return m_namedColumns; }
    QRadioButton *aktualisieren() const { return m_update; }
    // The article tab refreshes itself after the import.
    std::function<void()> afterImport;

private:
    void buildExample(QVBoxLayout *layout);
    void buildResult(QVBoxLayout *layout);
    ArticleTable &m_table;
    Dialogs &m_dialogs;
    QWidget *m_mainWindow;
    QTableWidget *m_grid = nullptr;
    QLabel *m_result = nullptr;
    QPlainTextEdit *m_report = nullptr;
    QCheckBox *m_namedColumns = nullptr;
    QRadioButton *m_update = nullptr;
    void buildHints(QVBoxLayout *layout);
    void buildChoices(QVBoxLayout *layout);
    static constexpr int kReportHeight = 600;
    int m_heightBefore = 0;
    int m_grownTo = 0; // the height the report made the window, 0 while not grown
    void showOutcome(const QString &result, const QString &report);
};

} // namespace venalto
