#pragma once
// `TForm2` "Excel Import": the hint on the expected sheet, an example grid,
// "Importieren" and "Exit". Modeless; created hidden at start.
#include "catalogue/ArticleTable.h"
#include "platform/Dialogs.h"

#include <QWidget>
#include <functional>

class QTableWidget;

namespace venalto {

class TForm2 : public QWidget {
    Q_OBJECT
public:
    TForm2(ArticleTable &table, Dialogs &dialogs, QWidget *mainWindow);

    void FormCreate();   // fills the example grid
    void Button1Click(); // Importieren
    void Button2Click(); // Exit
    void eimpBlankCell(int col, int row);

    QTableWidget *exgrid() const { return m_grid; }
    // The article tab refreshes itself after the import.
    std::function<void()> afterImport;

private:
    ArticleTable &m_table;
    Dialogs &m_dialogs;
    QWidget *m_mainWindow;
    QTableWidget *m_grid = nullptr;
};

} // namespace venalto
