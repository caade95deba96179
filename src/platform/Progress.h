#pragma once
#include <QString>

namespace venalto {

// A progress bar 0..100 that the window repaints at once.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void setPosition(int position) = 0;
    virtual int position() const = 0;
    virtual void setStep(int step) = 0;
    // Advances by the step; past the maximum the bar wraps to its minimum,
    // as a native progress bar does.
    virtual void stepIt() = 0;
    // A line beside the bar, e.g. how many files and bytes are sent; empty
    // for none.
    virtual void setDetail(const QString &text) { (void)text; }
};

// The plain implementation that headless commands and tests use.
class ValueProgress : public Progress {
public:
    void setPosition(int p) override { m_pos = p < 0 ? 0 : (p > 100 ? 100 : p); }
    int position() const override { return m_pos; }
    void setStep(int s) override { m_step = s; }
    void stepIt() override
    {
        m_pos += m_step;
        if (m_pos > 100)
            m_pos = m_pos - 100; // wrap as the native bar does
    }

private:
    int m_pos = 0;
    int m_step = 10;
};

} // namespace venalto
