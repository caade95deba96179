#pragma once
// The drop-down value lists of the article tab: the groups (rebuilt at each
// opening of the table) and the three property names (growing while the
// program runs).
#include "catalogue/ArticleTable.h"

#include <QStringList>

namespace venalto {

// Adds v to list unless it is empty or equal (with case) to an entry. The
// entry is stored trimmed while v is compared as read, so a value with
// leading blanks is added again on each pass, as users of the old lists know.
void addToValueList(QStringList &list, const QString &v);

struct ValueLists {
    QStringList gruppe, z1, z2, z3;

    // artikeldatenAfterOpen: empties the group list, walks the table from the
    // first article and adds GRUPPE, Z1, Z2, Z3 of each; first article again.
    void afterOpen(ArticleTable &table);
    // artikeldatenAfterPost: adds the values just posted.
    void afterPost(const QString &group, const QString &p1, const QString &p2, const QString &p3);
};

} // namespace venalto
