#include "publish/UploadTransfers.h"

#include "publish/UploadManifest.h"
#include "publish/UploadPlan.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace venalto {

// The outcome rests on changeFolder, whose refusal goes on to the caller. This also covers two
// connections making the same folder at once: the later one is refused and just enters it.
void enterFolder(RemoteFolder &remote, const QString &folder)
{
    try {
        remote.makeFolder(folder);
    } catch (const RemoteRefusal &) {
        // Usually the folder is there from an earlier upload.
    }
    remote.changeFolder(folder);
}

QString FolderCursor::enter(const QString &path, bool make)
{
    QStringList parts = path.split(u'/');
    QString fileName = parts.takeLast();
    qsizetype common = 0;
    while (common < m_at.size() && common < parts.size() && m_at[common] == parts[common])
        ++common;
    for (qsizetype up = m_at.size(); up > common; --up) {
        m_remote->changeFolder(u".."_qs);
        m_at.removeLast();
    }
    for (qsizetype i = common; i < parts.size(); ++i) {
        if (make)
            enterFolder(*m_remote, parts[i]);
        else
            m_remote->changeFolder(parts[i]);
        m_at << parts[i];
    }
    return fileName;
}

namespace {

// A site file that cannot be read: no reconnection helps.
class LocalFileError : public Error {
public:
    using Error::Error;
};

// A failure a new connection may get past: the connection broke, or the
// server said it is closing it or cannot open a data connection now.
bool isTransient(const Error &e)
{
    constexpr int kClosing = 421, kNoDataConnection = 425, kTransferAborted = 426;
    if (dynamic_cast<const LocalFileError *>(&e))
        return false;
    if (const auto *refusal = dynamic_cast<const RemoteRefusal *>(&e))
        return refusal->code() == kClosing || refusal->code() == kNoDataConnection
               || refusal->code() == kTransferAborted;
    return true;
}

struct Work {
    Work(const QString &folder, const TransferList &l, const TransferHooks &h) : localFolder(folder), list(l), hooks(h)
    {}

    const QString &localFolder;
    const TransferList &list;
    const TransferHooks &hooks;

    struct Step {
        bool store;
        qsizetype index;
    };

    std::mutex mutex;
    std::condition_variable changed;
    qsizetype nextStore = 0, storesDone = 0, nextRemove = 0;
    std::deque<Step> again; // steps of a broken connection, handed out first
    TransferCounts counts;
    bool stop = false;
    std::optional<QString> failure;
    std::optional<qsizetype> brokenAt; // stored files when the reconnections gave up

    bool mayStart(qsizetype store) const
    {
        return list.lastFrom < 0 || store < list.lastFrom || storesDone >= list.lastFrom;
    }

    // The next step for a connection; nullopt when there is none left.
    std::optional<Step> take()
    {
        std::unique_lock lock(mutex);
        const qsizetype stores = list.stores.size();
        for (;;) {
            if (stop)
                return std::nullopt;
            if (!again.empty() && (again.front().store ? mayStart(again.front().index) : storesDone == stores)) {
                const Step step = again.front();
                again.pop_front();
                return step;
            }
            if (nextStore < stores && mayStart(nextStore))
                return Step{true, nextStore++};
            // A page is removed only once the pages that linked to it are
            // replaced.
            if (storesDone == stores && nextRemove < list.removes.size())
                return Step{false, nextRemove++};
            if (storesDone == stores && again.empty())
                return std::nullopt;
            changed.wait(lock);
        }
    }

    void giveBack(const Step &step)
    {
        {
            const std::lock_guard lock(mutex);
            again.push_back(step);
        }
        changed.notify_all();
    }

    void done(const Step &step)
    {
        {
            const std::lock_guard lock(mutex);
            if (step.store) {
                ++storesDone;
                ++counts.stored;
                counts.bytes += list.sizes.value(step.index);
            } else {
                ++counts.removed;
            }
        }
        changed.notify_all();
    }

    bool stopped()
    {
        const std::lock_guard lock(mutex);
        return stop;
    }

    void fail(const QString &message, bool broken = false)
    {
        {
            const std::lock_guard lock(mutex);
            if (!failure) {
                failure = message;
                if (broken)
                    brokenAt = counts.stored;
            }
            stop = true;
        }
        changed.notify_all();
    }

    // Waits ms, or less when the run stops or the job is cancelled meanwhile.
    void pause(int ms, const std::function<bool()> &cancelled)
    {
        constexpr int kLookMs = 50;
        std::unique_lock lock(mutex);
        for (int waited = 0; waited < ms && !stop && !(cancelled && cancelled()); waited += kLookMs)
            changed.wait_for(lock, std::chrono::milliseconds(std::min(kLookMs, ms - waited)));
    }

    void store(FolderCursor &cursor, const QString &path)
    {
        const QString fileName = cursor.enter(path, true);
        QFile file(localFolder + u'/' + path);
        if (!file.open(QIODevice::ReadOnly))
            throw LocalFileError(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                                     .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        if (hooks.starting)
            hooks.starting(path);
        RemoteFolder &remote = cursor.remote();
        if (!list.replace.contains(path)) {
            remote.store(file, fileName);
        } else {
            // The old file stays whole until the new one takes its place.
            const QString temporary = temporaryName(fileName);
            remote.store(file, temporary);
            try {
                remote.rename(temporary, fileName);
            } catch (const RemoteRefusal &) {
                // A server that renames only onto a free name.
                if (!remote.exists(temporary))
                    throw;
                remote.remove(fileName);
                remote.rename(temporary, fileName);
            }
        }
        if (hooks.stored)
            hooks.stored(path);
    }

    void remove(FolderCursor &cursor, const QString &path)
    {
        if (!isSafeRemotePath(path))
            return;
        QString fileName;
        try {
            fileName = cursor.enter(path, false);
        } catch (const RemoteRefusal &) {
            // Its folder is gone, and the file with it.
            if (hooks.removed)
                hooks.removed(path);
            return;
        }
        try {
            cursor.remote().remove(fileName);
        } catch (const RemoteRefusal &) {
            // A refusal may mean the file was already gone, so only a file that still exists turns
            // it into a failure.
            if (cursor.remote().exists(fileName))
                throw;
        }
        if (hooks.removed)
            hooks.removed(path);
    }

    // Runs steps until none is left; progress after each when given (the
    // connection then runs on the calling thread). A step that fails is
    // given back for another connection; confirmed counts the steps done.
    void run(FolderCursor &cursor, const std::function<void(const TransferCounts &)> &progress, int &tries)
    {
        while (const std::optional<Step> step = take()) {
            try {
                if (step->store)
                    store(cursor, list.stores[step->index]);
                else
                    remove(cursor, list.removes[step->index]);
            } catch (...) {
                giveBack(*step);
                throw;
            }
            tries = 0;
            done(*step);
            if (progress)
                progress(counts);
        }
    }
};

// One connection's share of the work, opened again as often as waits allow
// when it breaks. remote may be replaced.
void runConnection(Work &work, TransferConnections &connections, std::unique_ptr<RemoteFolder> &remote,
                   FolderCursor &cursor, const std::function<void(const TransferCounts &)> &progress)
{
    const QList<int> &waits = connections.reconnectWaitsMs;
    int tries = 0;
    for (;;) {
        try {
            work.run(cursor, progress, tries);
            return;
        } catch (const Error &e) {
            if (!isTransient(e) || work.stopped() || (connections.cancelled && connections.cancelled()))
                throw;
            if (waits.isEmpty())
                throw;
            if (tries >= waits.size()) {
                work.fail(e.message(), true);
                return;
            }
            remote->disconnect();
            work.pause(waits[tries++], connections.cancelled);
            if (work.stopped())
                return;
            if (connections.cancelled && connections.cancelled())
                throw;
            try {
                std::unique_ptr<RemoteFolder> again = connections.open();
                if (!again)
                    continue; // counts as a try; the next one may get in
                remote = std::move(again);
                cursor = FolderCursor(*remote);
            } catch (const Error &) {
                // Not back yet: the next wait, if any is left.
                if (tries >= waits.size()) {
                    work.fail(e.message(), true);
                    return;
                }
            }
        }
    }
}

[[noreturn]] void throwFailure(Work &work)
{
    if (work.brokenAt)
        throw TransfersBroken(*work.failure, *work.brokenAt);
    throw Error(*work.failure);
}

} // namespace

int connectionsWorthOpening(const TransferList &list, int allowed)
{
    // A connection costs about as much as sending a few files (its login
    // takes several round trips, a file three or four) or a few megabytes.
    constexpr qsizetype kStepsPerConnection = 8;
    constexpr qint64 kBytesPerConnection = 4LL * 1024 * 1024;
    constexpr int kMostConnections = 4;
    const qsizetype steps = list.stores.size() + list.removes.size();
    qint64 bytes = 0;
    for (const qint64 size : list.sizes)
        bytes += std::max<qint64>(size, 0);
    const qsizetype byCount = (steps + kStepsPerConnection - 1) / kStepsPerConnection;
    const qsizetype bySize = std::min<qsizetype>(steps, qsizetype(bytes / kBytesPerConnection));
    const qsizetype worth = std::max(byCount, bySize);
    return int(std::clamp<qsizetype>(std::min<qsizetype>(allowed, worth), 1, kMostConnections));
}

void runTransfers(TransferConnections &connections, FolderCursor &firstCursor, const QString &localFolder,
                  const TransferList &list, const TransferHooks &hooks,
                  const std::function<void(const TransferCounts &)> &progress, const std::function<void()> &waiting)
{
    Work work{localFolder, list, hooks};
    const int count = connectionsWorthOpening(list, connections.count);
    if (count == 1) {
        runConnection(work, connections, connections.first, firstCursor, progress);
        if (work.failure)
            throwFailure(work);
        return;
    }

    auto failed = [&work](const std::exception &e) {
        const auto *error = dynamic_cast<const Error *>(&e);
        work.fail(error ? error->message() : QString::fromLocal8Bit(e.what()));
    };
    int running = count;
    auto finished = [&] {
        {
            const std::lock_guard lock(work.mutex);
            --running;
        }
        work.changed.notify_all();
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        try {
            runConnection(work, connections, connections.first, firstCursor, nullptr);
        } catch (const std::exception &e) {
            failed(e);
        }
        finished();
    });
    for (int i = 1; i < count; ++i) {
        threads.emplace_back([&] {
            try {
                // A connection the server refuses leaves the work to the others.
                if (std::unique_ptr<RemoteFolder> remote = connections.open()) {
                    FolderCursor cursor(*remote);
                    runConnection(work, connections, remote, cursor, nullptr);
                    if (!work.stopped())
                        remote->logout();
                }
            } catch (const std::exception &e) {
                failed(e);
            }
            finished();
        });
    }

    TransferCounts shown;
    for (bool last = false; !last;) {
        std::unique_lock lock(work.mutex);
        work.changed.wait_for(lock, std::chrono::milliseconds(40));
        last = running == 0;
        const TransferCounts now = work.counts;
        lock.unlock();
        if (now.stored != shown.stored || now.removed != shown.removed) {
            shown = now;
            if (progress)
                progress(now);
        } else if (waiting) {
            waiting();
        }
    }
    for (std::thread &t : threads)
        t.join();
    if (work.failure) {
        connections.first->disconnect();
        throwFailure(work);
    }
}

} // namespace venalto
