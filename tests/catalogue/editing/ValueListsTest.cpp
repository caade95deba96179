/*
 * Checks how the lists of known groups and property names grow. The rule for adding one value is
 * tried on a plain list first. Then one ValueLists object is taken through two openings, which
 * rebuild the groups from the table at hand but keep the property names gathered earlier, and
 * another through two posts, which add just the values handed over.
 */
#include "MemoryArticleTable.h"
#include "catalogue/ValueLists.h"

#include <gtest/gtest.h>

using namespace venalto;
using venalto::test::MemoryArticleTable;

TEST(ValueList, AddRule)
{
    QStringList l;
    addToValueList(l, u""_qs);          // never an empty entry
    addToValueList(l, u"Möbel"_qs);
    addToValueList(l, u"Möbel"_qs);     // exact duplicate
    addToValueList(l, u"möbel"_qs);     // differs by case: its own entry
    addToValueList(l, u" Lampen"_qs);   // stored trimmed ...
    addToValueList(l, u" Lampen"_qs);   // ... so compared as read it is added again
    EXPECT_EQ(l, (QStringList{u"Möbel"_qs, u"möbel"_qs, u"Lampen"_qs, u"Lampen"_qs}));
}

TEST(ValueLists, AfterOpenRebuildsGroupsAndGrowsPropertyNames)
{
    MemoryArticleTable first;
    first.addRecord({{field::GRUPPE, u""_qs}, {field::Z1, u"Farbe"_qs}});
    first.addRecord({{field::GRUPPE, u"Möbel"_qs}, {field::Z2, u"Größe"_qs}});
    first.addRecord({{field::GRUPPE, u"Möbel"_qs}});
    first.addRecord({{field::GRUPPE, u"möbel"_qs}, {field::Z3, u"Material"_qs}});
    first.open();

    ValueLists lists;
    lists.afterOpen(first);
    // The record with an empty group adds nothing, and the second "Möbel" is a duplicate.
    EXPECT_EQ(lists.gruppe, (QStringList{u"Möbel"_qs, u"möbel"_qs}));
    EXPECT_EQ(lists.z1, QStringList{u"Farbe"_qs});
    EXPECT_EQ(first.recordNumber(), 1); // back on the first article

    MemoryArticleTable second;
    second.addRecord({{field::GRUPPE, u"Sanitär"_qs}, {field::Z1, u"Gewicht"_qs}});
    second.open();
    lists.afterOpen(second);
    EXPECT_EQ(lists.gruppe, QStringList{u"Sanitär"_qs});
    EXPECT_EQ(lists.z1, (QStringList{u"Farbe"_qs, u"Gewicht"_qs}));
    EXPECT_EQ(lists.z2, QStringList{u"Größe"_qs});
    EXPECT_EQ(lists.z3, QStringList{u"Material"_qs});
}

TEST(ValueLists, AfterPostAddsTheValuesJustPosted)
{
    ValueLists lists;
    lists.gruppe = {u"Möbel"_qs};
    // The arguments are the group and then Z1, Z2 and Z3, so "Farbe" lands in z2.
    lists.afterPost(u"Lampen"_qs, u""_qs, u"Farbe"_qs, u""_qs);
    // Both values are known by now, so this call changes nothing.
    lists.afterPost(u"Möbel"_qs, u""_qs, u"Farbe"_qs, u""_qs);
    EXPECT_EQ(lists.gruppe, (QStringList{u"Möbel"_qs, u"Lampen"_qs}));
    EXPECT_TRUE(lists.z1.isEmpty());
    EXPECT_EQ(lists.z2, QStringList{u"Farbe"_qs});
}
