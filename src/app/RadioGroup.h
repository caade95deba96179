#pragma once
// A titled group of radio buttons laid out in columns whose state is one
// item index, -1 when none is chosen.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace venalto {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString &objectName, const QString &title, const QStringList &items, int columns,
               QWidget *parent = nullptr);

    int itemIndex() const;
    // An index outside the items chooses none.
    void setItemIndex(int index);
    QRadioButton *item(int index) const;
    int count() const;

private:
    QButtonGroup *m_group;
};

} // namespace venalto
