/*
 * Cancelling sets a flag, makes an eventfd readable, then runs the registered wake-ups. One mutex
 * guards that sequence and the wake-up list. A token must outlive its registered watches, whose
 * destructors lock it.
 */
#include "platform/Cancel.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace venalto {

CancelToken::CancelToken() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

CancelToken::~CancelToken()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CancelToken::cancel()
{
    const std::lock_guard lock(m_mutex);
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_fd >= 0) {
        // Never read back: the descriptor stays readable for every later wait.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
    }
    // The mutex is held here, so a wake-up that calls cancel() or creates or destroys a Watch on
    // this token would deadlock.
    for (const std::function<void()> &wake : m_wakes)
        wake();
}

void CancelToken::check() const
{
    if (isCancelled())
        throw Cancelled();
}

CancelToken::Watch::Watch(const CancelToken *token, std::function<void()> wake) : m_token(token)
{
    if (!m_token)
        return;
    const std::lock_guard lock(m_token->m_mutex);
    // Tested under the lock, so a concurrent cancel() is either seen here or finds the entry
    // inserted below.
    if (m_token->isCancelled()) {
        wake();
        // Nothing was inserted, so the destructor must skip its erase.
        m_token = nullptr;
        return;
    }
    m_entry = m_token->m_wakes.insert(m_token->m_wakes.end(), std::move(wake));
}

CancelToken::Watch::~Watch()
{
    if (!m_token)
        return;
    const std::lock_guard lock(m_token->m_mutex);
    m_token->m_wakes.erase(m_entry);
}

} // namespace venalto
