#include "sitegen/RunRecord.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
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

const QByteArray kHead = "venalto-run 2";
const QByteArray kTargetKey = "target\t";
const QByteArray kSavedKey = "saved\t";
constexpr int kShaBytes = 32;
constexpr int kEntryFields = 8;
constexpr int kInputsBytes = 16;
constexpr int kExportHexDigits = 16;
constexpr qsizetype kEntryBytes = 200; // a line of the record, about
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

template <class T> bool parseNumber(QByteArrayView text, T &out)
{
    const char *end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return !text.isEmpty() && r.ec == std::errc() && r.ptr == end;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1; // also upper case: the record writes lower case only
}

// Exactly bytes bytes as lower-case hex digits.
bool parseHex(QByteArrayView text, qsizetype bytes, QByteArray &out)
{
    if (text.size() != 2 * bytes)
        return false;
    out.resize(bytes);
    for (qsizetype i = 0; i < bytes; ++i) {
        const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = char(hi << 4 | lo);
    }
    return true;
}

// The line's fields between TABs; false unless there are exactly that many.
bool splitFields(QByteArrayView line, std::array<QByteArrayView, kEntryFields> &fields)
{
    qsizetype at = 0;
    for (int i = 0; i < kEntryFields; ++i) {
        const qsizetype tab = i + 1 < kEntryFields ? line.indexOf('\t', at) : line.size();
        if (tab < 0)
            return false;
        fields[size_t(i)] = line.sliced(at, tab - at);
        at = tab + 1;
    }
    return !fields.back().contains('\t');
}

QString nameOf(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return codec::fromCp1252(bytes.toByteArray());
    return QString::fromLatin1(bytes);
}

// One entry line without its CR LF; false when it is not one.
bool parseEntry(QByteArrayView line, QString &name, RunRecord::Entry &e)
{
    std::array<QByteArrayView, kEntryFields> p;
    if (!splitFields(line, p) || !parseNumber(p[0], e.size) || !parseNumber(p[2], e.stamp.device)
        || !parseNumber(p[3], e.stamp.inode) || !parseNumber(p[4], e.stamp.modifiedNs)
        || !parseNumber(p[5], e.stamp.changedNs) || p[7].isEmpty() || !parseHex(p[1], kShaBytes, e.sha256))
        return false;
    if (p[6] != "-" && !parseHex(p[6], kInputsBytes, e.inputs))
        return false;
    e.stamp.size = e.size;
    name = nameOf(p[7]);
    return true;
}

// Room for the numbers and the hashes of a line, each with its TAB.
constexpr qsizetype kNumbersBytes = 6 * 21 + 2 * kShaBytes + 2 * kInputsBytes + 8;

// Writes value and a TAB at p; returns the end.
template <class T> char *putNumber(char *p, T value)
{
    p = std::to_chars(p, p + 20, value).ptr;
    *p = '\t';
    return p + 1;
}

// Writes the first bytes of hash as lower-case hex digits and a TAB at p.
char *putHex(char *p, const QByteArray &hash, qsizetype bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    for (qsizetype i = 0; i < qMin(hash.size(), bytes); ++i) {
        const auto b = static_cast<unsigned char>(hash[i]);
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
    m_folder = ::open(QFile::encodeName(m_target).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QFile f(recordFile);
    if (m_folder < 0 || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError || !all.endsWith("\r\n"))
        return;
    // Three head lines, the entries, and nothing after the last CR LF.
    QByteArrayView rest(all);
    const auto nextLine = [&rest](QByteArrayView &line) {
        const qsizetype end = rest.indexOf("\r\n");
        if (end < 0)
            return false;
        line = rest.first(end);
        rest = rest.sliced(end + 2);
        return true;
    };
    QByteArrayView head, targetLine, savedLine;
    std::int64_t saved = 0;
    if (!nextLine(head) || !nextLine(targetLine) || !nextLine(savedLine) || head != kHead
        || targetLine != kTargetKey + codec::toCp1252(m_target) || !savedLine.startsWith(kSavedKey)
        || !parseNumber(savedLine.sliced(kSavedKey.size()), saved))
        return;
    QHash<QString, Entry> entries;
    entries.reserve(all.size() / kEntryBytes + 1);
    QByteArrayView line;
    qsizetype lines = 0;
    while (nextLine(line)) {
        QString name;
        Entry e;
        if (!parseEntry(line, name, e))
            return;
        ++lines;
        if (settledBefore(e.stamp, saved))
            entries.insert(name, e);
    }
    m_before = std::move(entries);
    m_beforeWhole = lines == m_before.size();
    startLooks();
}

RunRecord::~RunRecord()
{
    awaitLooks();
    if (m_folder >= 0)
        ::close(m_folder);
}

void RunRecord::startLooks()
{
    constexpr qsizetype kWorthThreads = 1024;
    if (m_before.size() < kWorthThreads)
        return;
    m_looks.reserve(size_t(m_before.size()));
    for (auto it = m_before.begin(); it != m_before.end(); ++it) {
        it->looked = qsizetype(m_looks.size());
        m_looks.push_back({QFile::encodeName(it.key()), {}, false});
        m_looks.back().name.squeeze();
    }
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
    for (unsigned t = 0; t < threads; ++t)
        m_lookers.emplace_back([this, t, threads] {
            for (size_t i = t; i < m_looks.size(); i += threads) {
                Look &l = m_looks[i];
                struct stat st {};
                l.regular = ::fstatat(m_folder, l.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                            && S_ISREG(st.st_mode);
                l.stamp = FileStamp::of(st);
            }
        });
}

void RunRecord::awaitLooks()
{
    for (std::thread &t : m_lookers)
        t.join();
    m_lookers.clear();
}

bool RunRecord::stamp(const QString &name, struct stat &st) const
{
    if (m_folder >= 0)
        return ::fstatat(m_folder, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return ::lstat(QFile::encodeName(m_target + u'/' + name).constData(), &st) == 0;
}

bool RunRecord::holds(const QString &name, const QByteArray &bytes, const QByteArray &sha, const QByteArray &inputs)
{
    if (m_emptyTarget)
        return false;
    struct stat st {};
    if (!stamp(name, st))
        return false;
    const auto it = m_before.constFind(name);
    if (it != m_before.cend() && it->size == bytes.size() && it->sha256 == sha && it->stamp == FileStamp::of(st)) {
        Entry e = *it;
        e.inputs = inputs;
        found(name, e);
        return true;
    }
    if (!holdsExactly(m_target + u'/' + name, bytes, st))
        return false;
    found(name, {qint64(st.st_size), sha, FileStamp::of(st), false, inputs});
    return true;
}

bool RunRecord::keeps(const QString &name, const QByteArray &inputs)
{
    if (m_emptyTarget || inputs.isEmpty())
        return false;
    const auto it = m_before.constFind(name);
    if (it == m_before.cend() || it->inputs != inputs)
        return false;
    if (it->looked >= 0) {
        awaitLooks();
        const Look &l = m_looks[size_t(it->looked)];
        if (!l.regular || !(it->stamp == l.stamp))
            return false;
    } else if (struct stat st{}; !stamp(name, st) || !S_ISREG(st.st_mode) || !(it->stamp == FileStamp::of(st))) {
        return false;
    }
    found(name, *it);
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

void RunRecord::wrote(const QString &name, const QByteArray &sha, const struct stat &st, const QByteArray &inputs)
{
    m_now.insert(name, {qint64(st.st_size), sha, FileStamp::of(st), true, inputs});
}

void RunRecord::note(const QString &name, const QByteArray &bytes, const QByteArray &inputs)
{
    struct stat st {};
    if (!stamp(name, st) || !S_ISREG(st.st_mode) || st.st_size != bytes.size())
        return;
    const auto before = m_before.constFind(name);
    const bool same = before != m_before.cend() && before->stamp == FileStamp::of(st);
    m_now.insert(name, {qint64(st.st_size), sha256Of(bytes), FileStamp::of(st), !same, inputs});
}

void RunRecord::wroteElsewhere(const QString &name, const QByteArray &sha, const struct stat &st,
                               const QByteArray &inputs)
{
    const std::lock_guard<std::mutex> l(m_elsewhereLock);
    m_elsewhere.emplace_back(name, Entry{qint64(st.st_size), sha, FileStamp::of(st), true, inputs});
}

void RunRecord::takeWrittenElsewhere()
{
    const std::lock_guard<std::mutex> l(m_elsewhereLock);
    for (const auto &[name, e] : m_elsewhere)
        m_now.insert(name, e);
    m_elsewhere.clear();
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

bool RunRecord::unchanged() const
{
    if (!m_beforeWhole || m_now.size() != m_before.size())
        return false;
    for (auto it = m_now.cbegin(); it != m_now.cend(); ++it) {
        const auto before = m_before.constFind(it.key());
        if (it->written || before == m_before.cend() || before->size != it->size || before->sha256 != it->sha256
            || !(before->stamp == it->stamp) || before->inputs != it->inputs)
            return false;
    }
    return true;
}

void RunRecord::save() const
{
    // A run that found every file as the record has it leaves the record,
    // whose stamps all settled, as it is.
    if (m_file.isEmpty() || unchanged())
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
        p = putHex(p, e.sha256, kShaBytes);
        p = putNumber(p, e.stamp.device);
        p = putNumber(p, e.stamp.inode);
        p = putNumber(p, e.stamp.modifiedNs);
        p = putNumber(p, e.stamp.changedNs);
        if (e.inputs.size() == kInputsBytes) {
            p = putHex(p, e.inputs, kInputsBytes);
        } else {
            *p++ = '-';
            *p++ = '\t';
        }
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
