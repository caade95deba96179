#include "sitegen/RunRecord.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace venalto {

namespace {

const QByteArray kHead = "venalto-run 1";
const QByteArray kTargetKey = "target\t";
const QByteArray kSavedKey = "saved\t";
constexpr int kShaBytes = 32;
constexpr int kEntryFields = 7;
constexpr int kExportHexDigits = 16;
constexpr qsizetype kEntryBytes = 160; // a line of the record, about
// File times come from a coarse clock (ext4: one tick of a few ms; FAT: two
// seconds): a file written again within that time may keep its stamp. A
// stamp is trusted only when it is that much older than the record.
constexpr std::int64_t kSettledNs = 100'000'000LL;
constexpr std::int64_t kSettledWholeSecondsNs = 3 * kNanosPerSecond;

bool settledBefore(const FileStamp &s, std::int64_t savedNs)
{
    const bool wholeSeconds = s.modifiedNs % kNanosPerSecond == 0 && s.changedNs % kNanosPerSecond == 0;
    return s.lastChangeNs() < savedNs - (wholeSeconds ? kSettledWholeSecondsNs : kSettledNs);
}

template <class T> bool parseNumber(const QByteArray &text, T &out)
{
    const char *end = text.constData() + text.size();
    const auto r = std::from_chars(text.constData(), end, out);
    return !text.isEmpty() && r.ec == std::errc() && r.ptr == end;
}

bool lstatOf(const QString &path, struct stat &st)
{
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Room for the numbers and the hash of a line, each with its TAB.
constexpr qsizetype kNumbersBytes = 6 * 21 + 2 * kShaBytes + 8;

// Writes value and a TAB at p; returns the end.
template <class T> char *putNumber(char *p, T value)
{
    p = std::to_chars(p, p + 20, value).ptr;
    *p = '\t';
    return p + 1;
}

// Writes the 32 bytes of sha as lower-case hex digits and a TAB at p.
char *putHex(char *p, const QByteArray &sha)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < qMin(sha.size(), qsizetype(kShaBytes)); ++i) {
        const auto b = static_cast<unsigned char>(sha[i]);
        *p++ = kDigits[b >> 4];
        *p++ = kDigits[b & 0xF];
    }
    *p = '\t';
    return p + 1;
}

// Appends name in Windows-1252; most names are plain ASCII.
void appendName(QByteArray &out, const QString &name)
{
    const qsizetype start = out.size();
    out.resize(start + name.size());
    char *dst = out.data() + start;
    for (const QChar c : name) {
        if (c.unicode() >= 0x80) {
            out.resize(start);
            out += codec::toCp1252(name);
            return;
        }
        *dst++ = char(c.unicode());
    }
}

bool recordable(const QString &name)
{
    return !name.isEmpty() && codec::fitsCp1252(name) && !name.contains(u'\t') && !name.contains(u'\r')
           && !name.contains(u'\n');
}

} // namespace

QByteArray sha256Of(const QByteArray &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Fetched once: a fetch for every page costs as much as the hash.
    static EVP_MD *const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &length, sha256, nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(length));
}

RunRecord::RunRecord(const QString &recordFile, const QString &target)
    : m_file(recordFile), m_target(QFileInfo(target).absoluteFilePath())
{
    // Into an empty folder nothing needs a look: a full export saves one
    // lookup per page.
    m_emptyTarget = QDir(m_target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (m_emptyTarget)
        return; // what the record says of it is gone
    QFile f(recordFile);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Three head lines, the entries, and nothing after the last CR LF.
    if (f.error() != QFileDevice::NoError || lines.size() < 4 || !lines.last().isEmpty())
        return;
    std::int64_t saved = 0;
    if (lines[0] != kHead + '\r' || lines[1] != kTargetKey + codec::toCp1252(m_target) + '\r'
        || !lines[2].startsWith(kSavedKey) || !lines[2].endsWith('\r')
        || !parseNumber(lines[2].mid(kSavedKey.size()).chopped(1), saved))
        return;
    QHash<QString, Entry> entries;
    entries.reserve(lines.size());
    for (qsizetype i = 3; i + 1 < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (!line.endsWith('\r'))
            return;
        const QList<QByteArray> p = line.chopped(1).split('\t');
        Entry e;
        if (p.size() != kEntryFields || !parseNumber(p[0], e.size) || !parseNumber(p[2], e.stamp.device)
            || !parseNumber(p[3], e.stamp.inode) || !parseNumber(p[4], e.stamp.modifiedNs)
            || !parseNumber(p[5], e.stamp.changedNs) || p[6].isEmpty())
            return;
        e.sha256 = QByteArray::fromHex(p[1]);
        if (e.sha256.size() != kShaBytes || e.sha256.toHex() != p[1])
            return;
        e.stamp.size = e.size;
        if (settledBefore(e.stamp, saved))
            entries.insert(codec::fromCp1252(p[6]), e);
    }
    m_before = std::move(entries);
}

bool RunRecord::holds(const QString &name, const QByteArray &bytes, const QByteArray &sha)
{
    if (m_emptyTarget)
        return false;
    const QString path = m_target + u'/' + name;
    struct stat st {};
    if (!lstatOf(path, st))
        return false;
    const auto it = m_before.constFind(name);
    if (it != m_before.cend() && it->size == bytes.size() && it->sha256 == sha && it->stamp == FileStamp::of(st)) {
        found(name, *it);
        return true;
    }
    if (!holdsExactly(path, bytes, st))
        return false;
    found(name, {qint64(st.st_size), sha, FileStamp::of(st), false});
    return true;
}

void RunRecord::found(const QString &name, Entry e)
{
    // A page this run wrote earlier stays one it wrote.
    const auto now = m_now.constFind(name);
    e.written = now != m_now.cend() && now->written;
    m_now.insert(name, e);
}

void RunRecord::reserve(qsizetype files)
{
    m_now.reserve(files);
}

void RunRecord::wrote(const QString &name, const QByteArray &sha, const struct stat &st)
{
    m_now.insert(name, {qint64(st.st_size), sha, FileStamp::of(st), true});
}

QSet<QString> RunRecord::written() const
{
    // Told by a flag of the entry: a set kept beside it would cost a full
    // export a second insert for every page.
    QSet<QString> names;
    for (auto it = m_now.cbegin(); it != m_now.cend(); ++it)
        if (it->written)
            names.insert(it.key());
    return names;
}

void RunRecord::save() const
{
    if (m_file.isEmpty())
        return;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    QByteArray out;
    out.reserve(qsizetype(m_now.size()) * kEntryBytes + kEntryBytes);
    out += kHead + "\r\n" + kTargetKey + codec::toCp1252(m_target) + "\r\n";
    out += kSavedKey + QByteArray::number(nanos(now)) + "\r\n";
    // The fields go straight into the buffer: a temporary for each would
    // cost a full export more than the hashes.
    char line[kNumbersBytes];
    for (auto it = m_now.cbegin(); it != m_now.cend(); ++it) {
        if (!recordable(it.key()))
            continue;
        const Entry &e = it.value();
        char *p = line;
        p = putNumber(p, e.size);
        p = putHex(p, e.sha256);
        p = putNumber(p, e.stamp.device);
        p = putNumber(p, e.stamp.inode);
        p = putNumber(p, e.stamp.modifiedNs);
        p = putNumber(p, e.stamp.changedNs);
        out.append(line, p - line);
        appendName(out, it.key());
        out += "\r\n";
    }
    // Written beside and renamed over the old one, but not synced: after a
    // crash a torn record is refused whole and only costs the next run a
    // comparison of the bytes, while a sync here would wait for every page
    // the run wrote.
    const QString temporary = m_file + QStringLiteral(".neu");
    QFile f(temporary);
    const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(out) == out.size() && f.flush();
    f.close();
    if (!written || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_file).constData()) != 0) {
        QFile::remove(temporary);
        QFile::remove(m_file);
    }
}

QString runRecordFile(const ProjectPaths &paths, const QString &target)
{
    if (target == paths.previewFolder || target == paths.uploadFolder)
        return target + QStringLiteral(".lauf");
    if (paths.projectFolder.isEmpty())
        return {};
    const QByteArray folder = QFileInfo(target).absoluteFilePath().toUtf8();
    return paths.projectFolder + QStringLiteral("export-")
           + QString::fromLatin1(
               QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(kExportHexDigits))
           + QStringLiteral(".lauf");
}

} // namespace venalto
