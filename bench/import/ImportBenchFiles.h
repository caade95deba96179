// The workbooks and tables both import benchmarks work on.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace venalto::bench {

inline QTemporaryDir &work()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs the xlwt SCRIPT with the workbook's path and ARGS behind it; ends the
// program when it fails, since no benchmark can run without its workbook.
inline QString writeWorkbook(const QString &name, const char *script, const QStringList &args = {})
{
    const QString p = work().filePath(name);
    QProcess py;
    py.setProcessChannelMode(QProcess::ForwardedChannels);
    py.start(QStringLiteral("/usr/bin/python3"),
             QStringList{QStringLiteral("-c"), QString::fromUtf8(script), p} + args);
    if (!py.waitForFinished(300000) || py.exitCode() != 0) {
        std::fputs("xlwt could not write the workbook\n", stderr);
        std::exit(1);
    }
    return p;
}

// A copy of the template table of its own, numbered N.
inline QString freshTable(int n)
{
    const QString dir = work().filePath(QStringLiteral("t%1").arg(n));
    QDir().mkpath(dir);
    for (const char *name : {"artikel.dbf", "artikel.dbt", "artikel.MDX"}) {
        const QString to = dir + u'/' + QLatin1String(name);
        QFile::remove(to);
        if (!QFile::copy(QStringLiteral(VENALTO_SOURCE_DIR "/templates/") + QLatin1String(name), to)) {
            std::fputs("cannot copy the template table\n", stderr);
            std::exit(1);
        }
    }
    return dir;
}

} // namespace venalto::bench
