#pragma once
// Which files a synchronising upload sends and which it removes, from the
// site as it is, the record on this machine and the record on the server.
#include "publish/UploadManifest.h"

namespace venalto {

struct UploadPlan {
    // Both records were there, readable, and agreed: only changes are sent.
    bool incremental = false;
    // Why everything is sent, in German; empty when incremental.
    QString reason;
    QStringList send;      // in the order of the site's list
    QStringList unchanged; // the server holds them as they are
    QStringList remove;    // ours, and no longer in the site; by path
    qint64 sendBytes = 0;
    // What the server holds of ours as the run starts.
    UploadStamps known;
};

// site: the stamps of siteNames. serverRecord: the bytes of the server's
// record, nullopt when it has none. target: where this upload goes, as the
// local record names it.
UploadPlan planUpload(const QStringList &siteNames, const UploadStamps &site, const LocalManifestRead &local,
                      const std::optional<QByteArray> &serverRecord, const QString &target);

// "1 Datei", "10.281 Dateien".
QString fileCount(qsizetype n);
// "812 Bytes", "12,3 kB", "49,1 MB".
QString byteCount(qint64 n);

} // namespace venalto
