/*
 * Keeps a row of radio buttons in an exclusive QButtonGroup whose ids are the item positions, so
 * the checked id is the item index. The constructor creates and places the buttons, then selects
 * item 0.
 */
#include "app/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace venalto {

RadioGroup::RadioGroup(const QString &objectName, const QString &title, const QStringList &items, int columns,
                       QWidget *parent)
    : QGroupBox(title, parent), m_group(new QButtonGroup(this))
{
    setObjectName(objectName);
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(24);
    // Rounded up: 5 items in 2 columns give 3 rows, so item 3 starts the second column. columns
    // must be at least 1.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        button->setObjectName(objectName + QString::number(i));
        m_group->addButton(button, i);
        // Filled column by column, as a native radio group does.
        grid->addWidget(button, i % rows, i / rows);
    }
    // The empty column behind the last one takes the spare width and keeps the buttons together at
    // the left.
    grid->setColumnStretch(columns, 1);
    setItemIndex(0);
}

int RadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    if (index >= 0 && index < count()) {
        m_group->button(index)->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last button.
    m_group->setExclusive(false);
    // With exclusivity off each button can be unchecked, after which checkedId() returns -1.
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
}

QRadioButton *RadioGroup::item(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

int RadioGroup::count() const
{
    return int(m_group->buttons().size());
}

} // namespace venalto
