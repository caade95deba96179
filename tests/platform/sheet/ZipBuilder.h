#pragma once
// Small ZIP archives for the workbook readers' tests, through libzip.
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace venalto::test::sheet {

struct ZipEntry {
    QString name;
    QByteArray bytes;
};

// The entries in order, deflated (the first one stored when storeFirst).
QByteArray zipOf(const std::vector<ZipEntry> &entries, bool storeFirst = false);

// The sizes an archive's headers give its first entry, set to size in the
// local header and the central directory: an entry that lies.
QByteArray withClaimedSize(QByteArray zip, quint32 size);

} // namespace venalto::test::sheet
