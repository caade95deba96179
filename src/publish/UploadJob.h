#pragma once
// An upload on a worker thread while the thread that started it goes on
// serving its event loop: the window repaints and the preview servers
// answer. The job's questions go to the starting thread's dialogs and wait
// for the answer there; its progress reaches the starting thread's bars
// through queued calls. cancel() ends every wait of the job's connections
// at once (their FtpLimits carry the job's token).
#include "platform/Cancel.h"
#include "platform/Dialogs.h"
#include "platform/Progress.h"

#include <functional>
#include <memory>

namespace venalto {

class UploadJob {
public:
    UploadJob();
    ~UploadJob();
    UploadJob(const UploadJob &) = delete;
    UploadJob &operator=(const UploadJob &) = delete;

    using Work = std::function<void(Dialogs &dialogs, Progress &progress, const CancelToken &token)>;

    // Runs work on a worker thread and returns once it ended, the calling
    // thread's events served meanwhile; rethrows what work threw. work gets
    // dialogs and a progress bar that stand for the given ones, and the
    // token to pass on to its connections. One job at a time.
    void run(Dialogs &dialogs, Progress &progress, const Work &work);

    // From the thread that called run (a button, a signal's notifier): the
    // running job stops; one asked before it starts stops at its start.
    void cancel();
    bool isRunning() const { return m_token != nullptr; }
    // Whether the last run was cancelled.
    bool wasCancelled() const { return m_cancelled; }

    // From work: runs call on the thread that called run and waits for it.
    void callHome(const std::function<void()> &call);

    // On the calling thread when a job starts (true) and ends (false).
    std::function<void(bool running)> runningChanged;

private:
    struct Home;
    std::unique_ptr<CancelToken> m_token;
    Home *m_home = nullptr;
    bool m_cancelAsked = false;
    bool m_cancelled = false;
};

} // namespace venalto
