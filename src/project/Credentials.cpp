#include "project/Credentials.h"

#include "platform/CredentialStore.h"
#include "platform/Secrets.h"
#include "platform/Text.h"
#include "platform/xls/XlsReader.h"
#include "platform/xls/XlsWriter.h"

#include <QDir>
#include <QFileInfo>

namespace venalto {

QString credentialKey(const QString &projectFile)
{
    // Symbolic links are not resolved, so a link and its target give different keys.
    return QDir::cleanPath(QFileInfo(projectFile).absoluteFilePath());
}

void writeCredentialsWorkbook(const ProjectSettings &s, const ProjectPaths &paths)
{
    XlsWriter xlsw;
    xlsw.open(paths.dataFolder + kCredentialsWorkbook);
    // A failed write leaves through the destructor, which closes the writer.
    xlsw.writeCell(1, 1, trimmed32(s.username));
    xlsw.close();
}

void storeCredentials(const ProjectSettings &s, const ProjectPaths &paths, CredentialStore &store)
{
    writeCredentialsWorkbook(s, paths);
    store.store(credentialKey(paths.projectFile), trimmed32(s.passwort));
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
    s.username = trimmed32(user);
    s.passwort = stored ? *stored : trimmed32(oldPassword);
    if (!s.passwort.isEmpty())
        holdingSecret();
}

} // namespace venalto
