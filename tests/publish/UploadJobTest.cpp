// The upload job's worker and the thread that started it: questions asked
// and answered there, bars moved there in order, its events served while
// the worker runs, a failure thrown where the job was started, a cancel.
#include "PrintQString.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "publish/UploadJob.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace venalto;

namespace {

// A bar that notes what reached it and on which thread.
class NotedProgress : public ValueProgress {
public:
    QStringList noted;
    bool offThread = false;
    void setPosition(int p) override
    {
        check();
        noted << QString::number(p);
        ValueProgress::setPosition(p);
    }
    void setDetail(const QString &text) override
    {
        check();
        noted << text;
    }

private:
    void check() { offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread(); }
};

class ThreadCheckingDialogs : public test::ScriptedDialogs {
public:
    bool offThread = false;
    bool trustServer(const QString &text) override
    {
        offThread = offThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        shown << u"trust: "_qs + text;
        return true;
    }
};

TEST(UploadJob, WorkerReachesTheCallingThreadOnlyAndItsEventsGoOn)
{
    UploadJob job;
    ThreadCheckingDialogs dialogs;
    dialogs.confirmAnswers = {false};
    NotedProgress bar;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    std::vector<bool> running;
    job.runningChanged = [&](bool on) { running.push_back(on); };
    bool workerOffThread = false, trusted = false, confirmed = true;
    job.run(dialogs, bar, [&](Dialogs &d, Progress &p, const CancelToken &token) {
        workerOffThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        EXPECT_FALSE(token.isCancelled());
        for (int i = 1; i <= 50; ++i) {
            p.setPosition(i * 2);
            p.setDetail(u"Datei %1"_qs.arg(i));
        }
        EXPECT_EQ(p.position(), 100); // what it set, without waiting for the bar
        trusted = d.trustServer(u"Server?"_qs);
        confirmed = d.confirm(u"Weiter?"_qs);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    ticker.stop();
    EXPECT_TRUE(workerOffThread);
    EXPECT_FALSE(dialogs.offThread);
    EXPECT_FALSE(bar.offThread);
    EXPECT_TRUE(trusted);
    EXPECT_FALSE(confirmed);
    EXPECT_EQ(dialogs.shown, (QStringList{u"trust: Server?"_qs, u"confirm: Weiter?"_qs}));
    // Every call arrived, in the order made.
    ASSERT_EQ(bar.noted.size(), 100);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(bar.noted[2 * (i - 1)], QString::number(i * 2));
        EXPECT_EQ(bar.noted[2 * (i - 1) + 1], u"Datei %1"_qs.arg(i));
    }
    EXPECT_EQ(bar.position(), 100);
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
    EXPECT_FALSE(job.isRunning());
    EXPECT_FALSE(job.wasCancelled());
}

TEST(UploadJob, FailureIsThrownWhereTheJobStartedAndCancelReachesTheToken)
{
    UploadJob job;
    test::ScriptedDialogs dialogs;
    ValueProgress bar;
    EXPECT_EQ(test::errorOf([&] {
                  job.run(dialogs, bar, [](Dialogs &, Progress &, const CancelToken &) {
                      throw Error(u"Der Server ist weg."_qs);
                  });
              }),
              u"Der Server ist weg."_qs);
    EXPECT_FALSE(job.isRunning());

    // Asked before the job starts (Ctrl+C during the generation): it stops at its start.
    job.cancel();
    bool sawCancel = false;
    job.run(dialogs, bar, [&](Dialogs &, Progress &, const CancelToken &token) { sawCancel = token.isCancelled(); });
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(job.wasCancelled());

    // While it runs: the token's waits end, the next job starts afresh.
    QTimer::singleShot(50, [&] { job.cancel(); });
    job.run(dialogs, bar, [](Dialogs &, Progress &, const CancelToken &token) {
        EXPECT_THROW(
            {
                while (true) {
                    token.check();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            },
            Cancelled);
    });
    EXPECT_TRUE(job.wasCancelled());
    job.run(dialogs, bar, [](Dialogs &, Progress &, const CancelToken &token) { EXPECT_FALSE(token.isCancelled()); });
    EXPECT_FALSE(job.wasCancelled());
}

} // namespace
