#pragma once
// Stopping a long job from another thread. The job's blocking waits watch
// the token's descriptor next to their own, so a wait on a silent server
// ends as soon as cancel() is called; code that cannot wait on a descriptor
// (a library with its own socket loop) registers a wake-up instead.
#include "platform/Error.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>

namespace venalto {

class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken &) = delete;
    CancelToken &operator=(const CancelToken &) = delete;

    // From any thread; the wake-ups run on the calling one. Not for a
    // signal handler: it takes a lock.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Readable (poll POLLIN) once cancelled; -1 when the system gave none,
    // and then only the flag and the wake-ups tell.
    int descriptor() const { return m_fd; }
    // Throws Cancelled once cancelled.
    void check() const;

    // Runs wake once on cancel() while the Watch lives; at once when the
    // token is already cancelled. Destroying the Watch waits for a wake-up
    // that is running.
    class Watch {
    public:
        Watch(const CancelToken *token, std::function<void()> wake);
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

    private:
        const CancelToken *m_token = nullptr;
        std::list<std::function<void()>>::iterator m_entry;
    };

private:
    std::atomic<bool> m_cancelled{false};
    int m_fd = -1;
    mutable std::mutex m_mutex;
    mutable std::list<std::function<void()>> m_wakes;
};

// Thrown by a job that stopped because its token was cancelled.
class Cancelled : public Error {
public:
    Cancelled() : Error(QStringLiteral("Abgebrochen.")) {}
    using Error::Error;
};

} // namespace venalto
