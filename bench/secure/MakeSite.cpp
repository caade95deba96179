// secure_bench_site WORKFOLDER [ARTICLES GROUPS]
// Makes the site the upload benchmark sends: an installation with the
// template folder, a project made by `venalto --new`, its dBase table filled
// with 10,000 articles in 200 groups (a ten-line description, one of 50
// pictures each), and `venalto --export` into WORKFOLDER/site.
#include "catalogue/DbfArticleTable.h"
#include "platform/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <cstdio>

using namespace venalto;

namespace {

// Builds a complete installation under the work folder and lets the program itself make the
// project and export the site. The order matters: the path settings and templates must be in place
// before --new, which has to come before the pictures and articles go into the project's data
// folder, and the table is closed before --export reads it. writeFile and run throw an Error on
// failure, which main prints before it returns 1; wrong usage returns 2.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw Error(u"cannot write "_qs + path);
}

// Waits without a time limit. A program that cannot be started, one that crashes and one with an
// exit code other than 0 all end in the same Error. Its error output goes straight to the console.
void run(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(VENALTO_EXECUTABLE), args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Error(u"venalto "_qs + args.join(u' ') + u" failed"_qs);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The two numbers are given together or not at all.
    if (args.size() != 2 && args.size() != 4) {
        std::fputs("secure_bench_site WORKFOLDER [ARTICLES GROUPS]\n", stderr);
        return 2;
    }
    const QString root = args[1];
    const int articles = args.size() == 4 ? args[2].toInt() : 10000;
    const int groups = args.size() == 4 ? args[3].toInt() : 200;
    try {
        const QString base = root + u"/base"_qs;
        QDir().mkpath(root + u"/etc"_qs);
        writeFile(root + u"/etc/venaltopfad.ini"_qs, "[Pfad]\r\nPfad=" + base.toLocal8Bit() + "\r\n");
        QDirIterator it(QStringLiteral(VENALTO_SOURCE_DIR "/templates"), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString to = base + u"/data/"_qs +
                               QDir(QStringLiteral(VENALTO_SOURCE_DIR "/templates")).relativeFilePath(f);
            // QFile::copy does not create folders, so the target's folder has to exist first.
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile::copy(f, to);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The setting is put into a copy of the environment that both calls of run pass on; this
        // process keeps its own unchanged.
        env.insert(u"VENALTO_SYSCONFDIR"_qs, root + u"/etc"_qs);
        run({u"--new"_qs, u"bench"_qs}, env);

        const QString data = base + u"/bench/data/"_qs;
        // The fixed seed gives the same picture bytes on each run, and random bytes leave
        // compression next to nothing to gain.
        QRandomGenerator rng(7);
        for (int p = 1; p <= 50; ++p) {
            QByteArray bytes(30000, Qt::Uninitialized);
            for (char &c : bytes)
                c = char(rng.generate() & 0xFF);
            writeFile(data + u"bild%1.jpg"_qs.arg(p, 2, 10, QChar(u'0')), bytes);
        }
        auto table = makeDbfArticleTable();
        table->setFolder(data);
        table->open();
        // Article 1234 with 200 groups gets "Gruppe 0035", "Artikel 001234", the price "235,34"
        // and bild35.jpg. The picture number runs from 1 to 50 with two digits, matching the files
        // written above. Neighbouring articles fall into different groups, and each of the 200
        // groups ends up with 50 of the 10,000 articles.
        for (int i = 0; i < articles; ++i) {
            QStringList notes;
            for (int l = 1; l <= 10; ++l)
                notes << u"Beschreibungszeile %1 des Artikels %2 mit etwas Text."_qs.arg(l).arg(i, 6, 10, QChar(u'0'));
            table->append();
            table->setFieldText(field::GRUPPE, u"Gruppe %1"_qs.arg(i % groups + 1, 4, 10, QChar(u'0')));
            table->setFieldText(field::NAME, u"Artikel %1"_qs.arg(i, 6, 10, QChar(u'0')));
            table->setFieldText(field::NUMMER, u"A%1"_qs.arg(i, 6, 10, QChar(u'0')));
            table->setFieldText(field::PREIS, u"%1,%2"_qs.arg(i % 500 + 1).arg(i % 100, 2, 10, QChar(u'0')));
            table->setFieldText(field::BILD, u"bild%1.jpg"_qs.arg(i % 50 + 1, 2, 10, QChar(u'0')));
            table->setFieldText(field::NOTES, notes.join(u"\r\n"_qs));
            table->post();
        }
        table->close();
        run({u"--export"_qs, base + u"/bench.ifs"_qs, root + u"/site"_qs}, env);
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
