// The project cli.py uploads with `venalto --upload`: an installation with
// its template folder, a project made by `venalto --new`, its dBase table
// filled with articles as bench_sitegen fills it, the legal texts written
// and reviewed, and the upload settings of a trader on a loopback server.
//   sync_cli_project make ROOT ARTICLES GROUPS PROTOCOL PORT USER FOLDER
//     (PROTOCOL 0 FTP, 2 SFTP; prints the project file)
//   sync_cli_project price ROOT ARTICLES ROUND
//     (the price of the article in the middle of the table, as typed)
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "project/Credentials.h"
#include "project/ProjectCommands.h"
#include "project/ProjectFile.h"
#include "project/RechtTexte.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>

using namespace venalto;

namespace {

// Sets up a project on disk in one call and edits one price in it in later calls, so the two
// commands share nothing but the folder layout below ROOT. The first lays down path settings and
// templates, has the program create the project, loads it, then fills the table, rewrites the
// legal texts and saves the upload settings. The second reopens the same table and overwrites a
// single field. An Error thrown on the way ends in main as a message and exit code 2.
constexpr int kPictures = 50;
constexpr int kPictureBytes = 30000;
constexpr int kConnections = 4;

void writeFile(const QString &path, const QByteArray &bytes)
{
    // An existing file is replaced; a failed open or a short write throws.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(QStringLiteral("cannot write ") + path);
}

void copyTree(const QString &from, const QString &to)
{
    // Only files are visited, so an empty folder is not carried over.
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy refuses to overwrite, so a ROOT that already holds the templates ends in an
        // Error here.
        if (!QFile::copy(f, target))
            throw Error(QStringLiteral("cannot copy ") + f);
    }
}

void fillTable(const QString &data, int articles, int groups)
{
    // The fixed seed gives the same picture bytes on every run.
    QRandomGenerator rng(7);
    for (int p = 1; p <= kPictures; ++p) {
        QByteArray bytes(kPictureBytes, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(rng.generate() & 0xFF);
        // The name is appended without a separator, so data must end in a slash.
        writeFile(data + QStringLiteral("bild%1.jpg").arg(p, 2, 10, QChar(u'0')), bytes);
    }
    auto table = makeDbfArticleTable();
    table->setFolder(data);
    table->open();
    for (int i = 0; i < articles; ++i) {
        QStringList notes;
        for (int l = 1; l <= 10; ++l)
            notes << QStringLiteral("Beschreibungszeile %1 des Artikels %2 mit etwas Text.")
                         .arg(l)
                         .arg(i, 6, 10, QChar(u'0'));
        table->append();
        // Articles go round the groups in turn: with 20 groups, articles 0 and 20 both land in
        // "Gruppe 0001". A groups value of 0 would divide by zero.
        table->setFieldText(field::GRUPPE, QStringLiteral("Gruppe %1").arg(i % groups + 1, 4, 10, QChar(u'0')));
        table->setFieldText(field::NAME, QStringLiteral("Artikel %1").arg(i, 6, 10, QChar(u'0')));
        table->setFieldText(field::NUMMER, QStringLiteral("A%1").arg(i, 6, 10, QChar(u'0')));
        // Article 523 gets "24,23"; the highest price is "500,99", so the prices set later, from
        // "1000,99" up, differ from every one filled in here.
        table->setFieldText(field::PREIS, QStringLiteral("%1,%2").arg(i % 500 + 1).arg(i % 100, 2, 10, QChar(u'0')));
        // Wraps over the pictures written above: article 49 takes bild50.jpg, article 50
        // bild01.jpg.
        table->setFieldText(field::BILD, QStringLiteral("bild%1.jpg").arg(i % kPictures + 1, 2, 10, QChar(u'0')));
        table->setFieldText(field::NOTES, notes.join(QStringLiteral("\r\n")));
        table->post();
    }
    table->close();
}

// The texts as a trader leaves them after reading them through: no draft
// line, every blank filled in, the decision line kept.
void reviewRechtTexte(const ProjectPaths &paths)
{
    createRechtTexte(paths);
    // Matches up to the nearest closing bracket, so "[Name], [Ort]" becomes "Beispiel, Beispiel"
    // and not one word.
    static const QRegularExpression placeholder(QStringLiteral("\\[[^\\]]*\\]"));
    for (const QString &name : {kWiderrufText, kDatenschutzText, kImpressumText, kBarrierefreiheitText}) {
        QStringList kept;
        for (const QString &line : readTextFile(paths.dataFolder + name).split(u'\n')) {
            if (line.startsWith(QLatin1String("ENTWURF")))
                continue;
            // The decision line opens with a bracket itself, so the replacement would destroy it.
            // The others are copied first because replace changes the string in place.
            kept << (line.startsWith(QLatin1String("[BITTE ENTSCHEIDEN"))
                         ? line
                         : QString(line).replace(placeholder, QStringLiteral("Beispiel")));
        }
        writeTextFile(paths.dataFolder + name, kept.join(u'\n'));
    }
}

// Indexes its arguments unchecked; main calls it only with exactly seven.
int make(const QStringList &a)
{
    const QString root = a[0], base = root + QStringLiteral("/base");
    QDir().mkpath(root + QStringLiteral("/etc"));
    writeFile(root + QStringLiteral("/etc/venaltopfad.ini"), "[Pfad]\r\nPfad=" + base.toLocal8Bit() + "\r\n");
    copyTree(QStringLiteral(VENALTO_SOURCE_DIR "/templates"), base + QStringLiteral("/data"));
    // Must be set before the child starts, which inherits the environment and so finds the
    // settings file just written.
    qputenv("VENALTO_SYSCONFDIR", (root + QStringLiteral("/etc")).toLocal8Bit());
    QProcess venalto;
    // Errors of the child stay visible, while its standard output is kept apart from the path
    // printed at the end.
    venalto.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    venalto.start(QStringLiteral(VENALTO_EXECUTABLE), {QStringLiteral("--new"), QStringLiteral("bench")});
    if (!venalto.waitForFinished(-1) || venalto.exitCode() != 0)
        throw Error(QStringLiteral("venalto --new failed"));
    const QString ifs = base + QStringLiteral("/bench.ifs");
    LoadedProject p = loadProjectHeadless(ProjectPaths::fromInstallFolder(QDir::cleanPath(base)), ifs);
    fillTable(p.paths.dataFolder, a[1].toInt(), a[2].toInt());
    reviewRechtTexte(p.paths);
    p.settings.email = QStringLiteral("rad@example.de");
    p.settings.ftpserver = QStringLiteral("127.0.0.1");
    p.settings.protokoll = a[3].toInt();
    p.settings.port = a[4];
    p.settings.username = a[5];
    p.settings.ftpordner = a[6];
    p.settings.abgleich = true;
    p.settings.verbindungen = kConnections;
    writeProjectFile(p.settings, p.paths, [&] { writeCredentialsWorkbook(p.settings, p.paths); });
    // Printed last, so a caller sees the path only once everything before it has succeeded.
    std::printf("%s\n", qPrintable(ifs));
    return 0;
}

int price(const QStringList &a)
{
    auto table = makeDbfArticleTable();
    table->setFolder(a[0] + QStringLiteral("/base/bench/data/"));
    table->open();
    // With 1000 articles this is record 501, filled from i = 500 at "1,00"; round 2 makes it
    // "1002,99". ARTICLES must match the count given to make for the middle to be hit.
    table->goToRecordNumber(a[1].toInt() / 2 + 1);
    table->edit();
    table->setFieldText(field::PREIS, QStringLiteral("%1,99").arg(1000 + a[2].toInt()));
    table->post();
    table->close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    try {
        constexpr int kMakeArgs = 7, kPriceArgs = 3;
        // A wrong argument count falls through to the usage text, as an unknown command does.
        if (command == u"make" && args.size() == kMakeArgs)
            return make(args);
        if (command == u"price" && args.size() == kPriceArgs)
            return price(args);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 2;
    }
    std::fprintf(stderr, "usage: sync_cli_project make ROOT ARTICLES GROUPS PROTOCOL PORT USER FOLDER\n"
                         "       sync_cli_project price ROOT ARTICLES ROUND\n");
    return 2;
}
