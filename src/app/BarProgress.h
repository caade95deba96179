#pragma once
// The Progress seam on one of the window's progress bars. Every change is
// painted at once, and the windows get to repaint themselves: the commands
// block the event loop while they run.
#include "platform/Progress.h"

class QProgressBar;

namespace venalto {

// Lets every window answer its pending paint and expose events while a
// command blocks the event loop. Other events are delivered too: what must
// not take input meanwhile is disabled (Thaupt::beginRun).
void keepWindowsPainting();

class BarProgress : public Progress {
public:
    explicit BarProgress(QProgressBar *bar) : m_bar(bar) {}
    void setPosition(int position) override;
    int position() const override;
    void setStep(int step) override { m_step = step; }
    void stepIt() override;
    // In the bar, which shows no text without one and grows to hold it.
    void setDetail(const QString &text) override;

private:
    QProgressBar *m_bar;
    int m_step = 10;
    int m_width = 0; // before the first text
};

} // namespace venalto
