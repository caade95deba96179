#pragma once
// A project in a temporary folder for the tests of the generation run and
// its information pages: settings, paths, an in-memory table, a template
// folder whose files hold their own relative path, a progress bar that
// records every position, and golden file comparison
// (VENALTO_UPDATE_GOLDEN=1 writes the golden files anew).
#include "MemoryArticleTable.h"
#include "TestSupport.h"
#include "platform/Codec.h"
#include "platform/FileStamp.h"
#include "platform/fileops/CopyJob.h"
#include "sitegen/SiteContext.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace venalto::test {

class RecordingProgress : public ValueProgress {
public:
    QList<int> positions;
    void setPosition(int p) override
    {
        ValueProgress::setPosition(p);
        positions << position();
    }
    void stepIt() override
    {
        ValueProgress::stepIt();
        positions << position();
    }
};

// Every file the run reads or copies from the template folder.
inline const QStringList kTemplateFiles = {
    QStringLiteral("warenkorb.txt"), QStringLiteral("atswarenkorb.txt"), QStringLiteral("sfrwarenkorb.txt"),
    QStringLiteral("b1.txt"), QStringLiteral("b2d.txt"), QStringLiteral("atsb2d.txt"), QStringLiteral("sfrb2d.txt"),
    QStringLiteral("b2a.txt"), QStringLiteral("atsb2a.txt"), QStringLiteral("sfrb2a.txt"),
    QStringLiteral("index.htm"), QStringLiteral("oben.htm"), QStringLiteral("info.htm"),
    QStringLiteral("auktion.gif"), QStringLiteral("logo.gif"), QStringLiteral("show.gif"),
    QStringLiteral("shopping.js"), QStringLiteral("download.htm"), QStringLiteral("warenkorba.htm"),
    QStringLiteral("warenkorbd.htm"), QStringLiteral("weiter.htm"), QStringLiteral("frm_suche.html"),
    QStringLiteral("form_suche.html"), QStringLiteral("frm_ie_suche.html"), QStringLiteral("jg_suche.html"),
    QStringLiteral("suche.html"), QStringLiteral("menu.gif"), QStringLiteral("top.gif"),
    QStringLiteral("menuoben.gif"), QStringLiteral("black.htm"), QStringLiteral("O/shopping.js"),
    QStringLiteral("auktion/download.htm"), QStringLiteral("auktion/jg_suche.html")};

class SiteFixture {
public:
    SiteFixture()
    {
        root = tmp.path();
        paths.baseFolder = root + QStringLiteral("/");
        paths.templateFolder = root + QStringLiteral("/data/");
        paths.setProject(QStringLiteral("laden"));
        QDir().mkpath(paths.templateFolder);
        QDir().mkpath(paths.dataFolder);
        target = root + QStringLiteral("/site");
        QDir().mkpath(target);
        table.setFolder(paths.dataFolder);
    }

    SiteContext ctx()
    {
        SiteContext c{settings, paths, table, target, progress, copy,
                      QLocale(QLocale::German, QLocale::Germany)};
        c.deleteJob = deleteJob;
        return c;
    }

    // Each template file holds "template <relative path>", so a copy shows
    // which variant it came from.
    void writeTemplates()
    {
        for (const QString &f : kTemplateFiles)
            writeBytes(paths.templateFolder + f, "template " + f.toUtf8() + "\r\n");
    }
    static QByteArray templateBytes(const QString &relative) { return "template " + relative.toUtf8() + "\r\n"; }

    QByteArray page(const QString &name) const { return readBytes(target + u'/' + name); }
    bool has(const QString &name) const { return QFileInfo::exists(target + u'/' + name); }
    QStringList files() const { return QDir(target).entryList(QDir::Files, QDir::Name); }

    // Compares the named files of the target folder with golden/<name>/.
    void expectGolden(const QString &goldenRoot, const QString &name, const QStringList &pages) const
    {
        const QString dir = goldenRoot + u'/' + name;
        if (qEnvironmentVariableIsSet("VENALTO_UPDATE_GOLDEN")) {
            QDir(dir).removeRecursively();
            for (const QString &f : pages)
                writeBytes(dir + u'/' + f, page(f));
        }
        for (const QString &f : pages) {
            ASSERT_TRUE(QFileInfo::exists(dir + u'/' + f)) << "no golden file " << (dir + u'/' + f).toStdString();
            ASSERT_TRUE(has(f)) << f.toStdString() << " not written";
            const QByteArray want = readBytes(dir + u'/' + f);
            const QByteArray got = page(f);
            if (want == got)
                continue;
            const QList<QByteArray> wl = want.split('\n'), gl = got.split('\n');
            qsizetype i = 0;
            while (i < wl.size() && i < gl.size() && wl[i] == gl[i])
                ++i;
            ADD_FAILURE() << name.toStdString() << "/" << f.toStdString() << " differs at line " << i + 1
                          << "\n  want: " << (i < wl.size() ? wl[i].toStdString() : "<end>")
                          << "\n  got:  " << (i < gl.size() ? gl[i].toStdString() : "<end>");
        }
    }

    QTemporaryDir tmp;
    QString root;
    ProjectSettings settings;
    ProjectPaths paths;
    MemoryArticleTable table;
    QString target;
    RecordingProgress progress;
    CopyJob copy;
    DeleteJob *deleteJob = nullptr;
};

// The message as a std::string for gtest, empty when f throws nothing.
inline std::string errorText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.message().toStdString();
    }
    return {};
}

// Every file below the target: its bytes and what the file system says of
// it. A file written again, even with the same bytes, gets a new inode
// change time.
struct FileState {
    QByteArray bytes;
    FileStamp stamp;
    bool operator==(const FileState &) const = default;
};

inline QMap<QString, FileState> snapshot(const QString &folder)
{
    QMap<QString, FileState> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        out.insert(QDir(folder).relativeFilePath(path), {readBytes(path), FileStamp::of(st)});
    }
    return out;
}

// The names whose bytes differ between two snapshots of the same files;
// every file with the same bytes must be untouched, stamp and all.
inline QStringList changedFiles(const QMap<QString, FileState> &before, const QMap<QString, FileState> &after)
{
    EXPECT_EQ(before.keys(), after.keys());
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const FileState &was = before.value(it.key());
        if (was.bytes != it->bytes)
            changed << it.key();
        else
            EXPECT_EQ(was.stamp, it->stamp) << it.key().toStdString() << " was written again with the same bytes";
    }
    return changed;
}

// The names of the files below either folder that the other lacks or holds
// with other bytes.
inline QStringList differentFiles(const QString &one, const QString &other)
{
    const QMap<QString, FileState> a = snapshot(one), b = snapshot(other);
    QStringList out;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()).bytes != it->bytes)
            out << it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            out << it.key();
    return out;
}

// Lets the coarse file clock move on, so a file written again would show it.
inline void tick()
{
    ::usleep(150 * 1000);
}

} // namespace venalto::test
