/*
 * Runs vsftpd and sshd as child processes for tests, and makes certificates with the openssl tool.
 * Both constructors check unavailable(), write accounts and configuration into a temporary folder,
 * pick a free port and start the server with preloaded wrapper libraries, so that the test account
 * exists for that process alone. They return once the port accepts a connection, or leave the
 * reason in m_error. The destructors stop the process.
 */
#include "SecureServers.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <crypt.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace venalto::test {

namespace {

const QString kNssWrapper = QStringLiteral("/usr/lib/x86_64-linux-gnu/libnss_wrapper.so");
const QString kPamWrapper = QStringLiteral("/usr/lib/x86_64-linux-gnu/libpam_wrapper.so");
const QString kPamMatrix = QStringLiteral("/usr/lib/x86_64-linux-gnu/pam_wrapper/pam_matrix.so");
const QString kVsftpd = QStringLiteral("/usr/sbin/vsftpd");
const QString kSshd = QStringLiteral("/usr/sbin/sshd");
// The vsftpd test user's numbers: none of the machine's accounts.
constexpr uint kFtpUid = 47110;

// Binds to port 0 so that the kernel picks a free port, and reads the number back with
// getsockname. The socket never listens or connects, so closing it leaves the port free for the
// server at once. Gives 0 if either call fails.
unsigned short freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    unsigned short port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

// The probe is a real connection, closed at once without a login; on loopback it is normally
// accepted or refused immediately.
bool accepts(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Starts the process and waits until it listens on port.
QString startListening(QProcess &process, const QString &program, const QStringList &args,
                       const QProcessEnvironment &env, unsigned short port)
{
    process.setProcessEnvironment(env);
    // Merged, so that what the server writes to standard error also reaches the "ended" message
    // below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return program + u" did not start"_qs;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (process.state() != QProcess::Running)
            return program + u" ended: "_qs + QString::fromLocal8Bit(process.readAll());
        if (accepts(port))
            return {};
        // The pause keeps the loop from spinning: at most about 500 probes fit into the 15
        // seconds.
        QThread::msleep(30);
    }
    return program + u" does not listen"_qs;
}

// Asks with SIGTERM first and kills after three seconds. Does nothing for a process that was never
// started, so it also suits a server whose constructor returned early.
void stop(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

// Builds one line in passwd format. The "x" sends password lookups to the shadow file. The three
// texts go into a single arg() call, so a percent sign followed by a digit in one of them is not
// taken for a placeholder.
QString passwdLine(const passwd *p)
{
    return QStringLiteral("%1:x:%2:%3:%4:%5:%6\n")
        .arg(QString::fromLocal8Bit(p->pw_name))
        .arg(p->pw_uid)
        .arg(p->pw_gid)
        .arg(QString::fromLocal8Bit(p->pw_gecos), QString::fromLocal8Bit(p->pw_dir),
             QString::fromLocal8Bit(p->pw_shell));
}

QString groupLine(const group *g)
{
    return QStringLiteral("%1:x:%2:\n").arg(QString::fromLocal8Bit(g->gr_name)).arg(g->gr_gid);
}

void writeText(const QString &path, const QString &text)
{
    writeBytes(path, text.toUtf8());
}

// Turns openssl's "name=AB:CD:..." line into the form OpenSSH prints: the hex after the equals
// sign becomes bytes, then base64 without padding. For example "x=00:01:02" gives "SHA256:AAEC".
QString fingerprintFromHex(QString hex)
{
    hex = hex.section(u'=', 1).remove(u':').trimmed();
    return u"SHA256:"_qs +
           QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()).toBase64(QByteArray::OmitTrailingEquals));
}

// Changes the owner of this one path; entries below it keep theirs, so callers name each path they
// need.
bool chownTree(const QString &path, uint uid, uint gid)
{
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

} // namespace

Certificate makeCertificate(const QString &folder, const QString &name, const QString &commonName,
                            const Certificate *ca, const QString &altNames)
{
    Certificate c;
    c.certFile = folder + u'/' + name + u".crt"_qs;
    c.keyFile = folder + u'/' + name + u".key"_qs;
    // -nodes leaves the key unencrypted, so a server can load it without asking for a passphrase.
    const QStringList key = {u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
                             u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs,
                             u"-keyout"_qs, c.keyFile};
    QByteArray out;
    if (!ca) {
        QStringList args = {u"req"_qs, u"-x509"_qs, u"-days"_qs, u"30"_qs,
                            u"-subj"_qs, u"/CN="_qs + commonName, u"-out"_qs, c.certFile};
        args += key;
        if (!altNames.isEmpty())
            args << u"-addext"_qs << u"subjectAltName="_qs + altNames;
        if (run(u"openssl"_qs, args, &out) != 0)
            return {};
    } else {
        const QString csr = folder + u'/' + name + u".csr"_qs;
        QStringList args = {u"req"_qs, u"-new"_qs, u"-subj"_qs, u"/CN="_qs + commonName,
                            u"-out"_qs, csr};
        args += key;
        if (run(u"openssl"_qs, args, &out) != 0)
            return {};
        const QString ext = folder + u'/' + name + u".ext"_qs;
        // Extensions are given at signing, because openssl x509 -req does not by default take them
        // over from the request.
        writeText(ext, altNames.isEmpty() ? u"basicConstraints=CA:FALSE\n"_qs
                                          : u"subjectAltName="_qs + altNames + u'\n');
        if (run(u"openssl"_qs, {u"x509"_qs, u"-req"_qs, u"-in"_qs, csr, u"-CA"_qs, ca->certFile,
                                u"-CAkey"_qs, ca->keyFile, u"-CAcreateserial"_qs, u"-days"_qs,
                                u"30"_qs, u"-extfile"_qs, ext, u"-out"_qs, c.certFile},
                &out) != 0)
            return {};
    }
    if (run(u"openssl"_qs, {u"x509"_qs, u"-in"_qs, c.certFile, u"-noout"_qs, u"-fingerprint"_qs,
                            u"-sha256"_qs},
            &out) != 0)
        return {};
    c.fingerprint = fingerprintFromHex(QString::fromLatin1(out));
    // The same digest as fingerprint, but as openssl prints it, in hex pairs with colons.
    c.hex = QString::fromLatin1(out).section(u'=', 1).trimmed();
    return c;
}

// Gives the reason why the server cannot run here, or an empty string when it can.
QString VsftpdServer::unavailable()
{
    if (::geteuid() != 0)
        return u"vsftpd needs root for its local logins"_qs;
    for (const QString &f : {kVsftpd, kNssWrapper, kPamWrapper, kPamMatrix})
        if (!QFileInfo::exists(f))
            return f + u" missing (scripts/packages.txt)"_qs;
    return {};
}

// Without cert the server makes its own self-signed one for 127.0.0.1. That happens without tls as
// well, although the configuration then does not name it.
VsftpdServer::VsftpdServer(const Certificate *cert, bool tls)
{
    if (const QString why = unavailable(); !why.isEmpty()) {
        m_error = why;
        return;
    }
    const QString d = m_dir.path();
    // QTemporaryDir creates its folder for the owner alone. The logged-in user has a different uid
    // and must be able to pass through it to reach home().
    QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                 QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                 QFile::ExeOther);
    QDir(d).mkpath(u"home"_qs);
    QDir(d).mkpath(u"empty"_qs);
    QDir(d).mkpath(u"pam"_qs);
    chownTree(home(), kFtpUid, kFtpUid);
    m_cert = cert ? *cert : makeCertificate(d, u"server"_qs, u"127.0.0.1"_qs);
    if (m_cert.fingerprint.isEmpty()) {
        m_error = u"no certificate"_qs;
        return;
    }

    // nss_wrapper answers from these files instead of the system's, so the system accounts copied
    // below would otherwise be unknown to vsftpd. Here %1 fills both uid and gid:
    // "haendler:x:47110:47110:Test:".
    QString users = u"haendler:x:%1:%1:Test:%2:/bin/sh\n"_qs.arg(kFtpUid).arg(home());
    for (const char *name : {"root", "nobody", "ftp"})
        if (const passwd *p = ::getpwnam(name))
            users += passwdLine(p);
    QString groups = u"haendler:x:%1:\n"_qs.arg(kFtpUid);
    for (const char *name : {"root", "nogroup", "ftp"})
        if (const group *g = ::getgrnam(name))
            groups += groupLine(g);
    writeText(d + u"/passwd"_qs, users);
    writeText(d + u"/group"_qs, groups);
    // pam_matrix reads user, password and service from each line. The service must match
    // pam_service_name in the configuration and the file name under pam.
    writeText(d + u"/passdb"_qs, kUser + u':' + kPassword + u":venaltoftp\n"_qs);
    const QString service = u"auth required %1 passdb=%2\naccount required %1 passdb=%2\n"
                            u"session required %1 passdb=%2\n"_qs.arg(kPamMatrix, d + u"/passdb"_qs);
    writeText(d + u"/pam/venaltoftp"_qs, service);
    // Without "other" pam_wrapper prints an error, which vsftpd's session
    // would send down the control connection.
    writeText(d + u"/pam/other"_qs, service);

    m_port = freePort();
    // background=NO keeps vsftpd as the direct child, so that stop() reaches it. The log file
    // named here is the one log() reads, and log_ftp_protocol puts the commands and replies into
    // it.
    QString conf = QStringLiteral(
        "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
        "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\nlocal_umask=022\n"
        "pam_service_name=venaltoftp\nsecure_chroot_dir=%2/empty\nseccomp_sandbox=NO\n"
        "pasv_enable=YES\nxferlog_enable=YES\nxferlog_std_format=NO\ndual_log_enable=NO\n"
        "vsftpd_log_file=%2/vsftpd.log\nlog_ftp_protocol=YES\nsyslog_enable=NO\n"
        "max_per_ip=0\nmax_clients=0\n")
                       .arg(m_port)
                       .arg(d);
    // Logins and data connections must both use TLS, and with require_ssl_reuse a data connection
    // has to resume the control connection's session. A client that opens a fresh session for data
    // is refused.
    if (tls)
        conf += QStringLiteral("ssl_enable=YES\nssl_ciphers=HIGH\nforce_local_logins_ssl=YES\n"
                               "force_local_data_ssl=YES\nrequire_ssl_reuse=YES\ndebug_ssl=YES\n"
                               "rsa_cert_file=%1\nrsa_private_key_file=%2\n")
                    .arg(m_cert.certFile, m_cert.keyFile);
    writeText(d + u"/vsftpd.conf"_qs, conf);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only in the child's environment; the test process keeps the machine's own accounts and
    // PAM.
    env.insert(u"LD_PRELOAD"_qs, kPamWrapper + u':' + kNssWrapper);
    env.insert(u"PAM_WRAPPER"_qs, u"1"_qs);
    env.insert(u"PAM_WRAPPER_SERVICE_DIR"_qs, d + u"/pam"_qs);
    env.insert(u"NSS_WRAPPER_PASSWD"_qs, d + u"/passwd"_qs);
    env.insert(u"NSS_WRAPPER_GROUP"_qs, d + u"/group"_qs);
    m_error = startListening(m_process, kVsftpd, {d + u"/vsftpd.conf"_qs}, env, m_port);
    // A port is left set only when the server answered on it.
    if (!m_error.isEmpty())
        m_port = 0;
}

VsftpdServer::~VsftpdServer()
{
    stop(m_process);
}

// Reads the file afresh at each call, so it shows what vsftpd has logged up to then.
QString VsftpdServer::log() const
{
    return QString::fromUtf8(readBytes(m_dir.path() + u"/vsftpd.log"_qs));
}

QString SshdServer::unavailable()
{
    for (const QString &f : {kSshd, kNssWrapper, u"/usr/bin/ssh-keygen"_qs})
        if (!QFileInfo::exists(f))
            return f + u" missing (scripts/packages.txt)"_qs;
    // The constructor uses the result of this lookup without testing it, so the account has to
    // exist when running as root.
    if (::geteuid() == 0 && !::getpwnam("nobody"))
        return u"no unprivileged user to run sshd as"_qs;
    return {};
}

// keyType goes to ssh-keygen -t, for example "ed25519". fileSizeLimit is in bytes and caps each
// file the server writes; 0 or less sets no limit.
SshdServer::SshdServer(const QString &keyType, qint64 fileSizeLimit)
{
    if (const QString why = unavailable(); !why.isEmpty()) {
        m_error = why;
        return;
    }
    const QString d = m_dir.path();
    QDir(d).mkpath(u"home"_qs);
    QByteArray out;
    if (run(u"ssh-keygen"_qs, {u"-q"_qs, u"-t"_qs, keyType, u"-N"_qs, u""_qs, u"-C"_qs,
                               u"venalto-test"_qs, u"-f"_qs, hostKeyFile()},
            &out) != 0) {
        m_error = u"ssh-keygen: "_qs + QString::fromLocal8Bit(out);
        return;
    }
    if (run(u"ssh-keygen"_qs, {u"-lf"_qs, hostKeyFile() + u".pub"_qs, u"-E"_qs, u"sha256"_qs},
            &out) != 0) {
        m_error = u"ssh-keygen -l: "_qs + QString::fromLocal8Bit(out);
        return;
    }
    // The line reads "256 SHA256:... comment (type)", so field 1, counted from 0, is the
    // fingerprint.
    m_fingerprint = QString::fromLatin1(out).section(u' ', 1, 1);

    // As root the server runs as nobody: an sshd of root would need the
    // machine's privilege separation folder and user.
    const bool asRoot = ::geteuid() == 0;
    const passwd *runAs = asRoot ? ::getpwnam("nobody") : ::getpwuid(::geteuid());
    const uint uid = runAs->pw_uid, gid = runAs->pw_gid;
    // Copied into a string now, since runAs points to static storage that a later account lookup
    // may overwrite.
    const QString runAsLine = passwdLine(runAs);
    if (asRoot) {
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                     QFile::ReadOther | QFile::ExeOther);
        // ssh-keygen made the private key readable by its owner alone, here root, so the
        // unprivileged server could not load it without the change of owner.
        for (const QString &f : {d, home(), hostKeyFile(), hostKeyFile() + u".pub"_qs})
            chownTree(f, uid, gid);
    }

    // The hash of the test password, as the shadow file holds it.
    crypt_data data{};
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // A 64-bit random number, as decimal digits, seeds the salt. The "$6$" prefix chooses SHA-512
    // crypt, and the count 0 its default cost.
    const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64());
    crypt_gensalt_rn("$6$", 0, random.constData(), random.size(), salt, sizeof salt);
    // hash points into data, so data must live until the shadow line is written.
    const char *hash = crypt_r(kPassword.toUtf8().constData(), salt, &data);
    // The test account shares the server's uid and gid, because an sshd without root cannot switch
    // to another user at login. The second line keeps the server's own account known.
    writeText(d + u"/passwd"_qs,
              u"haendler:x:%1:%2:Test:%3:/bin/sh\n"_qs.arg(uid).arg(gid).arg(home()) + runAsLine);
    writeText(d + u"/shadow"_qs, u"haendler:%1:19000:0:99999:7:::\n"_qs.arg(QString::fromLatin1(hash)));
    QString groups;
    if (const group *g = ::getgrgid(gid))
        groups += groupLine(g);
    writeText(d + u"/group"_qs, groups);

    m_port = freePort();
    // With UsePAM off, sshd checks the password itself against the shadow entry that nss_wrapper
    // supplies. internal-sftp runs inside sshd, so no separate sftp-server program is needed.
    writeText(d + u"/sshd_config"_qs,
              QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile none\n"
                             "UsePAM no\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
                             "PubkeyAuthentication no\nPermitRootLogin no\nStrictModes no\n"
                             "AuthorizedKeysFile none\nSubsystem sftp internal-sftp\nUseDNS no\n"
                             "PrintMotd no\nPrintLastLog no\nLogLevel ERROR\nMaxStartups 100\n")
                  .arg(m_port)
                  .arg(hostKeyFile()));
    // Done after the last of the four is written: root created them, and the server must read them
    // under its own uid.
    for (const QString &f : {u"/passwd"_qs, u"/shadow"_qs, u"/group"_qs, u"/sshd_config"_qs})
        if (asRoot)
            chownTree(d + f, uid, gid);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LD_PRELOAD"_qs, kNssWrapper);
    env.insert(u"NSS_WRAPPER_PASSWD"_qs, d + u"/passwd"_qs);
    env.insert(u"NSS_WRAPPER_GROUP"_qs, d + u"/group"_qs);
    env.insert(u"NSS_WRAPPER_SHADOW"_qs, d + u"/shadow"_qs);
    QString program = kSshd;
    // -D keeps sshd in the foreground as the child that stop() ends; -e sends its log to standard
    // error, which startListening() can quote.
    QStringList args = {u"-D"_qs, u"-e"_qs, u"-f"_qs, d + u"/sshd_config"_qs};
    if (asRoot) {
        // setpriv drops to the uid and gid and then replaces itself with sshd, so the process id
        // that QProcess knows stays the server's. Its own options must come before the sshd path,
        // and sshd's after it.
        args = QStringList{u"--reuid=%1"_qs.arg(uid), u"--regid=%1"_qs.arg(gid),
                           u"--clear-groups"_qs, kSshd} +
               args;
        program = u"/usr/bin/setpriv"_qs;
    }
    // The modifier runs in the child between fork and exec. Both the limit and the ignored signal
    // survive exec, so sshd inherits them and the test process is unaffected.
    if (fileSizeLimit > 0)
        m_process.setChildProcessModifier([fileSizeLimit] {
            // Soft and hard limit are equal, so a server without privileges cannot raise it again.
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // A write past the limit fails with EFBIG instead of ending the server.
            ::signal(SIGXFSZ, SIG_IGN);
        });
    m_error = startListening(m_process, program, args, env, m_port);
    if (!m_error.isEmpty())
        m_port = 0;
}

SshdServer::~SshdServer()
{
    stop(m_process);
}

} // namespace venalto::test
