/*
 * Carries out the stores and removals of an upload, on the calling thread for a single connection
 * and otherwise on one thread per connection. The shared Work object hands out steps under its
 * mutex; each connection walks to the right server folder with its own FolderCursor, performs the
 * step and reports it done, which wakes connections waiting to begin the removals. The first
 * failure stops the handing out. With several connections the calling thread meanwhile reports
 * progress, then joins the threads and throws the recorded failure.
 */
#include "publish/UploadTransfers.h"

#include "publish/UploadManifest.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <condition_variable>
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

// Takes the shortest way: from a/b to the path a/c/x.htm one part is common, so it sends one "..",
// enters c and returns x.htm. m_at changes only after a command has succeeded, so after a refusal
// halfway it still names the folder the connection is in; remove() relies on this when the run
// goes on.
QString FolderCursor::enter(const QString &path, bool make)
{
    QStringList parts = path.split(u'/');
    const QString fileName = parts.takeLast();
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

// Holds references to the caller's lists, so it must not outlive the runTransfers call. The
// members from nextStore to failure are shared by the connections and guarded by mutex while
// threads run.
struct Work {
    Work(const QString &folder, const QStringList &s, const QList<qint64> &z, const QStringList &r,
         const TransferHooks &h)
        : localFolder(folder), stores(s), sizes(z), removes(r), hooks(h)
    {}

    const QString &localFolder;
    const QStringList &stores;
    const QList<qint64> &sizes;
    const QStringList &removes;
    const TransferHooks &hooks;

    std::mutex mutex;
    std::condition_variable changed;
    qsizetype nextStore = 0, storesDone = 0, nextRemove = 0;
    TransferCounts counts;
    bool stop = false;
    std::optional<QString> failure;

    struct Step {
        bool store;
        qsizetype index;
    };

    // The next step for a connection; nullopt when there is none left.
    std::optional<Step> take()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stop)
                return std::nullopt;
            if (nextStore < stores.size())
                return Step{true, nextStore++};
            // A page is removed only once the pages that linked to it are
            // replaced.
            if (storesDone == stores.size() && nextRemove < removes.size())
                return Step{false, nextRemove++};
            if (storesDone == stores.size())
                return std::nullopt;
            // Every store is handed out, but some are still under way elsewhere; done() or fail()
            // ends the wait. With five files on two connections, the one that is through with file
            // four waits here while the other still sends file five.
            changed.wait(lock);
        }
    }

    void done(const Step &step)
    {
        {
            const std::lock_guard lock(mutex);
            if (step.store) {
                ++storesDone;
                ++counts.stored;
                counts.bytes += sizes.value(step.index);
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

    void fail(const QString &message)
    {
        {
            const std::lock_guard lock(mutex);
            // Several connections can fail; the first message is kept. take() then hands out
            // nothing more, but a transfer already under way is not interrupted.
            if (!failure)
                failure = message;
            stop = true;
        }
        changed.notify_all();
    }

    void store(FolderCursor &cursor, const QString &path)
    {
        const QString fileName = cursor.enter(path, true);
        QFile file(localFolder + u'/' + path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                            .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        if (hooks.starting)
            hooks.starting(path);
        cursor.remote().store(file, fileName);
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
    // connection then runs on the calling thread).
    void run(FolderCursor &cursor, const std::function<void(const TransferCounts &)> &progress)
    {
        while (const std::optional<Step> step = take()) {
            if (step->store)
                store(cursor, stores[step->index]);
            else
                remove(cursor, removes[step->index]);
            done(*step);
            // counts is read without the lock, as progress is given only when a single connection
            // runs on the calling thread.
            if (progress)
                progress(counts);
        }
    }
};

} // namespace

void runTransfers(TransferConnections &connections, FolderCursor &firstCursor, const QString &localFolder,
                  const QStringList &stores, const QList<qint64> &sizes, const QStringList &removes,
                  const TransferHooks &hooks, const std::function<void(const TransferCounts &)> &progress,
                  const std::function<void()> &waiting)
{
    Work work{localFolder, stores, sizes, removes, hooks};
    const qsizetype steps = stores.size() + removes.size();
    // At most four connections and no more than there are steps: a count of 8 with 3 steps gives
    // 3. No steps at all still gives 1, and the single run then ends at once.
    const int count = int(std::clamp<qsizetype>(std::min<qsizetype>(connections.count, steps), 1, 4));
    if (count == 1) {
        work.run(firstCursor, progress);
        return;
    }

    auto failed = [&work](const std::exception &e) {
        const auto *error = dynamic_cast<const Error *>(&e);
        work.fail(error ? error->message() : QString::fromLocal8Bit(e.what()));
    };
    // Set to the full number before the first thread starts, so a thread that finishes early
    // cannot bring it to zero too soon.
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
            work.run(firstCursor, nullptr);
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
                    work.run(cursor, nullptr);
                    if (!work.stopped())
                        remote->logout();
                }
            } catch (const std::exception &e) {
                failed(e);
            }
            // Reached for a refused connection too; otherwise running would stay above zero and
            // the loop below would not end.
            finished();
        });
    }

    TransferCounts shown;
    for (bool last = false; !last;) {
        std::unique_lock lock(work.mutex);
        work.changed.wait_for(lock, std::chrono::milliseconds(40));
        // Read under the same lock as the counts, so the last pass sees the final numbers. The
        // callbacks run after the unlock and do not hold up the connections.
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
        // Done after the joins, since the first connection's thread uses it until then.
        connections.first->disconnect();
        throw Error(*work.failure);
    }
}

} // namespace venalto
