/*
 * Runs a pyftpdlib server in a Python child process and reads back the port it has bound. The
 * constructor passes the options to the embedded script as positional arguments, then waits for
 * one line on standard output: a number makes started() true, while anything else becomes the
 * error text. While it runs, the script appends each command to a log file in a second temporary
 * folder, which commands() reads.
 */
#include "PyFtpServer.h"

#include "TestSupport.h"

namespace venalto::test {

namespace {
// The names unpacked from sys.argv must keep the order of the argument list in the constructor.
// The store count spans all connections: with dropEvery 3 the 3rd and 6th STOR close their control
// connection. The log is flushed at each command, so a test can read it while the server runs.
const char kScript[] = R"PY(
import logging, os, socket, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
home, user, password, log, limit, family, refuse, lying, drop_every, window = sys.argv[1:11]
lying, drop_every, stores = lying == "1", int(drop_every), [0]
logging.basicConfig(level=logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm="elradfmwMT")
commands = open(log, "a", encoding="utf-8")
class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        commands.write("PASS ****\n" if cmd == "PASS" else (cmd + (" " + arg if arg else "")) + "\n")
        commands.flush()
        return super().pre_process_command(line, cmd, arg)
    def on_file_received(self, file):
        if lying:
            os.remove(file)
    def ftp_DELE(self, path):
        if lying:
            return self.respond("250 File removed.")
        return super().ftp_DELE(path)
    def ftp_STOR(self, file, mode="w"):
        stores[0] += 1
        if drop_every and stores[0] % drop_every == 0:
            return self.close()
        return super().ftp_STOR(file, mode)
if int(limit):
    class Throttled(ThrottledDTPHandler):
        read_limit = int(limit)
        def __init__(self, sock, cmd_channel):
            if int(window):
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, int(window))
            super().__init__(sock, cmd_channel)
    Handler.dtp_handler = Throttled
if int(refuse):
    def refused(self, line):
        self.respond(refuse + " EPSV not understood.")
    Handler.ftp_EPSV = refused
    Handler.masquerade_address = "127.0.0.1"
Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0
server = FTPServer(("::1" if family == "6" else "127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)
server.serve_forever()
)PY";
} // namespace

PyFtpServer::PyFtpServer(const Options &options)
{
    // Standard output must carry nothing but the port line; Python's errors stay apart for
    // m_error.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(debianPython(), {QStringLiteral("-c"), QString::fromUtf8(kScript),
                                     m_home.path(), kUser, kPassword,
                                     m_log.filePath(u"befehle"_qs),
                                     QString::number(options.readLimit),
                                     options.ipv6 ? u"6"_qs : u"4"_qs, QString::number(options.refuseEpsv),
                                     options.lying ? u"1"_qs : u"0"_qs, QString::number(options.dropEvery),
                                     QString::number(options.receiveWindow)});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python did not start");
        return;
    }
    QByteArray line;
    // The wait also returns false when Python exits early, which ends the loop with whatever has
    // arrived.
    while (!line.contains('\n') && m_process.waitForReadyRead(15000))
        line += m_process.readAllStandardOutput();
    // Text that is not a number converts to 0, so a traceback or a timeout counts as not started.
    m_port = static_cast<unsigned short>(line.trimmed().toUInt());
    if (!m_port)
        m_error = QString::fromLocal8Bit(line + m_process.readAllStandardError());
}

QStringList PyFtpServer::commands() const
{
    QString text = QString::fromUtf8(readBytes(m_log.filePath(u"befehle"_qs)));
    QStringList lines = text.split(u'\n');
    // Each entry ends in a newline, so split leaves an empty last piece; an empty log gives an
    // empty list.
    lines.removeLast();
    return lines;
}

PyFtpServer::~PyFtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

} // namespace venalto::test
