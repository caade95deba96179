#pragma once
// The readers behind readFirstSheet(), one per family of files.
#include "platform/sheet/SheetReader.h"

namespace venalto::sheet {

class ZipArchive;

void readXlsx(const ZipArchive &zip, const RowSink &sink);
void readOds(const ZipArchive &zip, const RowSink &sink);
void readFlatOds(const QByteArray &file, const RowSink &sink);
void readText(const QByteArray &file, const RowSink &sink);

// Counts what a reader hands on against the bounds.
class CellBudget {
public:
    void take(qint64 cells)
    {
        m_cells += cells;
        if (m_cells > kMaxCells)
            throwTooMany();
    }
    [[noreturn]] static void throwTooMany();

private:
    qint64 m_cells = 0;
};

// Appends text to a cell's text within kMaxCellChars; throws Error beyond.
void appendCellText(QString &to, QStringView text);

// "_x000D_" and the like: characters XML cannot hold, as Office writes them.
QString decodeOfficeEscapes(const QString &text);

} // namespace venalto::sheet
