#pragma once
// What the two workbook writers share about their file: open() checks the
// name and writes through a temporary file that only close() puts in place;
// a writer still open when destroyed is closed without a word. A file that
// already holds exactly the workbook's bytes is left untouched, times and all.
#include "platform/Error.h"
#include "platform/RegularFile.h"

#include <QSaveFile>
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

inline void commitTarget(QSaveFile &file, const QByteArray &out)
{
    if (holdsExactly(file.fileName(), out)) {
        file.cancelWriting(); // the temporary file goes with the QSaveFile
        return;
    }
    if (file.write(out) != out.size() || !file.commit())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                        .arg(file.fileName(), file.errorString()));
}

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
