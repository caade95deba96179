#pragma once
// The Progress seam on one of the window's progress bars. Every change is
// painted at once: the commands block the event loop while they run.
#include "platform/Progress.h"

class QProgressBar;

namespace venalto {

class BarProgress : public Progress {
public:
    explicit BarProgress(QProgressBar *bar) : m_bar(bar) {}
    void setPosition(int position) override;
    int position() const override;
    void setStep(int step) override { m_step = step; }
    void stepIt() override;

private:
    QProgressBar *m_bar;
    int m_step = 10;
};

} // namespace venalto
