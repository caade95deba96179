#pragma once
// Which files a synchronising upload sends and which it removes, from the
// site as it is, the record on this machine, the record on the server and
// the server's own listing of its folders. Only the record on this machine
// vouches for a file being ours; the server's record merely has to agree
// with it, and the listing says what is really there.
#include "publish/UploadManifest.h"

#include <QSet>

namespace venalto {

// What the listings of the target's folders showed, by path below the target.
struct ServerFiles {
    QMap<QString, qint64> files; // regular files and their sizes
    QSet<QString> others;        // folders, links and the like standing where a file could
    QSet<QString> folders;       // real folders
    QSet<QString> links;         // folders that are links: nothing below them is touched
    QStringList leftovers;       // temporary names of an interrupted run
};

// ".index.htm.venalto-neu" for "index.htm": where a file that replaces one
// on the server is written before it takes the old one's place.
QString temporaryName(const QString &fileName);
bool isTemporaryName(const QString &fileName);

// Files the upload never removes: the orders and withdrawals the shop's
// handler keeps below this folder.
inline const QString kOrderFolder = QStringLiteral("bestellungen");
bool mayRemove(const QString &path, const ServerFiles *server);

struct UploadPlan {
    // The local record was there, for this target, and agreed with the
    // server's: only changes are sent, and files of ours removed.
    bool incremental = false;
    // Why everything is sent, in German; empty when incremental.
    QString reason;
    QStringList send;      // in the order of the site's list, the start pages last
    QStringList unchanged; // the server holds them as they are
    QStringList remove;    // ours, and no longer in the site; by path
    qint64 sendBytes = 0;
    // What the server holds of ours as the run starts.
    UploadStamps known;
    // Sent files that replace one on the server: by way of a temporary name.
    QSet<QString> replace;
    // No longer in the site and not removed: the server's record lists them,
    // or they were changed on the server since we sent them.
    QStringList named, changedThere;
};

// site: the stamps of siteNames. serverRecord: the bytes of the server's
// record, nullopt when it has none (empty when it was too large to read).
// target: where this upload goes, as the local record names it. server: the
// listings, nullopt when one could not be read.
UploadPlan planUpload(const QStringList &siteNames, const UploadStamps &site, const LocalManifestRead &local,
                      const std::optional<QByteArray> &serverRecord, const QString &target,
                      const std::optional<ServerFiles> &server);
// The same with the server's record already parsed (parseServerManifest of
// serverRecord), for a caller that needed its entries before.
UploadPlan planUpload(const QStringList &siteNames, const UploadStamps &site, const LocalManifestRead &local,
                      const std::optional<QByteArray> &serverRecord, const std::optional<UploadStamps> &record,
                      const QString &target, const std::optional<ServerFiles> &server);

// "1 Datei", "10.281 Dateien".
QString fileCount(qsizetype n);
// "812 Bytes", "12,3 kB", "49,1 MB".
QString byteCount(qint64 n);

} // namespace venalto
