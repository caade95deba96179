#pragma once
// A dBase table with its memo file and production index, opened shared.
// Moves skip deleted records; every change keeps all three files in step
// and leaves them so that a process killed at any point loses at most the
// record it was writing: the index notes an unfinished change, and the
// next opener rebuilds an index that does not match its table.
#include "platform/dbase/DbfFile.h"
#include "platform/dbase/MdxFile.h"
#include "platform/dbase/MemoFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

namespace venalto::dbase {

class Table {
public:
    struct OpenOptions {
        bool writable = true;
        bool requireMemo = false;  // the memo file must be there even without memo fields
        bool requireIndex = false; // the production index must be there
    };
    // Where the table stands in one order: -1 natural, else a tag.
    struct Cursor {
        int order = -1;
        std::uint32_t recno = 0;
        QByteArray key;
        MdxFile::Path path;
    };

    Table();
    ~Table();

    // baseName without extension ("artikel"); file names match in any case.
    void open(const QString &folder, const QString &baseName, const OpenOptions &options);
    void open(const QString &folder, const QString &baseName) { open(folder, baseName, OpenOptions{}); }
    void close();
    bool isOpen() const { return m_dbf.isOpen(); }

    const QString &tablePath() const { return m_dbf.file().path(); }
    const std::vector<FieldDef> &fields() const { return m_dbf.fields(); }
    int fieldIndex(const QString &name) const { return m_dbf.fieldIndex(name.trimmed().toUpper().toLatin1()); }
    std::uint8_t languageDriver() const { return m_dbf.languageDriver(); }
    bool hasIndex() const { return m_mdx && m_mdx->isOpen(); }
    int tagCount() const { return hasIndex() ? m_mdx->tagCount() : 0; }
    int tagIndex(const QString &name) const;
    QString tagName(int t) const;
    QString tagExpression(int t) const;
    int tagField(int t) const { return m_mdx->tag(t).field; }
    const Collation &collation() const;
    // True after open rebuilt the index because it did not match.
    bool indexWasRebuilt() const { return m_rebuilt; }
    // True when open compared the index with the table: not when both were
    // as our own clean close left them.
    bool indexWasChecked() const { return m_checked; }

    // Records in the file (deleted included), re-read from the header.
    std::uint32_t physicalCount();
    std::uint32_t liveCount();
    const QByteArray &record(std::uint32_t recno) { return m_dbf.readRecord(recno); }
    QByteArray recordFresh(std::uint32_t recno) { return m_dbf.readRecordFresh(recno); }
    static bool isDeleted(const QByteArray &record) { return !record.isEmpty() && record[0] == DbfFile::DeletedFlag; }
    // Raw OEM bytes of a field; memo fields give their text.
    QByteArray fieldBytes(const QByteArray &record, int field);
    QByteArray blankRecord() const { return m_dbf.blankRecord(); }
    QByteArray keyOf(const QByteArray &record, int tag) const;

    bool first(Cursor &c);
    bool last(Cursor &c);
    bool next(Cursor &c);
    bool prior(Cursor &c);
    // Puts the cursor on a record in its order; false for a deleted or missing one.
    bool moveTo(Cursor &c, std::uint32_t recno);
    // First live record, in tag order, whose key starts with prefix (OEM
    // bytes); with caseInsensitive, letters of either case match.
    bool seekPrefix(int tag, const QByteArray &prefix, bool caseInsensitive, Cursor &out);

    // Writing. memos: field index -> new OEM text (fields not named keep theirs).
    std::uint32_t appendRecord(QByteArray record, const std::map<int, QByteArray> &memos);
    void updateRecord(std::uint32_t recno, QByteArray record, const std::map<int, QByteArray> &memos);
    void deleteRecord(std::uint32_t recno);
    // A run of appends, as an import makes them: the header, index and memo
    // locks are taken once for the whole run, the index keys gathered and
    // put into the index at its end, in one rebuild when they are many. The
    // count follows every record as always, and the index is marked as
    // being changed for the whole run, so a process killed in the middle
    // leaves what the next opener makes whole. Other writes end the run
    // first; so do close() and the destructor.
    void beginAppends();
    void endAppends();
    bool appending() const { return m_appends != nullptr; }
    bool tryLockRecord(std::uint32_t recno);
    bool lockRecord(std::uint32_t recno, int timeoutMs);
    void unlockRecord(std::uint32_t recno);
    // A record's lock, once lockRecord() took it, given back at the end of
    // the scope.
    class RecordLock {
    public:
        RecordLock(Table &table, std::uint32_t recno) : m_table(table), m_recno(recno) {}
        ~RecordLock() { m_table.unlockRecord(m_recno); }
        RecordLock(const RecordLock &) = delete;
        RecordLock &operator=(const RecordLock &) = delete;

    private:
        Table &m_table;
        std::uint32_t m_recno;
    };
    void rebuildIndex();
    bool verifyIndex();
    // True when every key of the tags is the one its record gives.
    bool keysMatchTable();

    // Milliseconds a writer waits for the header, memo and index locks.
    static constexpr int LockWaitMs = 10000;

private:
    template <typename F> bool guarded(Cursor *c, F f);
    // Throws the error naming the index file and, when known, the page.
    [[noreturn]] void indexDamaged(std::uint32_t page) const;
    bool endImpl(Cursor &c, bool last);
    bool nextImpl(Cursor &c);
    bool priorImpl(Cursor &c);
    bool moveToImpl(Cursor &c, std::uint32_t recno);
    bool seekPrefixImpl(int tag, const QByteArray &prefix, bool caseInsensitive, Cursor &out);
    void requireWritable() const;
    struct Locks {
        std::vector<LockGuard> held;
    };
    Locks lockIndex();
    Locks lockHeader();
    LockGuard lockMemo();
    void writeMemos(QByteArray &record, const std::map<int, QByteArray> &memos);
    std::uint32_t appendInRun(QByteArray record, const std::map<int, QByteArray> &memos);
    struct Appends {
        Locks header;
        Locks index;
        LockGuard memo;
        DbfFile::HeldEnd end;
        std::uint32_t before = 0;                 // records when the run began
        std::vector<std::vector<IndexItem>> keys; // by tag
        Locks claimed;                            // the slots of records slotsFrom ...
        std::uint32_t slotsFrom = 0;
    };
    static constexpr std::uint32_t kSlotsClaimed = 1024;
    bool claimSlots(std::uint32_t recno);
    std::unique_ptr<Appends> m_appends;
    void endAppendsQuietly() noexcept;
    void syncPath(Cursor &c, bool *exact);
    bool settle(Cursor &c, bool forward);
    bool liveRecord(std::uint32_t recno);
    void rebuildLocked();
    // The clean-close stamp in the index header: the table file as it was
    // when we closed both, and the time we then gave the index file.
    void stampCleanClose();
    bool cleanCloseStampHolds();
    // Steps of a walk trust the buffered records and the cached index for a
    // short while after the last look at the files; after that, and for
    // every new walk, they look again.
    void recheckRecords(std::int64_t now);
    bool indexTrusted(int tag, std::int64_t now) const;
    void trustIndex(int tag);
    // A step in tag order on cached nodes only: 1 moved, 0 at the end,
    // -1 when it needs the files.
    int stepCached(Cursor &c, bool forward);
    bool stepInIndex(Cursor &c, bool forward, std::int64_t now);

    static constexpr std::int64_t kTrustMs = 200;

    DbfFile m_dbf;
    std::unique_ptr<MemoFile> m_memo;
    std::unique_ptr<MdxFile> m_mdx;
    bool m_writable = false;
    bool m_rebuilt = false;
    bool m_checked = false;
    bool m_wrote = false; // this opener changed a file since open
    std::int64_t m_recordsTrustedUntil = 0;
    std::int64_t m_indexTrustedUntil = 0;
    int m_indexTrustedTag = -1;
    MdxFile::Path m_stepPath; // kept for its capacity
};

} // namespace venalto::dbase
