// The writes of a table: append, update and delete with the locks, memo
// blocks and index keys that go with them, record locks, and the index
// rebuilt from the records.
#include "platform/dbase/Table.h"

#include "platform/Error.h"
#include "platform/dbase/IndexSignals.h"

#include <cstring>

namespace venalto::dbase {

namespace {
// A run that adds at least this share of the records the table held before
// (1 in 8) puts its keys in with one rebuild of the index instead of one
// insert each: reading the table once costs less than that many inserts.
constexpr std::uint32_t kRebuildShare = 8;
} // namespace

void Table::beginAppends()
{
    if (m_appends)
        return;
    requireWritable();
    m_wrote = true;
    auto run = std::make_unique<Appends>();
    run->header = lockHeader();
    // A count that lost records is refused before anything is written.
    run->end = m_dbf.heldEnd();
    run->before = run->end.count;
    run->index = lockIndex();
    if (m_memo)
        run->memo = lockMemo();
    if (hasIndex()) {
        m_mdx->refresh();
        m_mdx->markChange(true);
        run->keys.resize(size_t(m_mdx->tagCount()));
    }
    m_appends = std::move(run);
}

void Table::endAppends()
{
    if (!m_appends)
        return;
    // The locks go with the run, also when putting the keys in fails; the
    // mark then stays and the next opener rebuilds the index.
    const std::unique_ptr<Appends> run = std::move(m_appends);
    if (run->end.count != run->before)
        m_dbf.touchDate(); // the day the run ended
    if (!hasIndex())
        return;
    const std::uint32_t added = run->end.count - run->before;
    try {
        if (added > 0 && added * kRebuildShare >= run->before) {
            rebuildLocked();
        } else {
            for (int t = 0; t < m_mdx->tagCount(); ++t)
                for (const IndexItem &item : run->keys[size_t(t)])
                    m_mdx->insert(t, item.key, item.recno);
            m_mdx->finishChange();
        }
    } catch (const IndexMismatch &) {
        rebuildLocked();
    }
    m_mdx->markChange(false);
}

// The slots of the next records, claimed together as long as no other
// program holds one of them: one lock for many appends instead of one each.
bool Table::claimSlots(std::uint32_t recno)
{
    Appends &run = *m_appends;
    if (!run.claimed.held.empty() && recno >= run.slotsFrom && recno - run.slotsFrom < kSlotsClaimed)
        return true;
    run.claimed = {};
    BinaryFile &f = m_dbf.file();
    const std::uint32_t last = recno + kSlotsClaimed - 1;
    if (!f.tryLock(lockpos::record(last), kSlotsClaimed, true))
        return false;
    LockGuard ours(f, lockpos::record(last), kSlotsClaimed);
    if (!f.tryLock(lockpos::fpcRecord(last), kSlotsClaimed, true))
        return false;
    run.claimed.held.push_back(std::move(ours));
    run.claimed.held.emplace_back(f, lockpos::fpcRecord(last), kSlotsClaimed);
    run.slotsFrom = recno;
    return true;
}

std::uint32_t Table::appendInRun(QByteArray record, const std::map<int, QByteArray> &memos)
{
    Appends &run = *m_appends;
    record[0] = DbfFile::LiveFlag;
    writeMemos(record, memos);
    bool single = false;
    const std::uint32_t recno = m_dbf.appendRecord(
        record,
        [this, &single](std::uint32_t r) {
            single = !claimSlots(r);
            return !single || lockRecord(r, 0);
        },
        run.end);
    if (single)
        unlockRecord(recno);
    for (size_t t = 0; t < run.keys.size(); ++t)
        run.keys[t].push_back({keyOf(record, int(t)), recno});
    return recno;
}

void Table::requireWritable() const
{
    if (!m_writable)
        throw Error(QStringLiteral("Die Tabelle \"%1\" ist nur zum Lesen geöffnet.").arg(m_dbf.file().path()));
    if (hasIndex())
        for (int t = 0; t < m_mdx->tagCount(); ++t)
            if (m_mdx->tag(t).field < 0)
                throw Error(QStringLiteral("Der Index \"%1\" in \"%2\" kann nicht fortgeschrieben werden.")
                                .arg(QString::fromLatin1(m_mdx->tag(t).name), m_mdx->path()));
}

Table::Locks Table::lockIndex()
{
    Locks locks;
    if (!hasIndex())
        return locks;
    BinaryFile &f = m_mdx->file();
    if (!f.lock(lockpos::Index, 1, true, LockWaitMs))
        throw Error(QStringLiteral("Die Datei \"%1\" ist von einem anderen Programm gesperrt.").arg(m_mdx->path()));
    locks.held.emplace_back(f, lockpos::Index, 1);
    if (!f.lock(0, lockpos::FpcIndexBlocks, true, LockWaitMs))
        throw Error(QStringLiteral("Die Datei \"%1\" ist von einem anderen Programm gesperrt.").arg(m_mdx->path()));
    locks.held.emplace_back(f, 0, lockpos::FpcIndexBlocks);
    return locks;
}

Table::Locks Table::lockHeader()
{
    Locks locks;
    BinaryFile &f = m_dbf.file();
    for (std::int64_t at : {lockpos::Header, lockpos::FpcHeader}) {
        if (!f.lock(at, 1, true, LockWaitMs))
            throw Error(QStringLiteral("Die Tabelle \"%1\" ist von einem anderen Programm gesperrt.").arg(tablePath()));
        locks.held.emplace_back(f, at, 1);
    }
    return locks;
}

LockGuard Table::lockMemo()
{
    BinaryFile &f = m_memo->file();
    if (!f.lock(lockpos::Memo, 2, true, LockWaitMs))
        throw Error(QStringLiteral("Die Datei \"%1\" ist von einem anderen Programm gesperrt.").arg(f.path()));
    return {f, lockpos::Memo, 2};
}

void Table::writeMemos(QByteArray &record, const std::map<int, QByteArray> &memos)
{
    if (memos.empty())
        return;
    if (!m_memo)
        throw Error(QStringLiteral("Die Tabelle \"%1\" hat keine Memodatei.").arg(m_dbf.file().path()));
    LockGuard guard;
    if (!m_appends) // a run holds the lock already
        guard = lockMemo();
    for (const auto &[field, text] : memos) {
        const FieldDef &f = m_dbf.fields()[size_t(field)];
        const std::uint32_t block = text.isEmpty() ? 0 : m_memo->append(text);
        record.replace(f.offset, f.length, MemoFile::fieldFor(block, f.length));
    }
}

std::uint32_t Table::appendRecord(QByteArray record, const std::map<int, QByteArray> &memos)
{
    if (m_appends)
        return appendInRun(std::move(record), memos);
    requireWritable();
    m_wrote = true;
    record[0] = DbfFile::LiveFlag;
    Locks header = lockHeader();
    // A count that lost records is refused before the memo or the index
    // are touched.
    m_dbf.refreshRecordCount();
    Locks index = lockIndex();
    if (hasIndex()) {
        m_mdx->refresh();
        m_mdx->markChange(true);
    }
    writeMemos(record, memos);
    const std::uint32_t recno = m_dbf.appendRecord(record, [this](std::uint32_t r) { return lockRecord(r, 0); });
    const RecordLock held(*this, recno);
    if (hasIndex()) {
        try {
            for (int t = 0; t < m_mdx->tagCount(); ++t)
                m_mdx->insert(t, keyOf(record, t), recno);
            m_mdx->finishChange();
        } catch (const IndexMismatch &) {
            rebuildLocked();
        }
        m_mdx->markChange(false);
    }
    return recno;
}

void Table::updateRecord(std::uint32_t recno, QByteArray record, const std::map<int, QByteArray> &memos)
{
    endAppends();
    requireWritable();
    m_wrote = true;
    Locks index = lockIndex();
    const QByteArray old = m_dbf.readRecordFresh(recno);
    record[0] = old[0];
    // Memo fields not being changed keep what the file holds now.
    for (size_t f = 0; f < m_dbf.fields().size(); ++f) {
        const FieldDef &fd = m_dbf.fields()[f];
        if (fd.type == 'M' && !memos.count(int(f)))
            record.replace(fd.offset, fd.length, old.mid(fd.offset, fd.length));
    }
    if (hasIndex()) {
        m_mdx->refresh();
        m_mdx->markChange(true);
    }
    writeMemos(record, memos);
    m_dbf.writeRecord(recno, record);
    m_dbf.touchDate();
    if (hasIndex()) {
        try {
            for (int t = 0; t < m_mdx->tagCount(); ++t) {
                const QByteArray before = keyOf(old, t);
                const QByteArray after = keyOf(record, t);
                if (before == after)
                    continue;
                m_mdx->remove(t, before, recno);
                m_mdx->insert(t, after, recno);
            }
            m_mdx->finishChange();
        } catch (const IndexMismatch &) {
            rebuildLocked();
        }
        m_mdx->markChange(false);
    }
}

void Table::deleteRecord(std::uint32_t recno)
{
    endAppends();
    requireWritable();
    m_wrote = true;
    const char flag = DbfFile::DeletedFlag;
    m_dbf.file().writeAt(m_dbf.recordOffset(recno), &flag, 1);
    m_dbf.dropBuffer();
    m_dbf.touchDate();
}

bool Table::tryLockRecord(std::uint32_t recno)
{
    return lockRecord(recno, 0);
}

bool Table::lockRecord(std::uint32_t recno, int timeoutMs)
{
    BinaryFile &f = m_dbf.file();
    if (!f.lock(lockpos::record(recno), 1, true, timeoutMs))
        return false;
    if (!f.lock(lockpos::fpcRecord(recno), 1, true, timeoutMs)) {
        f.unlock(lockpos::record(recno), 1);
        return false;
    }
    return true;
}

void Table::unlockRecord(std::uint32_t recno)
{
    m_dbf.file().unlock(lockpos::fpcRecord(recno), 1);
    m_dbf.file().unlock(lockpos::record(recno), 1);
}

bool Table::keysMatchTable()
{
    // Each tag's keys against the fields they come from: another program
    // may have changed a record without its index.
    const std::uint32_t n = m_dbf.recordCount();
    try {
        for (int t = 0; t < m_mdx->tagCount(); ++t) {
            if (m_mdx->tag(t).field < 0)
                continue;
            const TagInfo &tag = m_mdx->tag(t);
            const FieldDef &f = m_dbf.fields()[size_t(tag.field)];
            const qsizetype kl = tag.keyLength;
            const int take = std::min<int>(f.length, int(kl));
            // All keys in one block, record r's at (r - 1) * kl.
            QByteArray keys(qsizetype(n) * kl, ' ');
            for (std::uint32_t r = 1; r <= n; ++r)
                std::memcpy(keys.data() + qsizetype(r - 1) * kl, m_dbf.readRecord(r).constData() + f.offset,
                            size_t(take));
            MdxFile::Path p = m_mdx->firstPath(t);
            IndexItem it;
            while (p.valid() && m_mdx->itemAt(t, p, it)) {
                if (it.recno < 1 || it.recno > n
                    || std::memcmp(keys.constData() + qsizetype(it.recno - 1) * kl, it.key.constData(), size_t(kl))
                           != 0)
                    return false;
                if (!m_mdx->stepForward(t, p))
                    break;
            }
        }
    } catch (const IndexMismatch &) {
        return false;
    }
    return true;
}

bool Table::verifyIndex()
{
    if (!hasIndex())
        return true;
    return m_mdx->verify(m_dbf.refreshRecordCount());
}

void Table::rebuildIndex()
{
    endAppends();
    requireWritable();
    Locks index = lockIndex();
    rebuildLocked();
}

void Table::rebuildLocked()
{
    m_wrote = true;
    // The keys come from what the file holds now.
    m_dbf.dropBuffer();
    const std::uint32_t n = m_dbf.refreshRecordCount();
    std::vector<std::vector<IndexItem>> items(size_t(m_mdx->tagCount()));
    for (auto &list : items)
        list.reserve(n);
    for (std::uint32_t r = 1; r <= n; ++r) {
        const QByteArray &rec = m_dbf.readRecord(r);
        for (int t = 0; t < m_mdx->tagCount(); ++t)
            items[size_t(t)].push_back({keyOf(rec, t), r});
    }
    m_mdx->rebuild(std::move(items));
}

} // namespace venalto::dbase
