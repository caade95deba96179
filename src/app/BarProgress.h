#pragma once
// The Progress seam on one of the window's progress bars. Every change is
// painted at once, and the windows get to repaint themselves: the commands
// block the event loop while they run.
#include "platform/Progress.h"

class QLabel;
class QProgressBar;

namespace venalto {

// Lets every window answer its pending paint and expose events while a
// command blocks the event loop. Other events are delivered too: what must
// not take input meanwhile is disabled (Thaupt::beginRun).
void keepWindowsPainting();

class BarProgress : public Progress {
public:
    // detail: where setDetail writes, shown only while it has a text.
    explicit BarProgress(QProgressBar *bar, QLabel *detail = nullptr)
        : m_bar(bar), m_detail(detail)
    {
    }
    void setPosition(int position) override;
    int position() const override;
    void setStep(int step) override { m_step = step; }
    void stepIt() override;
    void setDetail(const QString &text) override;

private:
    QProgressBar *m_bar;
    QLabel *m_detail;
    int m_step = 10;
};

} // namespace venalto
