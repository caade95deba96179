#include "platform/FolderEntries.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace venalto {

namespace {

FolderEntry::Kind kindOf(unsigned char type)
{
    switch (type) {
    case DT_REG: return FolderEntry::Kind::File;
    case DT_DIR: return FolderEntry::Kind::Folder;
    case DT_LNK: return FolderEntry::Kind::Link;
    default: return FolderEntry::Kind::Other;
    }
}

FolderEntry::Kind kindOf(const struct stat &st)
{
    if (S_ISREG(st.st_mode))
        return FolderEntry::Kind::File;
    if (S_ISDIR(st.st_mode))
        return FolderEntry::Kind::Folder;
    if (S_ISLNK(st.st_mode))
        return FolderEntry::Kind::Link;
    return FolderEntry::Kind::Other;
}

} // namespace

bool readFolderEntries(const QString &folder, std::vector<FolderEntry> &out)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return false;
    while (const struct dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        FolderEntry::Kind kind = kindOf(e->d_type);
        if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            kind = ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? kindOf(st)
                                                                                     : FolderEntry::Kind::Other;
        }
        out.push_back({QFile::decodeName(e->d_name), kind});
    }
    ::closedir(dir);
    return true;
}

bool lessByName(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

void sortByName(QStringList &names)
{
    std::sort(names.begin(), names.end(), lessByName);
}

} // namespace venalto
