/*
 * Decides which files an upload sends, leaves alone or removes, and words counts and sizes for the
 * trader in German. planUpload first has whyFull compare the local and the server record; an empty
 * reason means they agree, and only then are stored digests used to skip files. Otherwise every
 * site file is sent, and a readable server record serves only as a list of removal candidates.
 */
#include "publish/UploadPlan.h"

#include <QLocale>
#include <QSet>

namespace venalto {

namespace {

const QLocale &german()
{
    static const QLocale l(QLocale::German, QLocale::Germany);
    return l;
}

QString whyFull(const LocalManifestRead &local, const std::optional<QByteArray> &serverRecord,
                const std::optional<UploadStamps> &server, const QString &target)
{
    using State = LocalManifestRead::State;
    if (local.state == State::Missing)
        return u"Auf diesem Rechner ist noch kein Upload zu diesem Server vermerkt."_qs;
    if (local.state == State::Unreadable)
        return u"Der Upload-Vermerk auf diesem Rechner ist nicht lesbar."_qs;
    if (local.manifest.target != target)
        return u"Der Upload-Vermerk auf diesem Rechner gilt für ein anderes Ziel."_qs;
    if (!serverRecord)
        return u"Auf dem Server liegt kein Upload-Vermerk (%1)."_qs.arg(kServerManifestName);
    if (!server)
        return u"Der Upload-Vermerk auf dem Server (%1) ist nicht lesbar."_qs.arg(kServerManifestName);
    // An unset serverDigest is unequal to every digest, so a local record that continues from no
    // server record also leads here.
    if (local.manifest.serverDigest != sha256(*serverRecord))
        return u"Die Upload-Vermerke auf dem Server und auf diesem Rechner stimmen nicht überein."_qs;
    return {};
}

} // namespace

UploadPlan planUpload(const QStringList &siteNames, const UploadStamps &site, const LocalManifestRead &local,
                      const std::optional<QByteArray> &serverRecord, const QString &target)
{
    UploadPlan plan;
    const std::optional<UploadStamps> server = serverRecord ? parseServerManifest(*serverRecord) : std::nullopt;
    plan.reason = whyFull(local, serverRecord, server, target);
    plan.incremental = plan.reason.isEmpty();
    if (plan.incremental) {
        plan.known = local.manifest.entries;
    } else if (server) {
        // The server's record says which files there are ours; what they
        // hold is not trusted, so each is sent again or removed.
        for (auto it = server->cbegin(); it != server->cend(); ++it)
            plan.known.insert(it.key(), UploadStamp{});
    }
    QSet<QString> inSite;
    inSite.reserve(siteNames.size());
    for (const QString &name : siteNames) {
        inSite.insert(name);
        // Every name needs a stamp in site. A missing one reads as size -1, which would lower
        // sendBytes by one.
        const UploadStamp &stamp = site[name];
        const auto it = plan.known.constFind(name);
        if (it != plan.known.cend() && it->known() && *it == stamp) {
            plan.unchanged << name;
        } else {
            plan.send << name;
            plan.sendBytes += stamp.size;
        }
    }
    // Without agreeing records or a readable server record, known is empty and nothing is removed.
    for (auto it = plan.known.cbegin(); it != plan.known.cend(); ++it)
        if (!inSite.contains(it.key()) && isSafeRemotePath(it.key()))
            plan.remove << it.key();
    return plan;
}

QString fileCount(qsizetype n)
{
    return n == 1 ? u"1 Datei"_qs : u"%1 Dateien"_qs.arg(german().toString(qlonglong(n)));
}

QString byteCount(qint64 n)
{
    if (n == 1)
        return u"1 Byte"_qs;
    // The units are decimal: 9999 gives "9.999 Bytes", 10000 gives "10,0 kB" and 1500000 gives
    // "1,5 MB".
    if (n < 10000)
        return u"%1 Bytes"_qs.arg(german().toString(n));
    if (n < 1000 * 1000)
        return u"%1 kB"_qs.arg(german().toString(double(n) / 1000, 'f', 1));
    return u"%1 MB"_qs.arg(german().toString(double(n) / 1e6, 'f', 1));
}

} // namespace venalto
