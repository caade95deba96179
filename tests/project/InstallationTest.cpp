// Start-up: where the path-settings file is found, the per-user installation
// made on a first start, and template files that a later version brings.
// Every case has its own system folder, HOME and XDG_CONFIG_HOME.
#include "platform/Error.h"
#include "project/Installation.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace venalto;
using namespace venalto::startupText;
using venalto::test::readBytes;
using venalto::test::writeBytes;

namespace {

// A throwaway machine: env/ (VENALTO_SYSCONFDIR), etc/ (the system folder),
// home/, xdg/ (XDG_CONFIG_HOME) and share/venalto/data, the installed
// template source beside bin/.
class Machine {
public:
    Machine()
    {
        EXPECT_TRUE(dir.isValid());
        for (const char *sub : {"env", "etc", "home", "xdg", "bin", "share/venalto/data/hilfe"})
            QDir().mkpath(path(sub));
        writeBytes(source() + u"/artikel.dbf"_qs, "DBF");
        writeBytes(source() + u"/b1.txt"_qs, "Vorlage 1\r\n");
        writeBytes(source() + u"/hilfe/index.htm"_qs, "<html>Hilfe</html>\r\n");
        env.insert(u"HOME"_qs, path("home"));
        env.insert(u"XDG_CONFIG_HOME"_qs, path("xdg"));
    }

    QString path(const char *sub) const { return dir.path() + u'/' + QLatin1String(sub); }
    QString source() const { return path("share/venalto/data"); }
    StartupPlaces places() const { return StartupPlaces::from(env, path("etc"), path("bin")); }
    StartupResult start() const { return prepareStartup(places()); }

    static void pathSettings(const QString &folder, const QString &value)
    {
        QDir().mkpath(folder);
        writeBytes(folder + u"/venaltopfad.ini"_qs, "[Pfad]\r\nPfad=" + value.toLocal8Bit() + "\r\n");
    }
    // A folder and its files as one text, to see that nothing changed.
    static QString snapshot(const QString &folder)
    {
        QString all;
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QFileInfo &e : entries)
            all += e.fileName() + u'=' + (e.isDir() ? u"["_qs + snapshot(e.filePath()) + u"]"_qs
                                                     : QString::fromLatin1(readBytes(e.filePath())))
                + u';';
        return all;
    }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

struct Case {
    const char *name;
    std::optional<const char *> envFile;    // value in env/venaltopfad.ini; nullopt: no file
    bool envVariable;                       // VENALTO_SYSCONFDIR set
    std::optional<const char *> systemFile; // etc/venaltopfad.ini
    std::optional<const char *> userFile;   // xdg/venalto/venaltopfad.ini
    const char *xdg;                        // XDG_CONFIG_HOME: "xdg", "" (unset) or a relative one
    const char *expectedBase;               // relative to the machine, closing "/" added
    FoundPathSettings::Source expectedSource;
    bool made;                              // the per-user installation was made
    const char *expectedUserFile;           // where the per-user file must be afterwards
};

// Values name folders of the machine ("@" stands for its root); those under
// @/keep exist beforehand.
const Case kCases[] = {
    {"environment comes first", "@/keep/a", true, "@/keep/b", "@/keep/c", "xdg", "keep/a",
     FoundPathSettings::Source::Environment, false, nullptr},
    {"environment variable unset: system folder", "@/keep/a", false, "@/keep/b", "@/keep/c", "xdg",
     "keep/b", FoundPathSettings::Source::System, false, nullptr},
    {"environment folder without the file", std::nullopt, true, "@/keep/b", "@/keep/c", "xdg",
     "keep/b", FoundPathSettings::Source::System, false, nullptr},
    {"environment entry without a value", "", true, "@/keep/b", "@/keep/c", "xdg", "keep/b",
     FoundPathSettings::Source::System, false, nullptr},
    {"per-user file after both", std::nullopt, true, std::nullopt, "@/keep/c", "xdg", "keep/c",
     FoundPathSettings::Source::User, false, nullptr},
    {"system entry without a value", std::nullopt, true, "", "@/keep/c", "xdg", "keep/c",
     FoundPathSettings::Source::User, false, nullptr},
    {"a system folder that is gone is used as given", std::nullopt, true, "@/gone", "@/keep/c", "xdg",
     "gone", FoundPathSettings::Source::System, false, nullptr},
    {"none: first start", std::nullopt, true, std::nullopt, std::nullopt, "xdg", "home/Venalto",
     FoundPathSettings::Source::None, true, "xdg/venalto/venaltopfad.ini"},
    {"none, XDG_CONFIG_HOME unset", std::nullopt, false, std::nullopt, std::nullopt, "",
     "home/Venalto", FoundPathSettings::Source::None, true, "home/.config/venalto/venaltopfad.ini"},
    {"none, relative XDG_CONFIG_HOME is ignored", std::nullopt, false, std::nullopt, std::nullopt,
     "relative/config", "home/Venalto", FoundPathSettings::Source::None, true,
     "home/.config/venalto/venaltopfad.ini"},
    {"per-user entry without a value", std::nullopt, true, std::nullopt, "", "xdg", "home/Venalto",
     FoundPathSettings::Source::None, true, "xdg/venalto/venaltopfad.ini"},
    {"per-user base folder gone: made again there", std::nullopt, true, std::nullopt, "@/weg/shops",
     "xdg", "weg/shops", FoundPathSettings::Source::User, true, "xdg/venalto/venaltopfad.ini"},
};

TEST(Startup, PathSettingsCases)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        Machine m;
        const QString root = m.dir.path();
        auto value = [&](const char *v) { return QString::fromUtf8(v).replace(u"@"_qs, root); };
        QDir().mkpath(m.path("keep/a"));
        QDir().mkpath(m.path("keep/b"));
        QDir().mkpath(m.path("keep/c"));
        if (c.envFile)
            Machine::pathSettings(m.path("env"), value(*c.envFile));
        if (c.envVariable)
            m.env.insert(u"VENALTO_SYSCONFDIR"_qs, m.path("env"));
        if (c.systemFile)
            Machine::pathSettings(m.path("etc"), value(*c.systemFile));
        if (c.userFile)
            Machine::pathSettings(m.path("xdg/venalto"), value(*c.userFile));
        if (*c.xdg)
            m.env.insert(u"XDG_CONFIG_HOME"_qs, QString::fromLatin1(c.xdg) == u"xdg"_qs
                                                      ? m.path("xdg")
                                                      : QString::fromLatin1(c.xdg));
        else
            m.env.remove(u"XDG_CONFIG_HOME"_qs);
        const QString etcBefore = Machine::snapshot(m.path("etc"));
        const QString envBefore = Machine::snapshot(m.path("env"));

        EXPECT_EQ(findPathSettings(m.places()).source, c.expectedSource);
        const StartupResult r = m.start();
        const QString base = root + u'/' + QLatin1String(c.expectedBase) + u'/';
        EXPECT_EQ(r.paths.baseFolder, base);
        EXPECT_EQ(r.paths.templateFolder, base + u"data/"_qs);

        if (c.made) {
            const QString userFile = root + u'/' + QLatin1String(c.expectedUserFile);
            EXPECT_EQ(readBytes(userFile), "[Pfad]\r\nPfad=" + (base.chopped(1)).toLocal8Bit() + "\r\n");
            EXPECT_EQ(readBytes(base + u"data/b1.txt"_qs), "Vorlage 1\r\n");
            EXPECT_EQ(readBytes(base + u"data/hilfe/index.htm"_qs), "<html>Hilfe</html>\r\n");
            const QString expected = c.expectedSource == FoundPathSettings::Source::None
                                         ? kCreated.arg(base, userFile)
                                         : kRecreated.arg(base, userFile);
            EXPECT_EQ(r.notices, QStringList{expected});
            // The second start finds it and says nothing.
            const StartupResult again = m.start();
            EXPECT_EQ(again.paths.baseFolder, base);
            EXPECT_TRUE(again.notices.isEmpty()) << again.notices.join(u'\n').toStdString();
        } else {
            EXPECT_TRUE(r.notices.isEmpty()) << r.notices.join(u'\n').toStdString();
            EXPECT_FALSE(QFileInfo::exists(m.path("home/Venalto")));
        }
        // Neither the system folder nor the environment's is ever written.
        EXPECT_EQ(Machine::snapshot(m.path("etc")), etcBefore);
        EXPECT_EQ(Machine::snapshot(m.path("env")), envBefore);
    }
}

TEST(Startup, OnlyTheLowerCaseFolderHoldsThePerUserFile)
{
    // Qt's own per-application folder would be "Venalto" after the
    // application name: a file there is not the per-user file.
    Machine m;
    Machine::pathSettings(m.path("xdg/Venalto"), m.path("keep"));
    QDir().mkpath(m.path("keep"));
    const StartupResult r = m.start();
    EXPECT_EQ(r.paths.baseFolder, m.path("home/Venalto") + u'/');
    EXPECT_TRUE(QFileInfo::exists(m.path("xdg/venalto/venaltopfad.ini")));
}

TEST(Startup, FirstStartKeepsWhatAnEarlierBaseFolderHolds)
{
    Machine m;
    writeBytes(m.path("home/Venalto/shop.ifs"), "[Pfad]\r\nPfad=shop\r\n");
    writeBytes(m.path("home/Venalto/data/b1.txt"), "eigene Fassung\r\n");
    const StartupResult r = m.start();
    EXPECT_EQ(r.paths.baseFolder, m.path("home/Venalto") + u'/');
    EXPECT_EQ(readBytes(m.path("home/Venalto/shop.ifs")), "[Pfad]\r\nPfad=shop\r\n");
    EXPECT_EQ(readBytes(m.path("home/Venalto/data/b1.txt")), "eigene Fassung\r\n");
    EXPECT_EQ(readBytes(m.path("home/Venalto/data/artikel.dbf")), "DBF");
}

TEST(Startup, FirstStartWithoutTemplateSourceMakesNothing)
{
    Machine m;
    QDir(m.source()).removeRecursively();
    try {
        m.start();
        ADD_FAILURE() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), kNoSource.arg(m.source()));
    }
    EXPECT_FALSE(QFileInfo::exists(m.path("home/Venalto")));
    EXPECT_FALSE(QFileInfo::exists(m.path("xdg/venalto/venaltopfad.ini")));
    // Without any executable folder there is no source either.
    EXPECT_THROW(prepareStartup(StartupPlaces::from(m.env, m.path("etc"))), Error);
}

TEST(Startup, BaseFolderThatCannotBeMadeIsAnError)
{
    Machine m;
    writeBytes(m.path("home/Venalto"), "a file, not a folder");
    EXPECT_THROW(m.start(), Error);
    EXPECT_FALSE(QFileInfo::exists(m.path("xdg/venalto/venaltopfad.ini")));
}

TEST(Startup, NewTemplatesReachAnOlderInstallationAndDifferencesAreToldOnce)
{
    Machine m;
    // An installation made by an earlier version, with one text the trader
    // changed and one file of the trader's own.
    Machine::pathSettings(m.path("xdg/venalto"), m.path("home/Venalto"));
    writeBytes(m.path("home/Venalto/data/artikel.dbf"), "DBF");
    writeBytes(m.path("home/Venalto/data/b1.txt"), "vom Händler geändert\r\n");
    writeBytes(m.path("home/Venalto/data/eigen.txt"), "eigene Datei\r\n");
    // This version brings a new text and a new help page.
    writeBytes(m.source() + u"/b9.txt"_qs, "neu\r\n");
    QFile::setPermissions(m.source() + u"/b9.txt"_qs, QFileDevice::ReadOwner | QFileDevice::ReadGroup);

    const StartupResult r = m.start();
    const QString data = m.path("home/Venalto/data");
    EXPECT_EQ(readBytes(data + u"/b9.txt"_qs), "neu\r\n");
    EXPECT_EQ(readBytes(data + u"/hilfe/index.htm"_qs), "<html>Hilfe</html>\r\n");
    EXPECT_EQ(readBytes(data + u"/b1.txt"_qs), "vom Händler geändert\r\n");
    EXPECT_EQ(readBytes(data + u"/eigen.txt"_qs), "eigene Datei\r\n");
    // The copy is the user's to edit, though the installed one is read-only.
    EXPECT_TRUE(QFileInfo(data + u"/b9.txt"_qs).permission(QFileDevice::WriteOwner));
    EXPECT_EQ(r.notices, QStringList{kDiffer.arg(data + u'/', u"  b1.txt"_qs, m.source() + u'/')});
    EXPECT_TRUE(QFileInfo::exists(m.path("xdg/venalto/vorlagen.ini")));

    // Told once: the next start says nothing, also not of the copied files.
    EXPECT_TRUE(m.start().notices.isEmpty());

    // A later version changes that text again: told again, and a second
    // differing file is listed with it.
    writeBytes(m.source() + u"/b1.txt"_qs, "Vorlage 1, neue Fassung\r\n");
    writeBytes(data + u"/artikel.dbf"_qs, "DBF des Händlers");
    EXPECT_EQ(m.start().notices,
              QStringList{kDiffer.arg(data + u'/', u"  artikel.dbf\n  b1.txt"_qs, m.source() + u'/')});
    EXPECT_TRUE(m.start().notices.isEmpty());
    EXPECT_EQ(readBytes(data + u"/b1.txt"_qs), "vom Händler geändert\r\n");
}

TEST(Startup, AnAdministratorsInstallationIsFilledTooWhereItCanBeWritten)
{
    Machine m;
    Machine::pathSettings(m.path("etc"), m.path("srv/venalto"));
    writeBytes(m.path("srv/venalto/data/b1.txt"), "Vorlage 1\r\n");
    const StartupResult r = m.start();
    EXPECT_TRUE(r.notices.isEmpty());
    EXPECT_EQ(readBytes(m.path("srv/venalto/data/artikel.dbf")), "DBF");
    EXPECT_FALSE(QFileInfo::exists(m.path("home/Venalto")));
}

TEST(Startup, TemplatesThatCannotBeCopiedInAreToldOnce)
{
    Machine m;
    Machine::pathSettings(m.path("etc"), m.path("srv/venalto"));
    writeBytes(m.path("srv/venalto/data/b1.txt"), "Vorlage 1\r\n");
    writeBytes(m.path("srv/venalto/data/artikel.dbf"), "DBF");
    // A file stands where the new help folder would go.
    writeBytes(m.path("srv/venalto/data/hilfe"), "kein Verzeichnis");
    EXPECT_EQ(m.start().notices,
              QStringList{kNotCopied.arg(m.path("srv/venalto/data/"), u"  hilfe/index.htm"_qs)});
    EXPECT_TRUE(m.start().notices.isEmpty());
    EXPECT_EQ(readBytes(m.path("srv/venalto/data/hilfe")), "kein Verzeichnis");
}

} // namespace
