/*
 * Stamps local files with size and SHA-256, and writes and reads the two records of what an upload
 * has put on the server. FileStamping lets its threads draw file indices from one atomic counter;
 * take() joins them and gathers the stamps into a map. Entries are written by entryText and read
 * back by parseEntry, so both records share one strict form. UploadJournal keeps its entries in
 * memory and in the file in step under one mutex: first a snapshot, then a line for each step, and
 * at the end commit() with the digest of the server's record.
 */
#include "publish/UploadManifest.h"

#include "platform/Error.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QUrl>
#include <atomic>
#include <openssl/evp.h>
#include <thread>
#include <vector>

namespace venalto {

namespace {

const QByteArray kServerHead = "venalto-manifest 1";
const QByteArray kLocalHead = "venalto-upload 1";

QByteArray pathBytes(const QString &path)
{
    return path.toUtf8();
}

// "<hex> <size> <path>" as both records write an entry.
QByteArray entryText(const QString &path, const UploadStamp &s)
{
    return s.sha256.toHex() + ' ' + QByteArray::number(s.size) + ' ' + pathBytes(path);
}

// The 32 bytes of a SHA-256 written as toHex writes it (64 digits, lower
// case); empty for anything else.
QByteArray digestOfHex(QByteArrayView hex)
{
    constexpr qsizetype kDigestBytes = 32;
    constexpr int kDecimal = 10;
    if (hex.size() != 2 * kDigestBytes)
        return {};
    const auto digit = [](char c) {
        // Upper case counts as invalid, like any other stray character: 'c' gives 2 + 10 = 12, 'C'
        // gives -1.
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + kDecimal : -1;
    };
    QByteArray out(kDigestBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < kDigestBytes; ++i) {
        const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return {};
        // The first digit is the upper half of the byte: "a7" gives 10 * 16 + 7 = 167.
        out[i] = char((high << 4) | low);
    }
    return out;
}

// Splits at the first two spaces only, so a path may contain spaces itself. In "<64 digits> 812
// hilfe/mein bild.png" they stand at a = 64 and b = 68: the size is the 3 characters from 65, the
// path all from 69.
std::optional<std::pair<QString, UploadStamp>> parseEntry(const QByteArray &text)
{
    const qsizetype a = text.indexOf(' ');
    const qsizetype b = a < 0 ? -1 : text.indexOf(' ', a + 1);
    if (a != 64 || b < 0)
        return std::nullopt;
    UploadStamp s;
    s.sha256 = digestOfHex(QByteArrayView(text).first(a));
    bool ok = false;
    s.size = QByteArrayView(text).sliced(a + 1, b - a - 1).toLongLong(&ok);
    const QByteArrayView pathText = QByteArrayView(text).sliced(b + 1);
    const QString path = QString::fromUtf8(pathText);
    // The path must encode back to the very bytes it came from: invalid UTF-8 decodes to
    // replacement characters, and the entry would then name another file than the record does.
    if (s.sha256.isEmpty() || !ok || s.size < 0 || !isSafeRemotePath(path) || pathBytes(path) != pathText)
        return std::nullopt;
    return std::make_pair(path, s);
}

// The "-" stands for no digest; readLocalManifest turns it back into an empty optional.
QByteArray digestText(const std::optional<QByteArray> &digest)
{
    return digest ? digest->toHex() : QByteArray("-");
}

// The journal in its shortest form: one line for each path still in the map, so removed files need
// no "-" line. The target is percent-encoded because a line break in it would otherwise split the
// header.
QByteArray localSnapshot(const LocalManifest &m)
{
    QByteArray out = kLocalHead + '\n';
    out += "target " + QUrl::toPercentEncoding(m.target) + '\n';
    out += "server " + digestText(m.serverDigest) + '\n';
    for (auto it = m.entries.cbegin(); it != m.entries.cend(); ++it)
        out += it->known() ? "= " + entryText(it.key(), *it) + '\n' : "? " + pathBytes(it.key()) + '\n';
    return out;
}

// Reads the file in pieces of the buffer's size, which must not be 0: a read of 0 bytes is taken
// for the end of the file.
UploadStamp stampOf(const QString &file, QByteArray &buffer)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                        .arg(QDir::toNativeSeparators(file), f.errorString()));
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    UploadStamp s;
    s.size = 0;
    for (;;) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0) {
            // Freed by hand before the throw, as nothing else owns the context.
            EVP_MD_CTX_free(ctx);
            throw Error(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                            .arg(QDir::toNativeSeparators(file), f.errorString()));
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(ctx, buffer.constData(), size_t(n));
        // Counted from the bytes hashed, not asked of the file system, so that size and digest
        // describe the same content even if the file changes meanwhile.
        s.size += n;
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    EVP_DigestFinal_ex(ctx, md, &mdLength);
    EVP_MD_CTX_free(ctx);
    s.sha256 = QByteArray(reinterpret_cast<const char *>(md), int(mdLength));
    return s;
}

} // namespace

bool isSafeRemotePath(const QString &path)
{
    if (path.isEmpty() || path == kServerManifestName || path.startsWith(u'~'))
        return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\')
            return false;
    // Part by part, without splitting: it runs for every line of a record.
    qsizetype start = 0;
    // Runs one past the last character so that the last part is checked too. In "a/../b" the slash
    // at 4 closes the part from 2 to 3, "..", and the path is refused; a slash at the start or the
    // end leaves an empty part.
    for (qsizetype end = 0; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != u'/')
            continue;
        const QStringView part = QStringView(path).mid(start, end - start);
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

QByteArray sha256(const QByteArray &bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int mdLength = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), md, &mdLength, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char *>(md), int(mdLength));
}

FileStamping::FileStamping(QString folder, QStringList names)
    : m_folder(std::move(folder)), m_names(std::move(names)), m_stamps(size_t(m_names.size()))
{
    // Started in the body, when the members work() uses are all built. m_stamps has its full size
    // by then and never grows, so threads can fill different slots without a lock.
    m_threads.emplace_back([this] { work(); });
}

FileStamping::~FileStamping()
{
    // A file already begun is still read to its end before join() returns.
    m_next = m_names.size(); // nothing more is begun
    for (std::thread &t : m_threads)
        t.join();
}

void FileStamping::work()
{
    QByteArray buffer(qsizetype(256) * 1024, Qt::Uninitialized);
    // The atomic increment hands each index to one thread only. A thread that finds no more work
    // has still raised m_next, so it can end up beyond the number of names.
    for (qsizetype i; (i = m_next++) < m_names.size();) {
        try {
            m_stamps[size_t(i)] = stampOf(m_folder + u'/' + m_names[i], buffer);
        } catch (const Error &e) {
            // Several threads may fail at about the same time; the first message is kept. Moving
            // m_next to the end stops the others after the file they are at.
            const std::lock_guard lock(m_failed);
            if (!m_failure)
                m_failure = e.message();
            m_next = m_names.size();
        }
    }
}

UploadStamps FileStamping::take()
{
    // What is left is read on a few threads more, as the files are read
    // from the cache at memory speed; a small site needs none.
    constexpr unsigned kMostThreads = 8;
    constexpr qsizetype kFilesPerThread = 256;
    // m_next may lie past the end, hence the lower bound of 0.
    const qsizetype left = std::max<qsizetype>(0, m_names.size() - m_next);
    const unsigned threads = std::min(
        {std::max(1u, std::thread::hardware_concurrency()), unsigned(left / kFilesPerThread + 1), kMostThreads});
    // Counting starts at 2 because the constructor's thread and this one are already there. With
    // 1000 files left and 8 cores, 1000 / 256 + 1 = 4 threads are wanted, so two are added.
    for (unsigned t = 2; t < threads; ++t)
        m_threads.emplace_back([this] { work(); });
    work();
    for (std::thread &t : m_threads)
        t.join();
    m_threads.clear();
    // Read without the lock: the threads have been joined, and nobody else writes it now.
    if (m_failure)
        throw Error(*m_failure);
    UploadStamps out;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        out.insert(out.cend(), m_names[i], m_stamps[size_t(i)]);
    return out;
}

UploadStamps stampFiles(const QString &folder, const QStringList &names)
{
    return FileStamping(folder, names).take();
}

// Entries of unknown content are left out, having no digest to write. The map's order makes equal
// entries give equal bytes, which matters because the record is later compared by its digest.
QByteArray serverManifestBytes(const UploadStamps &entries)
{
    QByteArray out = kServerHead + '\n';
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it->known())
            out += entryText(it.key(), *it) + '\n';
    return out;
}

std::optional<UploadStamps> parseServerManifest(const QByteArray &bytes)
{
    // A record cut off within a line, or an empty one, fails here. The head line alone with its
    // line break is valid and gives an empty map.
    if (!bytes.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
    if (lines.first() != kServerHead)
        return std::nullopt;
    UploadStamps out;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto entry = parseEntry(lines[i]);
        if (!entry)
            return std::nullopt;
        // Written in order, so each one usually goes at the end.
        const qsizetype before = out.size();
        out.insert(out.cend(), entry->first, entry->second);
        if (out.size() == before)
            return std::nullopt; // a path twice
    }
    return out;
}

LocalManifestRead readLocalManifest(const QString &file)
{
    LocalManifestRead r;
    QFile f(file);
    if (!f.exists())
        return r;
    // Set before the checks, so that each early return below reports a record that exists but
    // can't be used; the manifest is handed over only when every line was understood.
    r.state = LocalManifestRead::State::Unreadable;
    if (!f.open(QIODevice::ReadOnly))
        return r;
    QList<QByteArray> lines = f.readAll().split('\n');
    // The last line is cut short when the system stopped during its append:
    // the step it describes did not count.
    lines.removeLast();
    if (lines.size() < 3 || lines[0] != kLocalHead || !lines[1].startsWith("target ")
        || !lines[2].startsWith("server "))
        return r;
    LocalManifest m;
    m.target = QUrl::fromPercentEncoding(lines[1].mid(7));
    const QByteArray digest = lines[2].mid(7);
    if (digest != "-") {
        m.serverDigest = QByteArray::fromHex(digest);
        // fromHex skips characters that are not hex digits, so only the way back shows that the
        // text was a proper digest.
        if (m.serverDigest->size() != 32 || m.serverDigest->toHex() != digest)
            return r;
    }
    // Replays the steps in order: "? a.htm", then "= ... a.htm", then "- a.htm" leaves no entry,
    // while a "?" with nothing after it leaves one that is not known().
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.startsWith("= ")) {
            const auto entry = parseEntry(line.mid(2));
            if (!entry)
                return r;
            m.entries.insert(entry->first, entry->second);
            continue;
        }
        const QString path = QString::fromUtf8(line.mid(2));
        if (line.size() < 3 || line[1] != ' ' || !isSafeRemotePath(path))
            return r;
        if (line[0] == '?')
            m.entries.insert(path, UploadStamp{});
        else if (line[0] == '-')
            m.entries.remove(path);
        else
            return r;
    }
    r.state = LocalManifestRead::State::Read;
    r.manifest = std::move(m);
    return r;
}

UploadJournal::UploadJournal(const QString &file, LocalManifest start)
    : m_path(file), m_state(std::move(start)), m_file(file)
{
    // The snapshot must be in place before the file is opened to append, as the step lines only
    // make sense after its header.
    writeFileAtomically(m_path, localSnapshot(m_state));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                        .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
}

UploadJournal::~UploadJournal() = default;

// The caller holds m_mutex, so that lines of different threads don't mix and stand in the order of
// the changes to m_state.
void UploadJournal::append(const QByteArray &line)
{
    // One write a line: a run that is killed loses at most the line it was
    // writing, never an earlier one.
    if (m_file.write(line) != line.size())
        throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                        .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
}

// To be called before the transfer begins: if the run stops in between, the entry stays unknown,
// and planUpload won't count the file as unchanged.
void UploadJournal::started(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_state.entries.insert(path, UploadStamp{});
    append("? " + pathBytes(path) + '\n');
}

void UploadJournal::stored(const QString &path, const UploadStamp &stamp)
{
    const std::lock_guard lock(m_mutex);
    m_state.entries.insert(path, stamp);
    append("= " + entryText(path, stamp) + '\n');
}

void UploadJournal::removed(const QString &path)
{
    const std::lock_guard lock(m_mutex);
    m_state.entries.remove(path);
    append("- " + pathBytes(path) + '\n');
}

UploadStamps UploadJournal::entries() const
{
    const std::lock_guard lock(m_mutex);
    return m_state.entries;
}

// Ends the journal: the file stays closed, and a further step would throw in append. Until here
// the local record carries the digest the run started with, so a run that stops after the server's
// record changed no longer matches it, and the next plan sends everything.
void UploadJournal::commit(const QByteArray &serverManifest)
{
    const std::lock_guard lock(m_mutex);
    m_file.close();
    m_state.serverDigest = sha256(serverManifest);
    writeFileAtomically(m_path, localSnapshot(m_state));
}

} // namespace venalto
