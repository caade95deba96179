// SFTP against OpenSSH's sshd with its own host key and "internal-sftp":
// the login, the folder operations relative to the login folder, and the
// host key trust rules. No known_hosts file is read or written.
#include "FakeFtpServer.h"
#include "PrintQString.h"
#include "SecureServers.h"
#include "TestSupport.h"
#include "platform/sftp/SftpFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace venalto;
using venalto::test::SshdServer;
using venalto::test::errorOf;

namespace {

const FtpLimits kLimits{10000, 10000, 10000};

// store() reads from a device, so the bytes are wrapped in a buffer that lives until the call
// returns.
void storeBytes(RemoteFolder &remote, const QByteArray &bytes, const QString &name)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    remote.store(buffer, name);
}

// The same size and seed give the same bytes again. Without the i / 7 term the pattern would
// repeat every 256 bytes and a swapped block could go unnoticed. For seed 1, byte 0 is 17 and byte
// 7 is (917 + 17 + 1) & 0xff = 167.
QByteArray binaryBytes(int size, unsigned seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((unsigned(i) * 131u + seed * 17u + unsigned(i) / 7u) & 0xffu);
    return b;
}

// Trusts one fingerprint only. Being asked marks the test as failed but does not stop it, so the
// callback still has to return an answer.
TrustPolicy pinned(const QString &fingerprint)
{
    TrustPolicy t;
    t.pinned = fingerprint;
    t.ask = [](const ServerIdentity &) {
        ADD_FAILURE() << "a pinned server must not be asked about";
        return true;
    };
    return t;
}

// A macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in: a helper
// function would only leave itself and the test would run on. The server is declared in the test's
// own scope and lives to its end.
#define START_SSHD(name, ...)                                                                      \
    if (const QString why = SshdServer::unavailable(); !why.isEmpty())                            \
        GTEST_SKIP() << why.toStdString();                                                         \
    SshdServer name{__VA_ARGS__};                                                                  \
    ASSERT_TRUE(name.started()) << name.error().toStdString()

// Unknown key: refused with its fingerprint (as ssh-keygen prints it), then
// asked about and trusted; the folder operations relative to the login
// folder, byte-identical files of every size.
TEST(SftpFolder, UnknownHostKeyIsRefusedThenTrustedAndFilesArriveByteIdentical)
{
    START_SSHD(server);
    const QString home = QDir::homePath();
    const bool knownHostsBefore = QFileInfo::exists(home + u"/.ssh/known_hosts"_qs);
    {
        SftpFolder refused(kLimits, {});
        const QString message = errorOf([&] {
            refused.login(u"127.0.0.1"_qs, server.port(), SshdServer::kUser, SshdServer::kPassword);
        });
        EXPECT_TRUE(message.contains(server.fingerprint())) << message.toStdString();
        EXPECT_TRUE(message.contains(u"ssh-ed25519"_qs)) << message.toStdString();
        EXPECT_FALSE(refused.isConnected());
    }
    ServerIdentity seen;
    TrustPolicy ask;
    ask.ask = [&](const ServerIdentity &id) {
        seen = id;
        return true;
    };
    SftpFolder sftp(kLimits, ask);
    sftp.login(u"127.0.0.1"_qs, server.port(), SshdServer::kUser, SshdServer::kPassword);
    EXPECT_EQ(seen.fingerprint, server.fingerprint());
    EXPECT_EQ(seen.keyType, u"ssh-ed25519"_qs);
    EXPECT_EQ(seen.host, u"127.0.0.1"_qs);

    sftp.makeFolder(u"shop"_qs);
    EXPECT_THROW(sftp.makeFolder(u"shop"_qs), RemoteRefusal); // there already
    sftp.changeFolder(u"shop"_qs);
    QList<QByteArray> contents;
    for (int i = 0; i < 6; ++i) {
        // Beyond one request, and beyond all the requests that go out at once.
        const int size = i == 0 ? 0 : i == 1 ? 1024 * 1024 + 3 : i == 5 ? 5 * 1024 * 1024 + 7 : 70 * i;
        contents << binaryBytes(size, unsigned(i));
        storeBytes(sftp, contents.last(), u"datei%1.htm"_qs.arg(i));
    }
    storeBytes(sftp, "neu", u"datei4.htm"_qs); // replaced, not appended
    sftp.makeFolder(u"hilfe"_qs);
    sftp.changeFolder(u"hilfe"_qs);
    storeBytes(sftp, "hilfe", u"index.htm"_qs);
    sftp.changeFolder(u".."_qs);
    EXPECT_TRUE(sftp.exists(u"datei3.htm"_qs));
    EXPECT_FALSE(sftp.exists(u"fehlt.htm"_qs));
    // One name as the folder's listing shows it: a link is not followed.
    ASSERT_EQ(::symlink("datei3.htm", QFile::encodeName(server.home() + u"/shop/verweis.htm"_qs).constData()), 0);
    const struct {
        const char *name;
        std::optional<RemoteEntry::Kind> kind;
        qint64 size;
    } looks[] = {
        {"datei3.htm", RemoteEntry::Kind::File, 210},
        {"datei0.htm", RemoteEntry::Kind::File, 0},
        {"hilfe", RemoteEntry::Kind::Folder, -1},
        {"verweis.htm", RemoteEntry::Kind::Link, -1},
        {"fehlt.htm", std::nullopt, -1},
    };
    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        const std::optional<RemoteEntry> entry = sftp.lookUp(QString::fromLatin1(look.name));
        ASSERT_EQ(entry.has_value(), look.kind.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->kind, *look.kind);
        EXPECT_EQ(entry->name, QString::fromLatin1(look.name));
        if (look.size >= 0) {
            EXPECT_EQ(entry->size, look.size);
        }
    }
    ASSERT_TRUE(QFile::remove(server.home() + u"/shop/verweis.htm"_qs));
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    sftp.retrieve(u"datei1.htm"_qs, back);
    EXPECT_EQ(back.data(), contents[1]);
    sftp.remove(u"datei2.htm"_qs);
    EXPECT_THROW(sftp.changeFolder(u"nirgends"_qs), RemoteRefusal);
    EXPECT_TRUE(sftp.isConnected()); // a refusal leaves the session usable
    storeBytes(sftp, "noch da", u"danach.htm"_qs);
    sftp.logout();

    const QString shop = server.home() + u"/shop/"_qs;
    EXPECT_EQ(test::readBytes(shop + u"datei0.htm"_qs), contents[0]);
    EXPECT_EQ(test::readBytes(shop + u"datei1.htm"_qs), contents[1]);
    EXPECT_FALSE(QFileInfo::exists(shop + u"datei2.htm"_qs));
    EXPECT_EQ(test::readBytes(shop + u"datei3.htm"_qs), contents[3]);
    EXPECT_EQ(test::readBytes(shop + u"datei4.htm"_qs), "neu");
    EXPECT_EQ(test::readBytes(shop + u"datei5.htm"_qs), contents[5]);
    EXPECT_EQ(test::readBytes(shop + u"hilfe/index.htm"_qs), "hilfe");
    EXPECT_EQ(test::readBytes(shop + u"danach.htm"_qs), "noch da");
    EXPECT_EQ(QFileInfo::exists(home + u"/.ssh/known_hosts"_qs), knownHostsBefore);
}

TEST(SftpFolder, PinnedKeyIsTrustedAndAChangedKeyRefused)
{
    START_SSHD(first);
    {
        SftpFolder sftp(kLimits, pinned(first.fingerprint()));
        sftp.login(u"127.0.0.1"_qs, first.port(), SshdServer::kUser, SshdServer::kPassword);
        storeBytes(sftp, "gepinnt", u"a.htm"_qs);
        sftp.logout();
        EXPECT_EQ(test::readBytes(first.home() + u"/a.htm"_qs), "gepinnt");
    }
    // Another key of another type where the pinned one was.
    START_SSHD(changed, u"ecdsa"_qs);
    // The pin still names the first server's key while the login goes to the second one, as if the
    // key had been exchanged. The message must show both fingerprints so that they can be
    // compared.
    SftpFolder sftp(kLimits, pinned(first.fingerprint()));
    const QString message = errorOf([&] {
        sftp.login(u"127.0.0.1"_qs, changed.port(), SshdServer::kUser, SshdServer::kPassword);
    });
    EXPECT_TRUE(message.contains(u"anders aus als beim letzten Mal"_qs)) << message.toStdString();
    EXPECT_TRUE(message.contains(first.fingerprint())) << message.toStdString();
    EXPECT_TRUE(message.contains(changed.fingerprint())) << message.toStdString();
    EXPECT_FALSE(sftp.isConnected());
}

TEST(SftpFolder, WrongPasswordAndRefusedFolderGiveGermanMessages)
{
    START_SSHD(server);
    SftpFolder sftp(kLimits, pinned(server.fingerprint()));
    const QString wrong = errorOf([&] {
        sftp.login(u"127.0.0.1"_qs, server.port(), SshdServer::kUser, u"falsch"_qs);
    });
    EXPECT_TRUE(wrong.contains(u"Anmeldung abgelehnt"_qs)) << wrong.toStdString();
    // The password that was typed must not turn up in the message.
    EXPECT_FALSE(wrong.contains(u"falsch"_qs));
    EXPECT_FALSE(sftp.isConnected());

    // The same object logs in after the failed attempt, so a refused password must leave it able
    // to connect again.
    sftp.login(u"127.0.0.1"_qs, server.port(), SshdServer::kUser, SshdServer::kPassword);
    // A nested folder whose parent is missing cannot be made.
    EXPECT_THROW(sftp.makeFolder(u"a/b"_qs), RemoteRefusal);
    const QString cwd = errorOf([&] { sftp.changeFolder(u"a/b"_qs); });
    EXPECT_TRUE(cwd.contains(u"a/b"_qs)) << cwd.toStdString();
    // A target folder typed as an absolute path is taken as it stands.
    sftp.changeFolder(server.home() + u'/');
    // The relative name now counts from the absolute folder, which here is the login folder
    // itself.
    storeBytes(sftp, "absolut", u"abs.htm"_qs);
    EXPECT_EQ(test::readBytes(server.home() + u"/abs.htm"_qs), "absolut");
    sftp.logout();
}

// The connection is ours: a cancelled job ends libssh's wait for a server
// that never sends its greeting at once, not after the limit.
TEST(SftpFolder, CancelEndsTheWaitForASilentServer)
{
    test::SilentServer silent;
    CancelToken token;
    FtpLimits limits{60000, 60000, 60000};
    limits.cancel = &token;
    SftpFolder sftp(limits, {});
    std::thread canceller([&token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token.cancel();
    });
    QElapsedTimer took;
    took.start();
    EXPECT_THROW(sftp.login(u"127.0.0.1"_qs, silent.port(), u"kunde"_qs, u"geheim"_qs), Cancelled);
    canceller.join();
    EXPECT_LT(took.elapsed(), 1300);
    EXPECT_FALSE(sftp.isConnected());
}

// Failures of the connection itself in our own words, whatever libssh says.
TEST(SftpFolder, ConnectionFailuresInOurWords)
{
    const FtpLimits quick{300, 2000, 2000};
    SftpFolder sftp(quick, {});
    EXPECT_EQ(errorOf([&] { sftp.login(u"host.invalid"_qs, 22, u"kunde"_qs, u"geheim"_qs); }),
              u"Kann Host nicht finden!"_qs);
    test::SilentServer silent;
    const unsigned short closed = [] {
        test::SilentServer gone;
        return gone.port();
    }();
    EXPECT_TRUE(errorOf([&] { sftp.login(u"127.0.0.1"_qs, closed, u"kunde"_qs, u"geheim"_qs); })
                    .contains(u"Der Server nimmt keine Verbindung an"_qs));
    // Our socket is connected; the server's greeting is what does not come.
    EXPECT_EQ(errorOf([&] { sftp.login(u"127.0.0.1"_qs, silent.port(), u"kunde"_qs, u"geheim"_qs); }),
              u"Zeitüberschreitung beim Verbindungsaufbau zum SFTP Server 127.0.0.1."_qs);
    // A server that speaks something else and hangs up refused the setup.
    test::FakeFtpServer ftp([](test::FakeFtpSession &s) {
        s.say("220 Hallo, hier FTP");
        s.closeControl();
    });
    const QString wrongServer =
        errorOf([&] { sftp.login(u"127.0.0.1"_qs, ftp.port(), u"kunde"_qs, u"geheim"_qs); });
    EXPECT_TRUE(wrongServer.startsWith(u"Die SSH-Verbindung zum SFTP Server 127.0.0.1 kam nicht zustande; der "
                                       u"Server hat den Aufbau abgebrochen: "_qs))
        << wrongServer.toStdString();
}

// A server that refuses a write part-way (its disk full): the file is not
// taken as stored, and the writes still in flight are answered before the
// next command, so the session goes on.
TEST(SftpFolder, RefusedWritePartWayLeavesTheSessionUsable)
{
    if (const QString why = SshdServer::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    constexpr qint64 kLimit = 256 * 1024;
    SshdServer server(u"ed25519"_qs, kLimit);
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    SftpFolder sftp(kLimits, pinned(server.fingerprint()));
    sftp.login(u"127.0.0.1"_qs, server.port(), SshdServer::kUser, SshdServer::kPassword);
    const QByteArray big = binaryBytes(4 * 1024 * 1024, 7);
    QString refused;
    try {
        storeBytes(sftp, big, u"gross.bin"_qs);
    } catch (const RemoteRefusal &e) {
        refused = e.message();
    }
    EXPECT_TRUE(refused.startsWith(u"\"gross.bin\" kann nicht vollständig gespeichert werden"_qs))
        << refused.toStdString();
    EXPECT_TRUE(sftp.isConnected());
    storeBytes(sftp, "klein", u"klein.htm"_qs);
    QBuffer back;
    back.open(QIODevice::WriteOnly);
    sftp.retrieve(u"klein.htm"_qs, back);
    EXPECT_EQ(back.data(), "klein");
    sftp.logout();
    EXPECT_EQ(test::readBytes(server.home() + u"/klein.htm"_qs), "klein");
}

} // namespace
