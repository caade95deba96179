#pragma once
// Files the program reads whole or works in (workbooks, the article table)
// must be regular files: a FIFO would hold the open, and every read, until
// some writer came, and a link to a device such as /dev/zero never ends.
// Such files are refused before a byte is read.
#include <QByteArray>
#include <QString>

struct stat;

namespace venalto {

struct RegularFileOpen {
    int fd = -1;             // a blocking descriptor, or -1
    int error = 0;           // errno of a failed open
    bool notRegular = false; // there, but a FIFO, a device, a folder ...
};

// Opens without waiting for a FIFO's writer, then checks what it opened.
RegularFileOpen openRegularFile(const QString &path, bool writable);

// "Die Datei ... ist keine gewöhnliche Datei ..."
QString notRegularFileMessage(const QString &path);

// The whole file; throws Error naming it when it is missing, not a regular
// file or cannot be read.
QByteArray readRegularFile(const QString &path);

// True when path is a regular file (not a link) holding exactly bytes; st is
// what lstat() said of path. Read without following a link or waiting on a
// FIFO put there meanwhile; any failure to read is "not the same".
bool holdsExactly(const QString &path, const QByteArray &bytes, const struct stat &st);
// The same, looking at path first.
bool holdsExactly(const QString &path, const QByteArray &bytes);

} // namespace venalto
