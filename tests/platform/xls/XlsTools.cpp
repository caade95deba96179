/*
 * Runs outside programs as child processes and turns their results into Qt values that tests can
 * compare. The probes for a program or a Python module let a test skip when its tool is absent.
 * The runners report success as exit code 0 and hand back the program's text for a failure
 * message. The xlrd path returns parsed JSON, while ssconvert and LibreOffice can leave CSV files
 * on disk for the CSV reader. No state is kept between calls.
 */
#include "XlsTools.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

namespace venalto::test::xls {

bool haveProgram(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

bool havePythonModule(const QString &module)
{
    // Without that interpreter the answer is a plain false and no process is started.
    if (!QFile::exists(debianPython()))
        return false;
    return run(debianPython(), {QStringLiteral("-c"), QStringLiteral("import ") + module}) == 0;
}

bool runPython(const QString &code, const QStringList &args, QString *output)
{
    QByteArray out;
    const int rc = run(debianPython(), QStringList{QStringLiteral("-c"), code} + args, &out);
    if (output)
        *output = QString::fromUtf8(out);
    return rc == 0;
}

std::optional<QJsonArray> xlrdDump(const QString &path, QString *error, const QString &encoding)
{
    // The JSON has to be the only text on stdout, so xlrd's log goes to the null device. An empty
    // second argument becomes None through the "or", which leaves the choice of encoding to xlrd.
    static const char *code = R"(
import sys, json, os, xlrd
bk = xlrd.open_workbook(sys.argv[1], formatting_info=True, encoding_override=sys.argv[2] or None,
                        logfile=open(os.devnull, 'w'))
out = []
for sh in bk.sheets():
    cells = []
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype != 0:
                cells.append([r, c, cell.ctype, cell.value])
    out.append({'name': sh.name, 'dimnrows': sh._dimnrows, 'cells': cells})
sys.stdout.write(json.dumps(out))
)";
    QString out;
    if (!runPython(QString::fromUtf8(code), {path, encoding}, &out)) {
        if (error)
            *error = out;
        return std::nullopt;
    }
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &perr);
    // Exit code 0 is not enough: output that is no JSON array also counts as failure, with the raw
    // text as the error. A workbook without sheets prints [] and yields an empty array, not
    // nullopt.
    if (!doc.isArray()) {
        if (error)
            *error = out;
        return std::nullopt;
    }
    return doc.array();
}

bool ssconvert(const QStringList &args, QString *output)
{
    QByteArray out;
    const int rc = run(QStringLiteral("ssconvert"), args, &out);
    if (output)
        *output = QString::fromUtf8(out);
    return rc == 0;
}

// One pass over the text with a quoted flag. The line a,"b""c" gives the two fields a and b"c. A
// file that can't be opened gives no rows, just like an empty one.
QList<QStringList> readCsv(const QString &path)
{
    QFile f(path);
    QList<QStringList> rows;
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    const QString text = QString::fromUtf8(f.readAll());
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // A doubled quote stands for one literal quote, so this test must come before the one
            // that ends the quoted part.
            if (ch == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = any = true;
        } else if (ch == u',') {
            row << field;
            field.clear();
            any = true;
        } else if (ch == u'\n' || ch == u'\r') {
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else {
            field += ch;
            any = true;
        }
    }
    // Keeps a last line that has no line break. After a final line break both conditions are
    // false, so no extra empty row appears.
    if (any || !field.isEmpty()) {
        row << field;
        rows << row;
    }
    return rows;
}

bool libreOfficeConvert(const QStringList &inputs, const QString &filter, const QString &outDir,
                        const QString &scratch, QString *output)
{
    const QString home = scratch + QStringLiteral("/lohome");
    const QString profile = scratch + QStringLiteral("/loprofile");
    QDir().mkpath(home);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("soffice"),
            QStringList{QStringLiteral("-env:UserInstallation=file://") + profile,
                        QStringLiteral("--headless"), QStringLiteral("--norestore"),
                        QStringLiteral("--convert-to"), filter, QStringLiteral("--outdir"), outDir}
                + inputs);
    if (!p.waitForStarted(10000))
        return false;
    if (!p.waitForFinished(240000)) {
        p.kill();
        // Reaps the killed process before p is destroyed. On both timeouts *output stays
        // untouched.
        p.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace venalto::test::xls
