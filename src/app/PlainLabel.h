#pragma once
// A caption of the main window: its text shown as typed, never as rich text,
// and an object name by which the tests find it.
#include <QLabel>

namespace venalto {

inline QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent = nullptr)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

} // namespace venalto
