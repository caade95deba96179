#pragma once
// Stores and removals over one or several connections to the same server
// folder. Each connection keeps the order of commands of a single upload:
// its login, its target folder, then file after file; the files are handed
// out in the order given, the last ones (the start pages) and the removals
// only once every file before them has arrived.
#include "platform/ftp/RemoteFolder.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace venalto {

// Where a connection stands below the target folder.
class FolderCursor {
public:
    explicit FolderCursor(RemoteFolder &remote) : m_remote(&remote) {}
    RemoteFolder &remote() { return *m_remote; }
    // Goes to the folder of path (relative to the target folder) and returns
    // the file name; folders on the way are made first when make is set.
    QString enter(const QString &path, bool make);

private:
    RemoteFolder *m_remote;
    QStringList m_at;
};

// Makes folder (a refusal is taken as "there already") and changes into it.
void enterFolder(RemoteFolder &remote, const QString &folder);

struct TransferHooks {
    // On the connection's thread, before a file's transfer starts and after
    // the server confirmed it; after a confirmed removal.
    std::function<void(const QString &path)> starting;
    std::function<void(const QString &path)> stored;
    std::function<void(const QString &path)> removed;
};

struct TransferConnections {
    // Open, logged in and in the target folder.
    std::unique_ptr<RemoteFolder> first;
    // How many connections in all, the first included.
    int count = 1;
    // Opens one more (on its own thread): logged in and in the target
    // folder; nullptr when the server refuses another connection.
    std::function<std::unique_ptr<RemoteFolder>()> open;
    // How often a broken connection is opened again before the run gives
    // up, and the wait before each try; none by default.
    QList<int> reconnectWaitsMs;
    // True once the job is cancelled: no reconnection then, and the waits end.
    std::function<bool()> cancelled;
};

struct TransferCounts {
    qsizetype stored = 0, removed = 0;
    qint64 bytes = 0;
};

struct TransferList {
    QStringList stores; // localFolder + "/" + path
    QList<qint64> sizes;
    QStringList removes;
    // Stores that replace a file on the server: written under a temporary
    // name in the same folder, then renamed over it.
    QSet<QString> replace;
    // Stores from this index on start only once every one before it has
    // arrived (the start pages, so that they never link to missing files).
    qsizetype lastFrom = -1;
};

// A run given up after the reconnections: how many files had arrived.
class TransfersBroken : public Error {
public:
    TransfersBroken(const QString &message, qsizetype stored) : Error(message), m_stored(stored) {}
    qsizetype stored() const { return m_stored; }

private:
    qsizetype m_stored;
};

// How many of the allowed connections the list is worth: one for a few
// files, more only when each further one has enough to send (by count or
// by bytes), never more than steps, at most four.
int connectionsWorthOpening(const TransferList &list, int allowed);

// Stores every file of the list, then removes every path of removes that
// isSafeRemotePath allows; a file already gone counts as removed. progress
// and waiting run on the calling thread only: after each step, and now and
// then while connections work. The further connections are logged out at
// the end; the first stays open where firstCursor stands (a new one when it
// was opened again). A broken connection is opened again as
// reconnectWaitsMs allows and goes on with the files not yet confirmed; any
// other failure, or one past that, ends every connection without further
// commands and is thrown as Error (TransfersBroken past the reconnections).
void runTransfers(TransferConnections &connections, FolderCursor &firstCursor, const QString &localFolder,
                  const TransferList &list, const TransferHooks &hooks,
                  const std::function<void(const TransferCounts &)> &progress, const std::function<void()> &waiting);

} // namespace venalto
