#include "app/BarProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

namespace venalto {

void keepWindowsPainting()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void BarProgress::setPosition(int position)
{
    m_bar->setValue(qBound(m_bar->minimum(), position, m_bar->maximum()));
    m_bar->repaint();
    keepWindowsPainting();
}

int BarProgress::position() const
{
    return m_bar->value();
}

void BarProgress::setDetail(const QString &text)
{
    if (!m_detail)
        return;
    m_detail->setText(text);
    m_detail->setVisible(!text.isEmpty());
}

void BarProgress::stepIt()
{
    int next = m_bar->value() + m_step;
    // Past the maximum a native bar starts over from its minimum.
    if (next > m_bar->maximum())
        next = m_bar->minimum() + (next - m_bar->maximum());
    setPosition(next);
}

} // namespace venalto
