/*
 * Builds a throwaway project on disk and hands it to the code under test as one SiteContext. A
 * test first fills the settings, the table and the data folder, then calls ctx(), which builds the
 * context from these public members once and returns the same one from then on. The run writes
 * into the target folder, and the reading helpers and the golden comparison take their results
 * from there. Each site has its own temporary folder, so tests do not see one another's files.
 */
#pragma once
// A project in a temporary folder for the catalogue, cart and price list
// tests: settings, paths, an in-memory table, the target folder, and golden
// file comparison (VENALTO_UPDATE_GOLDEN=1 writes the golden files anew).
#include "MemoryArticleTable.h"
#include "TestSupport.h"
#include "platform/Codec.h"
#include "platform/fileops/CopyJob.h"
#include "sitegen/SiteContext.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace venalto::test {

class CatalogueSite {
public:
    CatalogueSite()
    {
        root = tmp.path();
        paths.baseFolder = root + QStringLiteral("/");
        paths.templateFolder = root + QStringLiteral("/data/");
        // dataFolder is not assigned in this constructor but is used two lines down, so this call
        // has to come before that, with baseFolder already set.
        paths.setProject(QStringLiteral("laden"));
        QDir().mkpath(paths.templateFolder);
        QDir().mkpath(paths.dataFolder);
        target = root + QStringLiteral("/site");
        QDir().mkpath(target);
        settings.email = QStringLiteral(" shop@example.org ");
    }

    SiteContext &ctx()
    {
        if (!m_ctx)
            m_ctx = std::make_unique<SiteContext>(SiteContext{settings, paths,
                                                              otherTable ? *otherTable : table, target, progress,
                                                              copy, QLocale(QLocale::German, QLocale::Germany)});
        return *m_ctx;
    }

    // A stand-in picture in the data folder.
    void picture(const QString &name) { writeBytes(paths.dataFolder + name, "bild " + name.toUtf8()); }
    void templateText(const QString &name, const QByteArray &bytes) { writeBytes(paths.templateFolder + name, bytes); }

    QByteArray page(const QString &name) const { return readBytes(target + u'/' + name); }
    // Cuts the last CR LF before splitting, so "a\r\nb\r\n" gives two lines and not three. An
    // empty page gives a list of one empty line, so last() still works on it.
    QStringList pageLines(const QString &name) const
    {
        QString text = codec::fromCp1252(page(name));
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n"))) << name.toStdString();
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    QStringList files() const { return QDir(target).entryList(QDir::Files, QDir::Name); }

    // Compares every file of the target folder with
    // tests/sitegen/<folder>/golden/<name>/.
    void expectGolden(const QString &name, const QString &folder = QStringLiteral("catalogue")) const
    {
        const QString dir = sourceDir() + QStringLiteral("/tests/sitegen/%1/golden/").arg(folder) + name;
        if (qEnvironmentVariableIsSet("VENALTO_UPDATE_GOLDEN")) {
            // Clearing the folder first drops golden files of pages that are no longer written;
            // otherwise the list comparison below would fail on them.
            QDir(dir).removeRecursively();
            for (const QString &f : files())
                writeBytes(dir + u'/' + f, page(f));
        }
        const QStringList golden = QDir(dir).entryList(QDir::Files, QDir::Name);
        ASSERT_FALSE(golden.isEmpty()) << "no golden files in " << dir.toStdString();
        EXPECT_EQ(files(), golden) << name.toStdString();
        for (const QString &f : golden) {
            if (!QFileInfo::exists(target + u'/' + f))
                continue;
            const QByteArray want = readBytes(dir + u'/' + f);
            const QByteArray got = page(f);
            if (want == got)
                continue;
            // Splitting at LF leaves the CR in the line, so a wrong line end counts as a
            // difference. If one text is the start of the other, the shorter one shows as <end>.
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
    ArticleTable *otherTable = nullptr; // set before the first ctx() to run on another table
    QString target;
    ValueProgress progress;
    CopyJob copy;

private:
    // Declared last and so destroyed first, while the members it was built from still exist.
    std::unique_ptr<SiteContext> m_ctx;
};

} // namespace venalto::test
