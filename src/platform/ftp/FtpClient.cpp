/*
 * Speaks FTP over one control connection and opens a fresh passive data connection for each
 * transfer or listing. Commands go out through command(), which sends one line and returns the
 * parsed reply by way of readReply() and readLine(); bytes received but not yet consumed wait in
 * m_in, which replyWaiting() shares with them. login() has to succeed before the other operations,
 * since control() throws while there is no connection. Transfers first call openPassive(), then
 * send their verb, move the bytes, close the data connection and read the completion reply. A
 * server refusal normally leaves the session usable, whereas fail() and cancelled() close it
 * before they throw.
 */
#include "platform/ftp/FtpClient.h"

#include "platform/Secrets.h"
#include "platform/ftp/FtpListing.h"

#include <sys/socket.h>

namespace venalto {

using namespace ftp;

namespace {
const QString kDropped = QStringLiteral("Die Verbindung zum FTP Server wurde unterbrochen.");
const QString kNotConnected = QStringLiteral("Keine Verbindung zum FTP Server.");
const QString kTooLong = QStringLiteral("Die Antwort des FTP Servers ist zu lang.");
const QString kNoData = QStringLiteral("Die Datenverbindung zum FTP Server konnte nicht geöffnet werden.");

// Stands in for the whole reply text when scrub() finds the password in it.
const QString kPasswordEcho = QStringLiteral("Der Server hat eine Antwort mit Ihrem Kennwort gesendet; sie wird "
                                             "nicht gezeigt.");
// Shorter passwords are found inside ordinary words too often to tell.
constexpr qsizetype kMinEchoedPassword = 4;

// Gives the object of the timeout sentences, so "STOR" becomes "den Befehl STOR" and fits after
// "nicht rechtzeitig auf".
QString commandName(const char *verb)
{
    return QStringLiteral("den Befehl %1").arg(QLatin1String(verb));
}

// Positions outside the text count as boundaries, so a match at its very start (at is -1) or end
// needs no special case.
bool wordBoundary(const QString &text, qsizetype at)
{
    return at < 0 || at >= text.size() || !text.at(at).isLetterOrNumber();
}

// secret stands in text with no letter or digit touching it on either side.
bool containsWord(const QString &text, const QString &secret)
{
    // The search resumes one character after the last hit, not after its end, so overlapping hits
    // are tested too. With the secret "ab-ab" in "xab-ab-ab", the hit at 1 fails because of the x,
    // and the one at 4 counts; resuming at 6 would miss it.
    for (qsizetype at = text.indexOf(secret); at >= 0; at = text.indexOf(secret, at + 1))
        if (wordBoundary(text, at - 1) && wordBoundary(text, at + secret.size()))
            return true;
    return false;
}
} // namespace

FtpClient::FtpClient(const FtpLimits &limits, std::optional<FtpTls> tls)
    : m_limits(limits), m_tlsOptions(std::move(tls))
{}

FtpClient::~FtpClient()
{
    // Inside a destructor this virtual call runs FtpClient's own disconnect(), not an override in
    // a derived class.
    disconnect();
}

// May be called in any state, also twice in a row or before a login; login() itself begins with
// it.
void FtpClient::disconnect()
{
    if (m_control)
        m_control->close();
    m_control.reset();
    m_tls.reset(); // after the connection that uses its sessions
    // Bytes left from the old connection would otherwise be read as the greeting of the next one.
    m_in.clear();
}

// Returns nullptr on failure, with the reason in status. Callers preset status to Failed, so an
// override must set Cancelled or TimedOut itself for those to be told apart.
std::unique_ptr<Socket> FtpClient::openControl(const SocketAddress &address, IoStatus *status)
{
    return connectTcp(address, m_limits.connectMs, status, m_limits.cancel);
}

std::unique_ptr<Socket> FtpClient::openData(const SocketAddress &address, IoStatus *status)
{
    return connectTcp(address, m_limits.connectMs, status, m_limits.cancel);
}

// Closes the connection first because a command may be half sent or its reply still due, and a
// later command would then read the wrong answer.
void FtpClient::cancelled()
{
    disconnect();
    throw Cancelled();
}

// For errors after which the control connection can't be relied on to be in step: a late reply
// would be taken for the answer to the next command. Errors found before anything is sent are
// thrown directly instead and keep the connection.
void FtpClient::fail(const QString &message)
{
    disconnect();
    throw Error(message);
}

QString FtpClient::scrub(QString text) const
{
    // A server that echoes the password must not get it into a message box;
    // masking letters inside its text would show which ones the password has.
    if (m_secret.size() >= kMinEchoedPassword && containsWord(text, m_secret))
        return kPasswordEcho;
    return text;
}

// After fail() or cancelled() has closed the connection, the next command ends here with a plain
// Error instead of using a null pointer.
Socket &FtpClient::control()
{
    if (!m_control)
        throw Error(kNotConnected);
    return *m_control;
}

// Takes one line out of m_in, receiving more only when no complete line is there. What follows the
// line stays in m_in for the next call, since one receive can bring several lines or replies.
QByteArray FtpClient::readLine(const QDeadlineTimer &deadline, const QString &awaited)
{
    for (;;) {
        const qsizetype end = m_in.indexOf('\n');
        // The length is checked here as well as below: with 8000 bytes waiting, a chunk whose line
        // end falls at offset 9000 completes a line that is already over the limit of 8192.
        if (end >= 0) {
            if (end > kMaxLineBytes)
                fail(kTooLong);
            QByteArray line = m_in.left(end);
            m_in.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return line;
        }
        // Without this check a server that never sends a line end would make m_in grow until the
        // deadline.
        if (m_in.size() > kMaxLineBytes)
            fail(kTooLong);
        char chunk[4096];
        qint64 got = 0;
        switch (control().receive(chunk, sizeof chunk, &got, deadline)) {
        case IoStatus::Ok: m_in.append(chunk, got); break;
        case IoStatus::TimedOut:
            fail(QStringLiteral("Zeitüberschreitung: Der FTP Server hat nicht rechtzeitig auf %1 "
                                "geantwortet.")
                     .arg(awaited));
        // cancelled() and fail() don't return, so these cases need no break and can't run into the
        // next one.
        case IoStatus::Cancelled: cancelled();
        case IoStatus::Closed:
        case IoStatus::Failed: fail(kDropped);
        }
    }
}

FtpReply FtpClient::readReply(const QString &awaited)
{
    // One deadline covers the whole reply, so a server sending many lines slowly can't stretch the
    // wait line by line.
    const QDeadlineTimer deadline(m_limits.replyMs);
    const QByteArray first = readLine(deadline, awaited);
    QByteArray last = first;
    int lines = 1;
    while (ftp::needsMoreLines(first, last)) {
        // The count starts at 1 for the first line, so a reply of 1000 lines passes and the need
        // for a 1001st fails.
        if (++lines > kMaxReplyLines)
            fail(kTooLong);
        last = readLine(deadline, awaited);
    }
    // Code and text come from the first line alone; the further lines are read only to clear them
    // out of the way of the next reply.
    FtpReply reply = ftp::parseFirstLine(first);
    // Only text is scrubbed here. firstLine stays raw, so whoever shows it has to scrub it, as
    // endedEarly() does.
    reply.text = scrub(reply.text);
    return reply;
}

// Passes everything that isn't a refusal, including replies that ask for more, such as 150, 331 or
// 350. Callers that depend on one particular code compare it themselves.
void FtpClient::expectAccepted(const FtpReply &reply)
{
    if (reply.isRefusal())
        throw FtpRefusal(reply.text, reply.code);
}

// Throws before a byte is sent, so the connection stays open and in step. A password is never
// quoted in the message; other arguments are shown with the offending characters turned into
// spaces.
void FtpClient::checkArgument(const QString &argument, bool secret)
{
    // A line end inside an argument would start a command of its own.
    if (!argument.contains(u'\r') && !argument.contains(u'\n') && !argument.contains(QChar(0)))
        return;
    if (secret)
        throw Error(QStringLiteral("Das Passwort enthält ein Zeilenende und kann nicht "
                                   "gesendet werden."));
    QString shown = argument;
    shown.replace(u'\r', u' ').replace(u'\n', u' ').replace(QChar(0), u' ');
    throw Error(QStringLiteral("\"%1\" enthält ein Zeilenende und kann nicht gesendet werden.").arg(shown));
}

// Sends verb and argument as one line and waits for the reply; sending and waiting each get
// replyMs. verb may contain a fixed parameter, as in "PBSZ 0", and isn't checked, so it must be a
// literal without a line end.
FtpReply FtpClient::command(const char *verb, const QString *argument, bool secret)
{
    QByteArray line(verb);
    if (argument) {
        checkArgument(*argument, secret);
        QByteArray bytes = argument->toUtf8();
        line += ' ' + bytes;
        if (secret)
            clearSecret(bytes);
    }
    line += "\r\n";
    const IoStatus sent = control().sendAll(line.constData(), line.size(), m_limits.replyMs);
    // Done before the status is looked at, because cancelled() and fail() leave the function by
    // throwing.
    if (secret)
        clearSecret(line);
    if (sent == IoStatus::Cancelled)
        cancelled();
    if (sent == IoStatus::TimedOut)
        fail(QStringLiteral("Zeitüberschreitung: Der FTP Server nimmt %1 nicht an.").arg(commandName(verb)));
    if (sent != IoStatus::Ok)
        fail(kDropped);
    return readReply(commandName(verb));
}

void FtpClient::login(const QString &host, unsigned short port, const QString &user, const QString &password)
{
    disconnect();
    // Both arguments are checked before connecting, so an unusable name or password causes no
    // network traffic.
    checkArgument(user, false);
    checkArgument(password, true);
    holdingSecret();
    // Only the login's replies are checked for the password; it is not kept
    // past it.
    m_secret = password;
    // Its destructor clears m_secret however login() ends, including by the many throws below.
    struct Forget {
        QString &secret;
        ~Forget() { clearSecret(secret); }
    } forget{m_secret};
    const std::vector<SocketAddress> addresses = resolveHost(host, port);
    if (addresses.empty())
        throw Error(QStringLiteral("Kann Host nicht finden!"));
    bool timedOut = false;
    // Tries the addresses in the order they were resolved and keeps the first that connects. A
    // cancel stops the search at once instead of moving on to the next address.
    for (const SocketAddress &address : addresses) {
        IoStatus status = IoStatus::Failed;
        m_control = openControl(address, &status);
        if (m_control)
            break;
        if (status == IoStatus::Cancelled)
            throw Cancelled();
        // One timeout among the addresses decides the message: if the first times out and the
        // second is refused, the user still reads of a timeout.
        timedOut = timedOut || status == IoStatus::TimedOut;
    }
    if (!m_control)
        throw Error(timedOut ? QStringLiteral("Zeitüberschreitung beim Verbindungsaufbau zum FTP "
                                              "Server %1.")
                                   .arg(host)
                             : QStringLiteral("Error creating socket"));
    FtpReply greeting = readReply(QStringLiteral("den Verbindungsaufbau"));
    // "120 ready in n minutes" comes before the real greeting.
    for (int waits = 0; greeting.isPreliminary() && waits < 3; ++waits)
        greeting = readReply(QStringLiteral("den Verbindungsaufbau"));
    expectAccepted(greeting);
    if (m_tlsOptions) {
        // Before the user name: nothing of the login may cross in the clear.
        const FtpReply auth = command("AUTH TLS");
        if (auth.code != 234) {
            // Unlike other refusals this one closes the connection, so a caller that goes on after
            // FtpRefusal can't continue unencrypted.
            disconnect();
            throw FtpRefusal(u"Der FTP Server bietet keine Verschlüsselung (FTP mit TLS) an: %1"_qs.arg(auth.text),
                             auth.code);
        }
        m_tls = std::make_unique<TlsSession>(m_tlsOptions->ceiling);
        try {
            m_control = m_tls->secureControl(std::move(m_control), host, m_tlsOptions->trust, m_limits.connectMs);
        } catch (const Error &) {
            // m_control was already moved out and is empty, so this mainly drops the TLS session
            // that was created for it.
            disconnect();
            throw;
        }
    }
    const FtpReply userReply = command("USER", &user);
    expectAccepted(userReply);
    // 230 on USER: logged in without a password; PASS would only be refused.
    if (userReply.code != 230)
        expectAccepted(command("PASS", &password, true));
    if (m_tls) {
        // Without protected data connections the files would cross in the clear.
        for (const char *verb : {"PBSZ 0", "PROT P"}) {
            // The refusal is tested here rather than in expectAccepted() so that the message can
            // name the step that failed.
            const FtpReply reply = command(verb);
            if (reply.isRefusal())
                throw FtpRefusal(u"Der FTP Server lehnt verschlüsselte Datenverbindungen ab (%1): %2"_qs.arg(
                                     QLatin1String(verb), reply.text),
                                 reply.code);
        }
    }
    // Binary type holds for the rest of the session, so store() and retrieve() needn't set it; in
    // text type line ends could be converted and files changed.
    expectAccepted(command("TYPE I"));
}

void FtpClient::makeFolder(const QString &folder)
{
    expectAccepted(command("MKD", &folder));
}

void FtpClient::changeFolder(const QString &folder)
{
    expectAccepted(command("CWD", &folder));
}

// Has to run before the transfer command, which uses the port agreed here. A refused EPSV or PASV
// throws; a reply without a readable port or a failed connection gives nullptr, which callers
// report only after the transfer command has been answered. Only a cancel ends the session here.
std::unique_ptr<Socket> FtpClient::openPassive()
{
    std::optional<unsigned short> port;
    // PASV names IPv4 addresses only; over IPv6 the server is asked for a
    // port alone (RFC 2428), and PASV is the fallback of servers without EPSV.
    bool askPasv = control().peer().raw()->sa_family != AF_INET6;
    if (!askPasv) {
        const FtpReply epsv = command("EPSV");
        // 229 carries the port, and 500 or 502 means the command is unknown, so PASV is tried. Any
        // other code is a real refusal and isn't retried.
        if (epsv.code == 229)
            port = ftp::extendedPassivePort(epsv.text);
        else if (epsv.code == 500 || epsv.code == 502)
            askPasv = true;
        else
            throw FtpRefusal(epsv.text, epsv.code);
    }
    if (askPasv) {
        const FtpReply pasv = command("PASV");
        if (pasv.code != 227)
            throw FtpRefusal(pasv.text, pasv.code);
        port = ftp::passivePort(pasv.text);
    }
    std::unique_ptr<Socket> data;
    // Only the port is taken from the reply: a server must not send our data
    // connection to some other host.
    if (port) {
        IoStatus status = IoStatus::Failed;
        data = openData(control().peer().withPort(*port), &status);
        if (status == IoStatus::Cancelled)
            cancelled();
    }
    return data;
}

std::unique_ptr<Socket> FtpClient::secureData(std::unique_ptr<Socket> data)
{
    if (!m_tls)
        return data;
    try {
        return m_tls->secureData(std::move(data), m_limits.connectMs);
    } catch (const Error &e) {
        // By now the server has begun the transfer and still owes a completion reply, so the
        // session is closed rather than left out of step.
        fail(e.message());
    }
}

void FtpClient::store(QIODevice &source, const QString &remoteName)
{
    checkArgument(remoteName, false); // before PASV opens anything for it
    std::unique_ptr<Socket> data = openPassive();
    // Without a data connection STOR goes out all the same: the server's
    // refusal says best what went wrong.
    const FtpReply stor = command("STOR", &remoteName);
    // A refusal leaves before any byte of source has been read, and the control connection stays
    // usable.
    expectAccepted(stor);
    // In stream mode only our closing of the data connection ends the file:
    // a completion reply before that means the server did not take it all.
    if (!stor.isPreliminary())
        fail(endedEarly(remoteName, stor));
    if (!data)
        fail(kNoData);
    // The server starts its side of the TLS handshake after the 150.
    data = secureData(std::move(data));

    // Pieces of 256 KB (262,144 bytes) keep memory use independent of the file size; the server's
    // early replies are looked for after each piece.
    QByteArray buffer(qsizetype(256) * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        // Closing the data connection also tells the server that the file has ended, so an
        // incomplete file may remain under remoteName.
        if (n < 0) {
            data->close();
            fail(
                QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(remoteName, source.errorString()));
        }
        if (n == 0)
            break;
        // The time limit starts anew for each piece, so it bounds a stall and not the whole
        // upload.
        const IoStatus sent = data->sendAll(buffer.constData(), n, m_limits.transferMs);
        if (sent == IoStatus::Cancelled) {
            data->close();
            cancelled();
        }
        if (sent == IoStatus::TimedOut) {
            data->close();
            fail(QStringLiteral("Zeitüberschreitung: Der FTP Server nimmt keine Daten für \"%1\" "
                                "mehr an.")
                     .arg(remoteName));
        }
        // Any reply now means the server stopped taking the file; it usually
        // says why before it drops the data connection.
        if (sent != IoStatus::Ok || replyWaiting()) {
            data->close();
            // Asked again because a failed send skips the first check. If a reply was already
            // seen, it still sits in m_in and the answer is yes at once.
            if (replyWaiting())
                failOnEarlyReply(remoteName);
            fail(QStringLiteral("Die Datenverbindung wurde beim Senden von \"%1\" unterbrochen.").arg(remoteName));
        }
    }
    // Must be asked before the close: a reply already there is premature, while one that arrives
    // after the close is the normal completion.
    const bool early = replyWaiting();
    data->close();
    if (early)
        failOnEarlyReply(remoteName);
    expectAccepted(readReply(commandName("STOR")));
}

// Polls the control connection without waiting. Received bytes are kept in m_in for the next
// readReply(), and even part of a line counts as a reply. A closed or failed connection throws
// instead of returning false.
bool FtpClient::replyWaiting()
{
    if (!m_in.isEmpty())
        return true;
    char chunk[4096];
    qint64 got = 0;
    switch (control().receive(chunk, sizeof chunk, &got, QDeadlineTimer(0))) {
    case IoStatus::Ok: m_in.append(chunk, got); return true;
    case IoStatus::TimedOut: return false;
    case IoStatus::Cancelled: cancelled();
    case IoStatus::Closed:
    case IoStatus::Failed: break;
    }
    fail(kDropped);
}

// Scrubs firstLine itself, since readReply() cleans only the reply's text.
QString FtpClient::endedEarly(const QString &remoteName, const FtpReply &reply) const
{
    return QStringLiteral("Der FTP Server hat die Übertragung von \"%1\" für beendet erklärt, "
                          "bevor alle Daten gesendet waren (\"%2\"). Die Datei ist auf dem Server "
                          "nicht vollständig.")
        .arg(remoteName, scrub(ftp::replyText(reply.firstLine)));
}

// Reads the early reply and always ends the session. A refusal is passed on in the server's own
// words; a success such as 226 becomes the message about an incomplete file.
void FtpClient::failOnEarlyReply(const QString &remoteName)
{
    const FtpReply reply = readReply(commandName("STOR"));
    fail(reply.isRefusal() ? reply.text : endedEarly(remoteName, reply));
}

void FtpClient::receiveAll(Socket &data, const QString &timedOut, const QString &broken,
                           const std::function<void(const char *, qint64)> &take)
{
    char buffer[64 * 1024];
    for (;;) {
        qint64 got = 0;
        // Each receive gets a fresh deadline, so transferMs limits the silence between pieces, not
        // the total time.
        const IoStatus status = data.receive(buffer, sizeof buffer, &got, QDeadlineTimer(m_limits.transferMs));
        // The close is the normal end of the data. Whether everything was sent shows only in the
        // completion reply that the callers read afterwards.
        if (status == IoStatus::Closed)
            return;
        if (status == IoStatus::Cancelled) {
            data.close();
            cancelled();
        }
        if (status != IoStatus::Ok) {
            data.close();
            fail(status == IoStatus::TimedOut ? timedOut : broken);
        }
        take(buffer, got);
    }
}

// Bytes go to sink as they arrive, so after a failure it can already hold the beginning of the
// file.
void FtpClient::retrieve(const QString &remoteName, QIODevice &sink)
{
    checkArgument(remoteName, false);
    std::unique_ptr<Socket> data = openPassive();
    const FtpReply retr = command("RETR", &remoteName);
    expectAccepted(retr);
    if (!data)
        fail(kNoData);
    if (m_tls && retr.isPreliminary())
        data = secureData(std::move(data));
    receiveAll(*data, u"Zeitüberschreitung: Der FTP Server sendet \"%1\" nicht weiter."_qs.arg(remoteName),
               u"Die Datenverbindung wurde beim Laden von \"%1\" unterbrochen."_qs.arg(remoteName),
               [&](const char *bytes, qint64 n) {
                   // A short write counts as a failure too. The throw passes out through
                   // receiveAll(), and fail() closes the session because the server is still
                   // sending.
                   if (sink.write(bytes, n) != n) {
                       data->close();
                       fail(u"\"%1\" kann nicht gespeichert werden: %2"_qs.arg(remoteName, sink.errorString()));
                   }
               });
    data->close();
    // Only a preliminary reply such as 150 is followed by another; after a final one, waiting
    // would just run into the time limit.
    if (retr.isPreliminary())
        expectAccepted(readReply(commandName("RETR")));
}

void FtpClient::remove(const QString &remoteName)
{
    expectAccepted(command("DELE", &remoteName));
}

// Answers true or false only for codes that settle the question; any other refusal is thrown, so
// that an unknown state isn't taken for a missing file. For example, SIZE answered 500 and then
// MLST answered 550 gives false.
bool FtpClient::exists(const QString &remoteName)
{
    const FtpReply size = command("SIZE", &remoteName);
    if (size.code == 213)
        return true;
    // 500/502: the server does not know SIZE; MLST asks the same.
    if (size.code == 500 || size.code == 502) {
        const FtpReply mlst = command("MLST", &remoteName);
        if (mlst.code == 250)
            return true;
        if (mlst.code == 550 || mlst.code == 501)
            return false;
        throw FtpRefusal(mlst.text, mlst.code);
    }
    if (size.code == 550)
        return false;
    throw FtpRefusal(size.text, size.code);
}

// nullopt means solely that the command is unknown, so list() can try another. An empty folder
// still returns a value, an empty array, and other refusals throw.
std::optional<QByteArray> FtpClient::listing(const char *verb, const QString *argument)
{
    // A folder of 100,000 names is a few MB; more is no listing we act on.
    constexpr qsizetype kMaxListingBytes = qsizetype(64) * 1024 * 1024;
    std::unique_ptr<Socket> data = openPassive();
    const FtpReply reply = command(verb, argument);
    if (reply.code == 500 || reply.code == 502)
        return std::nullopt;
    expectAccepted(reply);
    if (!data)
        fail(kNoData);
    if (m_tls && reply.isPreliminary())
        data = secureData(std::move(data));
    QByteArray bytes;
    bool tooLong = false;
    receiveAll(*data, u"Zeitüberschreitung: Der FTP Server sendet die Liste des Ordners nicht weiter."_qs,
               u"Die Datenverbindung wurde beim Laden der Liste des Ordners unterbrochen."_qs,
               [&](const char *piece, qint64 n) {
                   // Once set, tooLong stays set, so a smaller later piece can't be appended after
                   // a gap: with 67,108,000 bytes held, a piece of 65,536 exceeds the limit of
                   // 67,108,864, and a following one of 100 would fit again. Reading goes on
                   // regardless, so that the completion reply still comes and the session stays in
                   // step.
                   tooLong = tooLong || bytes.size() + n > kMaxListingBytes;
                   if (!tooLong)
                       bytes.append(piece, n);
               });
    data->close();
    if (reply.isPreliminary())
        expectAccepted(readReply(commandName(verb)));
    if (tooLong)
        bytes = "?"; // no form of listing: the folder counts as unknown
    return bytes;
}

// Once MLSD proves unknown, m_mlsd makes later calls go straight to LIST. Any other refusal of
// MLSD ends in nullopt without trying LIST. Broken connections and timeouts aren't caught here and
// reach the caller.
std::optional<RemoteListing> FtpClient::list()
{
    try {
        if (m_mlsd != Mlsd::No) {
            if (const std::optional<QByteArray> bytes = listing("MLSD", nullptr)) {
                m_mlsd = Mlsd::Yes;
                return ftp::parseMlsd(*bytes);
            }
            m_mlsd = Mlsd::No;
        }
        const QString all = u"-a"_qs; // vsftpd leaves dot files out without it
        if (const std::optional<QByteArray> bytes = listing("LIST", &all))
            return ftp::parseUnixList(*bytes);
    } catch (const FtpRefusal &) {
        // A folder the server will not list is one we know nothing about.
    }
    return std::nullopt;
}

void FtpClient::rename(const QString &from, const QString &to)
{
    checkArgument(to, false); // before RNFR opens anything for it
    const FtpReply rnfr = command("RNFR", &from);
    expectAccepted(rnfr);
    // RNTO makes sense only after 350, the server's request for the new name; another accepted
    // code would mean it isn't waiting for one.
    if (rnfr.code != 350)
        throw FtpRefusal(rnfr.text, rnfr.code);
    expectAccepted(command("RNTO", &to));
}

void FtpClient::logout()
{
    const FtpReply reply = command("QUIT");
    // Closed before the reply is judged, so a refused QUIT still throws but leaves no open
    // connection.
    disconnect();
    expectAccepted(reply);
}

} // namespace venalto
