#pragma once
// Writes a new, empty table: the table file, its memo file and a production
// index with one tag per named field. Same input, same bytes.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <vector>

namespace venalto::dbase {

struct FieldSpec {
    QByteArray name;
    char type = 'C'; // C or M
    int length = 0;  // M: 10
};

struct NewTable {
    std::vector<FieldSpec> fields;
    std::vector<QByteArray> tags; // each indexes the field of its name
    std::uint8_t language = 0;
    static constexpr int DefaultYear = 2000;
    QDate date{DefaultYear, 1, 1}; // of the last change, as the headers give it
};

QByteArray tableFileBytes(const NewTable &t);
QByteArray memoFileBytes(const NewTable &t, const QByteArray &baseName);
QByteArray indexFileBytes(const NewTable &t, const QByteArray &baseName);

// Writes baseName.dbf, .dbt (when there are memo fields) and .MDX (when
// there are tags) into folder. Throws Error naming a file it cannot write.
void createTable(const QString &folder, const QString &baseName, const NewTable &t);

} // namespace venalto::dbase
