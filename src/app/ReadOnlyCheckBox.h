#pragma once
// A check box that shows a state the program sets; the user cannot change it.
#include <QCheckBox>

namespace venalto {

class ReadOnlyCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit ReadOnlyCheckBox(const QString &text, QWidget *parent = nullptr) : QCheckBox(text, parent)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    bool hitButton(const QPoint &) const override { return false; }
    void nextCheckState() override {}
};

} // namespace venalto
