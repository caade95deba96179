#pragma once
// The entries of a folder as readdir gives them, each with its kind (a look
// at the entry only where readdir tells none): much faster than QDir, which
// looks at every name, in folders of a hundred thousand pages.
#include <QString>
#include <QStringList>
#include <vector>

namespace venalto {

struct FolderEntry {
    enum class Kind { File, Folder, Link, Other };
    QString name;
    Kind kind = Kind::Other; // a link is a link, whatever it leads to
};

// Every entry but "." and "..", in no order; false when the folder cannot
// be read.
bool readFolderEntries(const QString &folder, std::vector<FolderEntry> &out);

// The order QDir gives by default: by name, case ignored, then as written.
bool lessByName(const QString &a, const QString &b);
void sortByName(QStringList &names);

} // namespace venalto
