#include "publish/UploadJob.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

namespace venalto {

// Lives on the calling thread: the target of the worker's queued calls.
struct UploadJob::Home : QObject {
    void call(const std::function<void()> &f) { QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection); }
    void post(std::function<void()> f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); }
};

namespace {

// The calling thread's dialogs, asked from the worker; each question waits
// for its answer.
class HomeDialogs final : public Dialogs {
public:
    HomeDialogs(Dialogs &target, UploadJob &job) : m_target(target), m_job(job) {}

    void message(const QString &text) override
    {
        m_job.callHome([&] { m_target.message(text); });
    }
    bool confirm(const QString &text) override
    {
        return ask([&] { return m_target.confirm(text); });
    }
    bool okCancel(const QString &text) override
    {
        return ask([&] { return m_target.okCancel(text); });
    }
    void warning(const QString &caption, const QString &text) override
    {
        m_job.callHome([&] { m_target.warning(caption, text); });
    }
    void information(const QString &caption, const QString &text) override
    {
        m_job.callHome([&] { m_target.information(caption, text); });
    }
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &initial) override
    {
        return ask([&] { return m_target.input(caption, prompt, initial); });
    }
    std::optional<QString> openFile(const QString &title, const QList<FileFilter> &filters, const QString &startFolder,
                                    bool pictures) override
    {
        return ask([&] { return m_target.openFile(title, filters, startFolder, pictures); });
    }
    std::optional<QString> saveFile(const QString &title, const QList<FileFilter> &filters,
                                    const QString &startFolder) override
    {
        return ask([&] { return m_target.saveFile(title, filters, startFolder); });
    }
    std::optional<QString> pickFolder(const QString &title, const QString &statusLine,
                                      const QString &startFolder) override
    {
        return ask([&] { return m_target.pickFolder(title, statusLine, startFolder); });
    }
    bool trustServer(const QString &text) override
    {
        return ask([&] { return m_target.trustServer(text); });
    }
    std::optional<QString> editText(const QString &title, const QString &text) override
    {
        return ask([&] { return m_target.editText(title, text); });
    }
    void showList(const QString &caption, const QString &summary, const QStringList &lines) override
    {
        m_job.callHome([&] { m_target.showList(caption, summary, lines); });
    }

private:
    template <typename F> auto ask(const F &f) -> decltype(f())
    {
        decltype(f()) answer{};
        m_job.callHome([&] { answer = f(); });
        return answer;
    }

    Dialogs &m_target;
    UploadJob &m_job;
};

// The calling thread's bar, moved by queued calls; the worker reads back
// the position it set last.
class HomeProgress final : public Progress {
public:
    HomeProgress(Progress &target, const std::function<void(std::function<void()>)> &post)
        : m_target(target), m_post(post), m_position(target.position())
    {}
    void setPosition(int position) override
    {
        m_position = position < 0 ? 0 : (position > kFull ? kFull : position);
        m_post([t = &m_target, position] { t->setPosition(position); });
    }
    int position() const override { return m_position; }
    void setStep(int step) override
    {
        m_post([t = &m_target, step] { t->setStep(step); });
    }
    void stepIt() override
    {
        m_post([t = &m_target] { t->stepIt(); });
    }
    void setDetail(const QString &text) override
    {
        m_post([t = &m_target, text] { t->setDetail(text); });
    }

private:
    static constexpr int kFull = 100;
    Progress &m_target;
    std::function<void(std::function<void()>)> m_post;
    std::atomic<int> m_position;
};

} // namespace

UploadJob::UploadJob() = default;
UploadJob::~UploadJob() = default;

void UploadJob::callHome(const std::function<void()> &call)
{
    if (m_home && QThread::currentThread() != m_home->thread())
        m_home->call(call);
    else
        call();
}

void UploadJob::cancel()
{
    if (m_token)
        m_token->cancel();
    else
        m_cancelAsked = true;
}

void UploadJob::run(Dialogs &dialogs, Progress &progress, const Work &work)
{
    if (m_token)
        throw Error(u"Es läuft schon ein Upload."_qs);
    Home home;
    m_home = &home;
    m_token = std::make_unique<CancelToken>();
    m_cancelled = false;
    if (m_cancelAsked)
        m_token->cancel();
    m_cancelAsked = false;
    if (runningChanged)
        runningChanged(true);

    HomeDialogs homeDialogs(dialogs, *this);
    HomeProgress homeProgress(progress, [&home](std::function<void()> f) { home.post(std::move(f)); });
    QEventLoop loop;
    bool ended = false;
    std::exception_ptr failure;
    const CancelToken &token = *m_token;
    std::thread worker([&] {
        try {
            work(homeDialogs, homeProgress, token);
        } catch (...) {
            failure = std::current_exception();
        }
        // After every progress call the worker posted, so none is lost.
        home.post([&] {
            ended = true;
            loop.quit();
        });
    });
    // Input to the window still arrives; the window itself refuses a second
    // command while a run is on. A program that quits meanwhile ends every
    // event loop: the job is stopped, and its last calls still answered.
    loop.exec();
    if (!ended) {
        // A quitting program's loops return at once: its events are served
        // one by one instead until the worker is out.
        m_token->cancel();
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    worker.join();

    m_cancelled = m_token->isCancelled();
    m_token.reset();
    m_home = nullptr;
    if (runningChanged)
        runningChanged(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace venalto
