#pragma once
// Runs the built `venalto` (VENALTO_BIN) as a script would, on a throwaway
// installation, with standard output and standard error apart.
#include "TestInstallation.h"
#include "project/ProjectCommands.h"
#include "project/ProjectFile.h"
#include "project/Credentials.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace venalto::test {

// Every file under folder, by its path relative to it, sorted.
inline QStringList filesUnder(const QString &folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

struct Ran {
    int exitCode = -1;
    QString out, err;
};

inline QString venaltoBin()
{
    return QString::fromLocal8Bit(qgetenv("VENALTO_BIN"));
}

// The environment of the installation (VENALTO_SYSCONFDIR is set by it).
inline QProcessEnvironment cliEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"VENALTO_TEST_FTP_PORT"_qs);
    return env;
}

inline Ran runVenalto(const QStringList &args, const QByteArray &input = {},
                      const QProcessEnvironment &env = cliEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(venaltoBin(), args);
    Ran r;
    if (!p.waitForStarted(10000)) {
        r.err = u"venalto did not start: "_qs + p.errorString();
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = u"venalto did not end"_qs;
        return r;
    }
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
    return r;
}

inline std::string shown(const Ran &r)
{
    return (u"exit "_qs + QString::number(r.exitCode) + u"\nstdout:\n"_qs + r.out
            + u"\nstderr:\n"_qs + r.err)
        .toStdString();
}

// The demo project with FTP access to a loopback server: e-mail and server
// in the project file, the user name in the workbook, no password anywhere.
// The demo writes [FTP] Abgleich=1; abgleich false turns it off for the
// tests of the full upload.
inline QString demoWithFtp(const TestInstallation &inst, const QString &user,
                           const QString &folder, bool abgleich = false)
{
    const QString file = inst.makeReviewedDemo();
    LoadedProject p = loadProjectHeadless(ProjectPaths::fromInstallFolder(QDir::cleanPath(inst.base())), file);
    p.settings.email = u"rad@example.de"_qs;
    p.settings.ftpserver = u"127.0.0.1"_qs;
    p.settings.username = user;
    p.settings.ftpordner = folder;
    p.settings.abgleich = abgleich;
    writeProjectFile(p.settings, p.paths, [&] { writeCredentialsWorkbook(p.settings, p.paths); });
    return file;
}

} // namespace venalto::test
