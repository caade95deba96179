/*
 * Decides what an upload sends, removes or merely reports, without touching server or disk.
 * planUpload first asks whyFull whether the local record can be relied on; an empty answer makes
 * the plan incremental and brings in the recorded entries. It then goes through the site's names
 * to sort them into unchanged and to be sent, and afterwards through the recorded entries that the
 * site no longer has. mayRemove guards both removals and reports, and small helpers word names and
 * sizes.
 */
#include "publish/UploadPlan.h"

#include <QLocale>

namespace venalto {

namespace {

// Fixed to German rather than the system's locale, so that the numbers fit the German texts around
// them.
const QLocale &german()
{
    static const QLocale l(QLocale::German, QLocale::Germany);
    return l;
}

const QString kTemporarySuffix = QStringLiteral(".venalto-neu");

// The order matters: each test relies on those before it, and serverRecord is read only once it is
// known to be there. An empty result means that an incremental upload is possible.
QString whyFull(const LocalManifestRead &local, const std::optional<QByteArray> &serverRecord,
                const std::optional<UploadStamps> &server, const QString &target, bool listed)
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
    // Compares the raw bytes by digest. A local record without a digest never matches, so it leads
    // to a full upload too.
    if (local.manifest.serverDigest != sha256(*serverRecord))
        return u"Die Upload-Vermerke auf dem Server und auf diesem Rechner stimmen nicht überein."_qs;
    if (!listed)
        return u"Die Ordner auf dem Server lassen sich nicht lesen."_qs;
    return {};
}

// Whole paths are compared, so "hilfe/index.htm" is no start page.
bool isStartPage(const QString &path)
{
    return path == u"index.htm"_qs || path == u"bestellung.php"_qs;
}

// The listing shows the file as the record has it; without a listing
// nothing can be confirmed.
bool onServerAsRecorded(const QString &path, const UploadStamp &stamp, const std::optional<ServerFiles> &server)
{
    // A file not listed counts as -1, which is also the size of an unknown stamp; callers
    // therefore check known() first. Only sizes are compared, as the listing has no digests.
    return server && server->files.value(path, -1) == stamp.size;
}

} // namespace

QString temporaryName(const QString &fileName)
{
    return u'.' + fileName + kTemporarySuffix;
}

bool isTemporaryName(const QString &fileName)
{
    // Requires at least one character between the dot and the suffix: "..venalto-neu" has 13
    // characters, not more than 12 + 1, and is refused.
    return fileName.size() > kTemporarySuffix.size() + 1 && fileName.startsWith(u'.')
           && fileName.endsWith(kTemporarySuffix) && !fileName.contains(u'/');
}

bool mayRemove(const QString &path, const ServerFiles *server)
{
    if (!isSafeRemotePath(path))
        return false;
    const QStringList parts = path.split(u'/');
    // Ignores case, so "Bestellungen/1.txt" is kept as well. A file at the top that merely bears
    // the folder's name is not covered.
    if (parts.size() > 1 && parts.first().compare(kOrderFolder, Qt::CaseInsensitive) == 0)
        return false;
    if (server) {
        QString folder;
        // Tries each folder above the file: for "a/b/c.htm" first "a", then "a/b".
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            folder += (i ? u"/"_qs : QString()) + parts[i];
            if (server->links.contains(folder))
                return false;
        }
        if (server->others.contains(path))
            return false;
    }
    return true;
}

UploadPlan planUpload(const QStringList &siteNames, const UploadStamps &site, const LocalManifestRead &local,
                      const std::optional<QByteArray> &serverRecord, const QString &target,
                      const std::optional<ServerFiles> &server)
{
    return planUpload(siteNames, site, local, serverRecord,
                      serverRecord ? parseServerManifest(*serverRecord) : std::nullopt, target, server);
}

UploadPlan planUpload(const QStringList &siteNames, const UploadStamps &site, const LocalManifestRead &local,
                      const std::optional<QByteArray> &serverRecord, const std::optional<UploadStamps> &record,
                      const QString &target, const std::optional<ServerFiles> &server)
{
    UploadPlan plan;
    plan.reason = whyFull(local, serverRecord, record, target, server.has_value());
    plan.incremental = plan.reason.isEmpty();
    // Otherwise known stays empty, so that every file is sent and the removal loop below has
    // nothing to do.
    if (plan.incremental)
        plan.known = local.manifest.entries;
    QSet<QString> inSite;
    inSite.reserve(siteNames.size());
    QStringList last;
    for (const QString &name : siteNames) {
        inSite.insert(name);
        const UploadStamp &stamp = site[name];
        const auto it = plan.known.constFind(name);
        if (it != plan.known.cend() && it->known() && *it == stamp && onServerAsRecorded(name, stamp, server)) {
            plan.unchanged << name;
            continue;
        }
        (isStartPage(name) ? last : plan.send) << name;
        plan.sendBytes += stamp.size;
        // Without a listing any file might already be there, so each is treated as a replacement.
        if (!server || server->files.contains(name))
            plan.replace.insert(name);
    }
    std::sort(last.begin(), last.end());
    plan.send << last; // bestellung.php, then index.htm
    const ServerFiles *listed = server ? &*server : nullptr;
    // A copy, because the loop takes entries out of plan.known while it walks.
    const UploadStamps known = plan.known;
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        if (inSite.contains(it.key()) || !mayRemove(it.key(), listed))
            continue;
        // server can be used unchecked here: known has entries only in an incremental plan, and
        // whyFull allows that only with a listing.
        const qint64 there = server->files.value(it.key(), -1);
        // For a file recorded with 812 bytes, a listed 812 means removal, 900 puts it in
        // changedThere, and no listing of it just drops the entry.
        if (it->known() && there == it->size) {
            plan.remove << it.key();
            continue;
        }
        if (there >= 0)
            plan.changedThere << it.key();
        // Gone, or the trader's now: the record no longer names it.
        plan.known.remove(it.key());
    }
    // In a full upload nothing is removed, since the local record doesn't vouch for these files;
    // they are only named.
    if (record && !plan.incremental) {
        for (auto it = record->cbegin(); it != record->cend(); ++it)
            if (!inSite.contains(it.key()) && mayRemove(it.key(), listed)
                && (!server || server->files.contains(it.key())))
                plan.named << it.key();
    }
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
    // Units are decimal: 9999 gives "9.999 Bytes", 10000 gives "10,0 kB" and 12345 gives "12,3
    // kB".
    if (n < 10000)
        return u"%1 Bytes"_qs.arg(german().toString(n));
    if (n < qint64(1000) * 1000)
        return u"%1 kB"_qs.arg(german().toString(double(n) / 1000, 'f', 1));
    return u"%1 MB"_qs.arg(german().toString(double(n) / 1e6, 'f', 1));
}

} // namespace venalto
