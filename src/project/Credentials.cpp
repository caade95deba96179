#include "project/Credentials.h"

#include "platform/CredentialStore.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"

#include <QDir>
#include <QFileInfo>

namespace venalto {

QString trimmedText(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

QString credentialKey(const QString &projectFile)
{
    return QDir::cleanPath(QFileInfo(projectFile).absoluteFilePath());
}

void writeCredentialsWorkbook(const ProjectSettings &s, const ProjectPaths &paths)
{
    XlsWriter xlsw;
    xlsw.open(paths.dataFolder + kCredentialsWorkbook);
    try {
        xlsw.writeCell(1, 1, trimmedText(s.username));
    } catch (...) {
        // Closed first, so that the next save can open it again.
        xlsw.close();
        throw;
    }
    xlsw.close();
}

void storeCredentials(const ProjectSettings &s, const ProjectPaths &paths, CredentialStore &store)
{
    writeCredentialsWorkbook(s, paths);
    store.store(credentialKey(paths.projectFile), trimmedText(s.passwort));
}

void readCredentials(ProjectSettings &s, const ProjectPaths &paths, CredentialStore *store)
{
    QString user, oldPassword;
    {
        XlsReader xlsr;
        try {
            xlsr.open(paths.dataFolder + kCredentialsWorkbook);
            // Each cell on its own: a missing one never keeps the other's text.
            xlsr.readCell(0, 1, 1, user);
            xlsr.readCell(0, 2, 2, oldPassword);
        } catch (...) {
            if (xlsr.isOpen())
                xlsr.close();
            throw;
        }
        xlsr.close();
    }
    std::optional<QString> stored;
    if (store)
        stored = store->fetch(credentialKey(paths.projectFile));
    s.username = trimmedText(user);
    s.passwort = stored ? *stored : trimmedText(oldPassword);
}

} // namespace venalto
