#include "app/BarProgress.h"

#include <QCoreApplication>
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
    QString format = text;
    m_bar->setFormat(format.replace(u'%', u"%%"_qs));
    m_bar->setTextVisible(!text.isEmpty());
    // Wide enough for the text, and only ever wider during a run, so that
    // the bar does not jump as the numbers change.
    if (text.isEmpty()) {
        if (m_width > 0)
            m_bar->setFixedWidth(m_width);
        return;
    }
    if (m_width == 0)
        m_width = m_bar->width();
    const int wanted = m_bar->fontMetrics().horizontalAdvance(text) + 24;
    if (wanted > m_bar->width())
        m_bar->setFixedWidth(wanted);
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
