#pragma once
// The folder listings an FTP server sends over a data connection, read into
// entries: MLSD (RFC 3659) where the server has it, else LIST in the form of
// Unix "ls -l" that vsftpd, pyftpdlib and most hosts send. A listing that is
// not wholly of that form is no listing: the caller then knows nothing about
// the folder, which is safer than half of it.
#include "platform/ftp/RemoteFolder.h"

#include <QByteArray>

namespace venalto::ftp {

// "type=file;size=12;modify=20260101120000; name" a line.
std::optional<RemoteListing> parseMlsd(const QByteArray &bytes);

// "-rw-r--r--   1 owner group  12 Jan 01 12:00 name" a line, the group
// optional, "total n" lines skipped, a link's " -> target" cut off.
std::optional<RemoteListing> parseUnixList(const QByteArray &bytes);

} // namespace venalto::ftp
