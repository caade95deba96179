#pragma once
// The article table on the project's dBase files artikel.dbf, artikel.dbt
// and artikel.MDX, with the dataset semantics the rest of the program
// expects: one current record, browse/edit/insert states, Eof/Bof as a
// Delphi dataset has them, moves that post a changed record first.
#include "catalogue/ArticleTable.h"
#include "platform/dbase/Table.h"

#include <map>
#include <memory>

namespace venalto {

class DbfArticleTable : public ArticleTable {
public:
    DbfArticleTable();
    ~DbfArticleTable() override;

    void setFolder(const QString &folder) override;
    QString folder() const override { return m_folder; }
    void open() override;
    bool isOpen() const override { return m_table.isOpen(); }
    void checkOpens(const QString &folder) const override;
    void close() override;

    void first() override;
    void prior() override;
    void next() override;
    void last() override;
    bool atEnd() const override;
    bool atBegin() const override;
    bool isEmpty() const override;

    int recordCount() override;
    int recordNumber() const override;
    void goToRecordNumber(int number) override;

    State state() const override { return m_state; }
    void edit() override;
    void insert() override;
    void append() override;
    void post() override;
    void beginAppends() override;
    void endAppends() override;
    void cancel() override;
    void remove() override;

    void setIndex(const QString &tag) override;
    QString index() const override { return m_indexName; }

    bool locate(const QString &fieldName, const QString &text) override;

    QString fieldText(const QString &fieldName) const override;
    void setFieldText(const QString &fieldName, const QString &text) override;
    QList<TextChange> postedChanges() const override { return m_posted; }
    int fieldWidth(const QString &fieldName) const override;

    // The engine below, for tests and tools.
    dbase::Table &engine() { return m_table; }
    // How long post waits for a record another program holds (ms).
    void setRecordLockWait(int ms) { m_lockWaitMs = ms; }

private:
    void requireOpen() const
    {
        if (!isOpen())
            failClosed();
    }
    [[noreturn]] void failClosed() const;
    int field(const QString &name) const;
    void endEditing(); // the automatic post or cancel before a move
    void releaseLock();
    void becomeEmpty();
    int orderOf(const QString &tag) const;

    dbase::Table m_table;
    QString m_folder;
    QString m_indexName;
    dbase::Table::Cursor m_cursor;
    State m_state = State::Browsing;
    bool m_eof = true;
    bool m_bof = true;
    QByteArray m_buffer;               // the record being edited or inserted
    std::map<int, QByteArray> m_memos; // memo fields changed in it (OEM text)
    bool m_modified = false;
    std::map<int, QList<TextChange>> m_changes; // field -> what storing its last text changed
    QList<TextChange> m_posted;
    std::uint32_t m_lockedRecord = 0;
    int m_lockWaitMs = 2000;

    // The fields last asked for by name, so that a walk does not look a
    // name up again for every record.
    struct NameHit {
        QString name;
        int field = -1;
    };
    mutable NameHit m_nameHits[24]; // more than the table has fields
    mutable int m_nextHit = 0;
};

std::unique_ptr<ArticleTable> makeDbfArticleTable();

} // namespace venalto
