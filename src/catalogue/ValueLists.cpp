/*
 * Fills the value lists from a full walk of the table and from single posts, both through one
 * helper that keeps out empty and repeated texts.
 */
#include "catalogue/ValueLists.h"

namespace venalto {

void addToValueList(QStringList &list, const QString &v)
{
    if (v.isEmpty() || list.contains(v, Qt::CaseSensitive))
        return;
    list.append(v.trimmed());
}

void ValueLists::afterOpen(ArticleTable &table)
{
    // Just this list is emptied; the other three keep what earlier walks and posts added.
    gruppe.clear();
    table.first();
    while (!table.atEnd()) {
        addToValueList(gruppe, table.fieldText(field::GRUPPE));
        addToValueList(z1, table.fieldText(field::Z1));
        addToValueList(z2, table.fieldText(field::Z2));
        addToValueList(z3, table.fieldText(field::Z3));
        table.next();
    }
    table.first();
}

void ValueLists::afterPost(const QString &group, const QString &p1, const QString &p2, const QString &p3)
{
    addToValueList(gruppe, group);
    addToValueList(z1, p1);
    addToValueList(z2, p2);
    addToValueList(z3, p3);
}

} // namespace venalto
