#pragma once
// Writes one table of texts as a workbook: Office Open XML (.xlsx), an
// OpenDocument spreadsheet (.ods) or a text table (.csv, Windows-1252 or,
// for a text Windows-1252 cannot hold, UTF-8 with BOM; ";" between the
// cells, CR LF), chosen by the name's ending. Every cell is
// written as text, so "00123" and "129,99" come back as they went out.
#include <QString>
#include <QStringList>
#include <vector>

namespace venalto::sheet {

enum class WriteFormat { None, Xlsx, Ods, Csv };

// By the ending of path, case-insensitive; None for any other.
WriteFormat writeFormatOf(const QString &path);

// rows[0] is the heading row. Replaces path as a whole (written beside it
// first); throws Error with a German message when that fails.
void writeSheet(const QString &path, const std::vector<QStringList> &rows, const QString &sheetName);

} // namespace venalto::sheet
