#pragma once
// What the two workbook writers share about their file: open() checks the
// name and writes through a temporary file that only close() puts in place;
// a writer still open when destroyed is closed without a word.
#include "platform/Error.h"

#include <QSaveFile>
#include <algorithm>
#include <memory>

namespace venalto::biff {

inline std::unique_ptr<QSaveFile> openTarget(const QString &path, bool alreadyOpen)
{
    if (path.trimmed().isEmpty())
        throw Error(QStringLiteral("Filename is missing"));
    if (alreadyOpen)
        throw Error(QStringLiteral("File is allready open"));
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly))
        throw Error(
            QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(path, file->errorString()));
    return file;
}

// Puts the finished file in place of the old one.
inline void commitTarget(QSaveFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                        .arg(file.fileName(), file.errorString()));
}

// The cells written so far, as DIMENSIONS gives them: from the first to one
// past the last row and column, all 0 while there is none.
struct UsedRange {
    int firstRow = 0, lastRow = -1, firstCol = 0, lastCol = -1;

    void add(int col, int row)
    {
        if (lastRow < 0) {
            firstRow = lastRow = row;
            firstCol = lastCol = col;
            return;
        }
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
        firstCol = std::min(firstCol, col);
        lastCol = std::max(lastCol, col);
    }
    int rowEnd() const { return lastRow + 1; }
    int columnEnd() const { return lastCol + 1; }
};

template <class Writer> void closeQuietly(Writer &writer) noexcept
{
    if (!writer.isOpen())
        return;
    try {
        writer.close();
    } catch (...) {
        // nothing can be reported from here; the temporary file is gone
    }
}

} // namespace venalto::biff
