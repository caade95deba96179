// [FTP] Protokoll, Port and Fingerabdruck: where the save puts them, when it
// writes them at all, and how a load reads them.
#include "platform/Codec.h"
#include "platform/IniFile.h"
#include "project/ProjectFile.h"

#include "SettingsDump.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::fullSettings;
using venalto::test::readBytes;
using venalto::test::writeBytes;

namespace {

// Every test gets its own temporary install folder, so a project file written by one test cannot
// reach another. The tests call the read and write functions directly and then compare either the
// decoded text, the lines of one section or the raw bytes.
class ProjectFileTransport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        paths = ProjectPaths::fromInstallFolder(dir.path());
        paths.setProject(u"laden"_qs);
        paths.projectFile = paths.baseFolder + u"laden.ifs"_qs;
        // Nothing in these tests goes through the command that creates a project, so the data
        // folder has to be made by hand.
        ASSERT_TRUE(QDir().mkpath(paths.dataFolder));
    }
    QString text() const { return codec::fromCp1252(readBytes(paths.projectFile)); }
    // The lines of the [FTP] section, without the header.
    QStringList ftpSection() const
    {
        // The flag goes on at the [FTP] header and off at the next line that starts with a
        // bracket, so in "[FTP], Server=s, [Versand], D=1" only "Server=s" is collected. If [FTP]
        // is the last section, the split also yields an empty string after the final line break.
        QStringList out;
        bool in = false;
        for (const QString &line : text().split(u"\r\n"_qs)) {
            if (line.startsWith(u'['))
                in = line == u"[FTP]"_qs;
            else if (in)
                out << line;
        }
        return out;
    }

    QTemporaryDir dir;
    ProjectPaths paths;
};

TEST_F(ProjectFileTransport, NewKeysFollowFtpordnerAndComeBack)
{
    ProjectSettings s = fullSettings();
    s.protokoll = 2;
    s.port = u"2222"_qs;
    s.fingerabdruck = u"SHA256:q3P9m0Vb1Yx2wT4uZ6rE8sA0dF2gH4jK6lM8nB0vC1x"_qs;
    // The file already holds an entry before the save, so the save has to work with an existing
    // file.
    IniFile(paths.projectFile).write(u"Pfad"_qs, u"Pfad"_qs, u"laden"_qs);
    writeProjectFile(s, paths);
    // Comparing the whole list fixes the order of the keys and also shows that no further key
    // lands in the section.
    EXPECT_EQ(ftpSection(), (QStringList{u"Server=ftp.mueller-soehne.de"_qs, u"Ftpordner=shop/html"_qs,
                                         u"Protokoll=2"_qs, u"Port=2222"_qs,
                                         u"Fingerabdruck="_qs + s.fingerabdruck}));
    // [Versand] still follows [FTP].
    EXPECT_TRUE(text().contains(u"Fingerabdruck="_qs + s.fingerabdruck + u"\r\n[Versand]\r\n"_qs));
    ProjectSettings back;
    readProjectFile(back, paths);
    EXPECT_EQ(back.protokoll, 2);
    EXPECT_EQ(back.port, u"2222"_qs);
    EXPECT_EQ(back.fingerabdruck, s.fingerabdruck);

    // In a file saved before, the new keys go to the end of the [FTP] section.
    writeBytes(paths.projectFile, "[FTP]\r\nServer=alt\r\nFtpordner=x\r\n[Versand]\r\nD=1\r\n");
    IniFile ini(paths.projectFile);
    // This call touches the three transport keys only: Server=alt stays, although the settings
    // carry a different server. The keys go in before [Versand], not at the end of the file.
    writeTransport(ini, s);
    EXPECT_EQ(readBytes(paths.projectFile),
              "[FTP]\r\nServer=alt\r\nFtpordner=x\r\nProtokoll=2\r\nPort=2222\r\nFingerabdruck=" +
                  s.fingerabdruck.toLatin1() + "\r\n[Versand]\r\nD=1\r\n");
}

// Plain FTP at the default port without a trusted server writes what it
// always wrote; once written, an entry follows the setting back to empty.
TEST_F(ProjectFileTransport, DefaultsWriteNothingNewAndWrittenKeysAreKeptCurrent)
{
    // fullSettings() does not touch the three transport fields, so this save sees them at their
    // start values.
    writeProjectFile(fullSettings(), paths);
    EXPECT_EQ(ftpSection(), (QStringList{u"Server=ftp.mueller-soehne.de"_qs, u"Ftpordner=shop/html"_qs}));

    ProjectSettings s = fullSettings();
    s.protokoll = 1;
    s.fingerabdruck = u"SHA256:abc"_qs;
    writeProjectFile(s, paths);
    // The first save created both entries, so the second one must overwrite them with "0" and an
    // empty value. Leaving them out would keep the old protocol and fingerprint in the file. The
    // port was at its default in both saves, so no Port line appears.
    s.protokoll = 0;
    s.fingerabdruck.clear();
    writeProjectFile(s, paths);
    EXPECT_EQ(ftpSection(), (QStringList{u"Server=ftp.mueller-soehne.de"_qs, u"Ftpordner=shop/html"_qs,
                                         u"Protokoll=0"_qs, u"Fingerabdruck="_qs}));
}

TEST_F(ProjectFileTransport, ReadRules)
{
    // Only 0, 1 and 2 count as protocols. "3" and "ftps" fall back to 0, while blanks and
    // quotation marks around a number are dropped before it is read. The port in each file is "
    // 990 " and has to come back without its blanks.
    const struct {
        const char *protocol;
        int expected;
    } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 0}, {"ftps", 0}, {" 1 ", 1}, {"\"2\"", 2}, {"", 0}};
    for (const auto &c : cases) {
        writeBytes(paths.projectFile, QByteArray("[FTP]\r\nServer=s\r\nProtokoll=") + c.protocol +
                                          "\r\nPort= 990 \r\nFingerabdruck=SHA256:x\r\n");
        ProjectSettings s;
        s.protokoll = 1; // a missing or unknown value gives FTP, not what was there
        readProjectFile(s, paths);
        EXPECT_EQ(s.protokoll, c.expected) << c.protocol;
        EXPECT_EQ(s.port, u"990"_qs);
        EXPECT_EQ(s.fingerabdruck, u"SHA256:x"_qs);
    }
    // Without the keys, a load must reset all three fields. They are filled beforehand so that a
    // load which merely skips missing keys fails here; otherwise the values of a project opened
    // earlier would carry over.
    writeBytes(paths.projectFile, "[FTP]\r\nServer=s\r\n");
    ProjectSettings s;
    s.protokoll = 2;
    s.port = u"22"_qs;
    s.fingerabdruck = u"alt"_qs;
    readProjectFile(s, paths);
    EXPECT_EQ(s.protokoll, 0);
    EXPECT_EQ(s.port, QString());
    EXPECT_EQ(s.fingerabdruck, QString());
}

TEST_F(ProjectFileTransport, TrustedFingerprintIsWrittenAloneAtOnce)
{
    writeProjectFile(fullSettings(), paths);
    const QByteArray before = readBytes(paths.projectFile);
    writeTrustedFingerprint(paths.projectFile, u"SHA256:neu"_qs);
    const QByteArray after = readBytes(paths.projectFile);
    // The file may grow by exactly the one new line, here 26 bytes. Together with the check of its
    // neighbours below, this shows that the line was inserted between Ftpordner and [Versand] and
    // that no other key was added.
    EXPECT_EQ(after.size(), before.size() + qsizetype(QByteArray("Fingerabdruck=SHA256:neu\r\n").size()));
    EXPECT_TRUE(after.contains("Ftpordner=shop/html\r\nFingerabdruck=SHA256:neu\r\n[Versand]"));
}

} // namespace
