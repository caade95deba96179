/*
 * Keeps one current record, an edit buffer and the Eof/Bof flags on top of the dbase::Table
 * engine, which does the file work. A caller sets the folder, opens the table and then moves,
 * reads or edits; nearly everything else throws while the table is closed. Edits collect in
 * m_buffer and m_memos and reach the file only in post(), which the moves call by themselves
 * through endEditing() when something was changed. Text is CP850 in the file and QString outside,
 * converted on each read and write. m_cursor holds the record number and the order, and record
 * number 0 means that nothing is current.
 */
#include "catalogue/DbfArticleTable.h"

#include "platform/Codec.h"
#include "platform/Error.h"

#include <QDir>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace venalto {
namespace {
const QString kBaseName = QStringLiteral("artikel");

// A character field's text: its OEM bytes without the blanks and NULs
// that pad it, decoded straight from the record.
QString charFieldText(const char *bytes, int length)
{
    int n = length;
    // Fields are mostly blank padding: eight bytes of blanks or zeros at a
    // time first (a byte of either has no bit outside 0x20).
    while (n >= 8) {
        // Copied with memcpy because a field may start at an address not aligned for 64 bits.
        // Example: "Apfel" in a field of 30 bytes takes n from 30 to 22, 14 and 6 in this loop,
        // and the byte loop below removes the last blank to give 5.
        std::uint64_t w;
        std::memcpy(&w, bytes + n - 8, 8);
        if ((w & 0xDFDFDFDFDFDFDFDFULL) != 0)
            break;
        n -= 8;
    }
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    return codec::fromCp850(bytes, n);
}

// Trims the same two padding bytes as charFieldText, so a field reads alike from the edit buffer
// and from the file. The array is taken by value, so the caller's bytes stay as they are.
QByteArray rightTrimmed(QByteArray bytes)
{
    qsizetype n = bytes.size();
    while (n > 0 && (bytes.at(n - 1) == ' ' || bytes.at(n - 1) == '\0'))
        --n;
    bytes.truncate(n);
    return bytes;
}
} // namespace

DbfArticleTable::DbfArticleTable() = default;

DbfArticleTable::~DbfArticleTable()
{
    // An exception leaving a destructor would end the program, so a failure while closing is
    // dropped here. A record not yet posted is lost, as with any close().
    try {
        close();
    } catch (...) {
    }
}

void DbfArticleTable::setFolder(const QString &folder)
{
    if (isOpen())
        throw Error(QStringLiteral("Der Ordner der Tabelle kann nur bei geschlossener Tabelle geändert werden."));
    QString f = folder;
    // The size check keeps a lone "/" as the root folder. "/daten/artikel//" becomes
    // "/daten/artikel".
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\'))))
        f.chop(1);
    m_folder = f;
}

void DbfArticleTable::failClosed() const
{
    throw Error(QStringLiteral("Die Operation ist bei geschlossener Tabelle \"%1\" nicht möglich.")
                    .arg(QDir(m_folder).filePath(kBaseName + QStringLiteral(".dbf"))));
}

// Turns a tag name into the engine's order number; -1 is the natural record order, given for an
// empty or blank tag. The tags come from the opened index file, so this works only while the table
// is open.
int DbfArticleTable::orderOf(const QString &tag) const
{
    if (tag.trimmed().isEmpty())
        return -1;
    const int t = m_table.tagIndex(tag);
    if (t < 0)
        throw Error(QStringLiteral("Der Index \"%1\" ist in \"%2\" nicht vorhanden.")
                        .arg(tag, QDir(m_folder).filePath(kBaseName + QStringLiteral(".MDX"))));
    return t;
}

void DbfArticleTable::open()
{
    if (isOpen())
        return;
    dbase::Table::OpenOptions options;
    options.requireMemo = true;
    options.requireIndex = true;
    try {
        m_table.open(m_folder, kBaseName, options);
    } catch (const Error &) {
        // A folder we may only read still shows its articles.
        options.writable = false;
        try {
            m_table.open(m_folder, kBaseName, options);
        } catch (const Error &) {
            // The error that reaches the caller is that of the second, read-only attempt.
            throw;
        }
    }
    m_state = State::Browsing;
    m_cursor = {};
    for (NameHit &h : m_nameHits)
        h = {};
    // The tag set while the table was closed is checked only now. If it is unknown the engine is
    // closed again, so a failed open() never leaves isOpen() true.
    try {
        m_cursor.order = orderOf(m_indexName);
    } catch (...) {
        m_table.close();
        throw;
    }
    if (m_table.first(m_cursor)) {
        m_eof = false;
        m_bof = true;
    } else {
        becomeEmpty();
    }
    // Called last, when cursor and flags are set, so the hook can already read fields and move.
    if (afterOpen)
        afterOpen();
}

void DbfArticleTable::checkOpens(const QString &folder) const
{
    // The separate table has no afterOpen of its own, which is why no hook runs. If open() throws,
    // the error passes to the caller and the current table keeps its record and state.
    DbfArticleTable other;
    other.setFolder(folder);
    other.m_indexName = m_indexName; // this table opens in its current order
    other.open();
    other.close();
}

void DbfArticleTable::close()
{
    if (!isOpen())
        return;
    // Must come before m_table.close(): releaseLock() unlocks only while the table is open and
    // would otherwise just forget the record.
    releaseLock();
    m_state = State::Browsing;
    m_memos.clear();
    m_changes.clear();
    m_buffer.clear();
    m_table.close();
    m_cursor = {};
    m_eof = m_bof = true;
    // Another folder's table may order its fields otherwise.
    for (NameHit &h : m_nameHits)
        h = {};
}

void DbfArticleTable::becomeEmpty()
{
    // The order survives, so that the first record added to an empty table is placed by post() in
    // the order the caller chose.
    const int order = m_cursor.order;
    m_cursor = {};
    m_cursor.order = order;
    m_eof = m_bof = true;
}

void DbfArticleTable::releaseLock()
{
    if (m_lockedRecord && isOpen())
        m_table.unlockRecord(m_lockedRecord);
    m_lockedRecord = 0;
}

// Decides by m_modified: an edit without any setFieldText is not written, and an untouched insert
// leaves no empty article. When post() throws, the calling move does not take place and the record
// stays in editing.
void DbfArticleTable::endEditing()
{
    if (m_state == State::Browsing)
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void DbfArticleTable::first()
{
    requireOpen();
    endEditing();
    if (m_table.first(m_cursor)) {
        m_bof = true;
        m_eof = false;
    } else {
        becomeEmpty();
    }
}

void DbfArticleTable::last()
{
    requireOpen();
    endEditing();
    if (m_table.last(m_cursor)) {
        m_eof = true;
        m_bof = false;
    } else {
        becomeEmpty();
    }
}

void DbfArticleTable::next()
{
    requireOpen();
    endEditing();
    if (m_cursor.recno == 0) {
        // Nothing was current: the table may have had no records before.
        first();
        if (m_cursor.recno == 0)
            return;
        m_bof = false;
        return;
    }
    if (m_table.next(m_cursor)) {
        // Eof is set only by a step that fails, not on reaching the last record, so a loop of
        // first(), atEnd() and next() still visits that record.
        m_eof = false;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void DbfArticleTable::prior()
{
    requireOpen();
    endEditing();
    if (m_cursor.recno == 0) {
        m_bof = true;
        return;
    }
    if (m_table.prior(m_cursor)) {
        m_bof = false;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

bool DbfArticleTable::atEnd() const
{
    requireOpen();
    // A record being inserted counts as current, whatever the flags say about the record the
    // cursor still stands on.
    if (m_state == State::Inserting)
        return false;
    return m_eof || m_cursor.recno == 0;
}

bool DbfArticleTable::atBegin() const
{
    requireOpen();
    if (m_state == State::Inserting)
        return false;
    return m_bof || m_cursor.recno == 0;
}

bool DbfArticleTable::isEmpty() const
{
    requireOpen();
    return m_cursor.recno == 0 && m_state != State::Inserting;
}

int DbfArticleTable::recordCount()
{
    requireOpen();
    return int(m_table.liveCount());
}

int DbfArticleTable::recordNumber() const
{
    requireOpen();
    if (m_state == State::Inserting)
        return 0;
    return int(m_cursor.recno);
}

void DbfArticleTable::goToRecordNumber(int number)
{
    requireOpen();
    endEditing();
    // Moves a copy, so a number that does not exist leaves the current record as it was. The test
    // for less than 1 comes before the cast, which would turn -1 into 4294967295.
    dbase::Table::Cursor c = m_cursor;
    if (number < 1 || !m_table.moveTo(c, std::uint32_t(number)))
        throw Error(
            QStringLiteral("Der Datensatz %1 ist in \"%2\" nicht vorhanden.").arg(number).arg(m_table.tablePath()));
    m_cursor = c;
    m_eof = m_bof = false;
}

void DbfArticleTable::edit()
{
    requireOpen();
    // A second edit() must not reload the buffer, or the changes made so far would be lost.
    if (m_state != State::Browsing)
        return;
    if (m_cursor.recno == 0) {
        insert();
        return;
    }
    // Edit what the file holds now, not what was read a while ago.
    m_buffer = m_table.recordFresh(m_cursor.recno);
    m_memos.clear();
    m_changes.clear();
    m_posted.clear();
    m_modified = false;
    m_state = State::Editing;
    // Holding the record while it is edited keeps other dBase programs off
    // it; if another holds it, post waits for it and reports.
    if (m_table.tryLockRecord(m_cursor.recno))
        m_lockedRecord = m_cursor.recno;
}

void DbfArticleTable::insert()
{
    requireOpen();
    endEditing();
    // The cursor is left alone, so cancel() returns to the record that was current before.
    m_buffer = m_table.blankRecord();
    m_memos.clear();
    m_changes.clear();
    m_posted.clear();
    m_modified = false;
    m_state = State::Inserting;
}

void DbfArticleTable::append()
{
    // Records are always added at the end of the file, so insert and
    // append differ only in where a grid would show the new row.
    insert();
}

void DbfArticleTable::post()
{
    requireOpen();
    if (m_state == State::Browsing)
        return;
    std::uint32_t recno = 0;
    if (m_state == State::Inserting) {
        recno = m_table.appendRecord(m_buffer, m_memos);
    } else {
        recno = m_cursor.recno;
        if (m_lockedRecord != recno) {
            // Reached when edit() could not get the lock. The throw leaves state, buffer and memos
            // untouched, so the same post() can be tried again later.
            if (!m_table.lockRecord(recno, m_lockWaitMs))
                throw Error(QStringLiteral("Der Artikel wird gerade von einem anderen Programm bearbeitet "
                                           "(Datensatz %1 ist gesperrt). Bitte speichern Sie ihn später noch einmal.")
                                .arg(recno));
            // Noted before the write, so that cancel() or close() still gives the lock back if
            // updateRecord throws.
            m_lockedRecord = recno;
        }
        m_table.updateRecord(recno, m_buffer, m_memos);
        releaseLock();
    }
    m_state = State::Browsing;
    m_memos.clear();
    m_modified = false;
    m_posted.clear();
    // The map is sorted by field number, which puts the changes in the table's field order.
    for (auto &[field, changes] : m_changes)
        m_posted += changes;
    m_changes.clear();
    if (m_table.appending()) {
        // Found again in its order once the run has put its keys in.
        m_cursor.recno = recno;
        m_cursor.path = {};
    } else {
        m_table.moveTo(m_cursor, recno);
    }
    m_eof = m_bof = false;
    // The state is Browsing and the new record current by now, so the hook may read, move or edit.
    if (afterPost)
        afterPost();
}

void DbfArticleTable::beginAppends()
{
    requireOpen();
    endEditing();
    m_table.beginAppends();
}

void DbfArticleTable::endAppends()
{
    // Makes a second call harmless once the run is over: the import's AppendRun calls this from
    // end() and again from its destructor.
    if (!isOpen() || !m_table.appending())
        return;
    m_table.endAppends();
    if (m_cursor.recno != 0)
        m_table.moveTo(m_cursor, m_cursor.recno);
}

void DbfArticleTable::cancel()
{
    requireOpen();
    releaseLock();
    m_state = State::Browsing;
    m_memos.clear();
    m_changes.clear();
    m_modified = false;
}

void DbfArticleTable::remove()
{
    requireOpen();
    if (m_state == State::Inserting) {
        cancel();
        return;
    }
    if (m_state == State::Editing)
        cancel();
    if (m_cursor.recno == 0)
        return;
    const std::uint32_t recno = m_cursor.recno;
    if (!m_table.lockRecord(recno, m_lockWaitMs))
        throw Error(QStringLiteral("Der Artikel wird gerade von einem anderen Programm bearbeitet "
                                   "(Datensatz %1 ist gesperrt) und kann nicht gelöscht werden.")
                        .arg(recno));
    {
        const dbase::Table::RecordLock held(m_table, recno);
        m_table.deleteRecord(recno);
    }
    // Looks for the neighbour from the deleted record's place. Of records 1, 2 and 3 in natural
    // order, removing 2 makes 3 current, and removing 3 makes 2 current. Since the following
    // record is already current, a loop that removes must not call next() as well.
    dbase::Table::Cursor after = m_cursor;
    if (m_table.next(after)) {
        m_cursor = after;
        m_eof = m_bof = false;
        return;
    }
    dbase::Table::Cursor before = m_cursor;
    if (m_table.prior(before)) {
        m_cursor = before;
        m_eof = m_bof = false;
        return;
    }
    becomeEmpty();
}

void DbfArticleTable::setIndex(const QString &tag)
{
    if (!isOpen()) {
        m_indexName = tag;
        return;
    }
    // Checked before endEditing(), so an unknown tag throws without posting a pending edit or
    // changing the order.
    const int order = orderOf(tag);
    endEditing();
    m_indexName = tag;
    // Read after endEditing(), because posting an insert makes the new record current.
    const std::uint32_t recno = m_cursor.recno;
    m_cursor = {};
    m_cursor.order = order;
    if (recno == 0 || !m_table.moveTo(m_cursor, recno)) {
        if (!m_table.first(m_cursor))
            becomeEmpty();
    }
}

bool DbfArticleTable::locate(const QString &fieldName, const QString &text)
{
    requireOpen();
    const int f = field(fieldName);
    endEditing();
    // A tag whose key is exactly this field finds it in its own order.
    for (int t = 0; t < m_table.tagCount(); ++t) {
        if (m_table.tagField(t) != f
            || m_table.tagExpression(t).trimmed().compare(fieldName.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        dbase::Table::Cursor found;
        if (!m_table.seekPrefix(t, codec::toCp850(text), true, found))
            return false;
        // The search ran in the tag's own order; the hit is now looked up in the order in use, so
        // that next() goes on in that one.
        dbase::Table::Cursor c = m_cursor;
        if (!m_table.moveTo(c, found.recno))
            return false;
        m_cursor = c;
        m_eof = m_bof = false;
        return true;
    }
    dbase::Table::Cursor c;
    c.order = m_cursor.order;
    // Without a fitting tag, reads from the first record in the current order, not from the
    // current record. An empty text matches the first record here.
    for (bool ok = m_table.first(c); ok; ok = m_table.next(c)) {
        // The value with its padding, as a key holds it: "Apfel " finds
        // "Apfel" here as through a tag.
        const QString value = codec::fromCp850(m_table.fieldBytes(m_table.record(c.recno), f));
        if (value.startsWith(text, Qt::CaseInsensitive)) {
            m_cursor = c;
            m_eof = m_bof = false;
            return true;
        }
    }
    return false;
}

int DbfArticleTable::field(const QString &name) const
{
    // Callers pass the same few name constants: their text is found by its
    // address first.
    for (const NameHit &h : m_nameHits)
        if (h.field >= 0 && h.name.constData() == name.constData() && h.name.size() == name.size())
            return h.field;
    for (const NameHit &h : m_nameHits)
        if (h.field >= 0 && h.name == name)
            return h.field;
    const int f = m_table.fieldIndex(name);
    if (f < 0)
        throw Error(QStringLiteral("Das Feld \"%1\" ist in \"%2\" nicht vorhanden.").arg(name, m_table.tablePath()));
    // The entry shares the string's data and so keeps it alive; the same address and size
    // therefore mean the same name. After slot 23 the next entry overwrites slot 0. Field numbers
    // hold for one opened table, so open() and close() clear the entries.
    m_nameHits[m_nextHit] = {name, f};
    m_nextHit = (m_nextHit + 1) % int(std::size(m_nameHits));
    return f;
}

QString DbfArticleTable::fieldText(const QString &fieldName) const
{
    requireOpen();
    const int f = field(fieldName);
    auto &table = const_cast<dbase::Table &>(m_table);
    const dbase::FieldDef &def = m_table.fields()[size_t(f)];
    if (m_state != State::Browsing) {
        if (def.type == 'M') {
            // A memo changed in this edit comes from m_memos. An unchanged one is fetched through
            // the buffered record, and a new record has none yet.
            const auto it = m_memos.find(f);
            if (it != m_memos.end())
                return codec::fromCp850(it->second);
            if (m_state == State::Inserting)
                return {};
            return codec::fromCp850(table.fieldBytes(m_buffer, f));
        }
        return codec::fromCp850(rightTrimmed(m_buffer.mid(def.offset, def.length)));
    }
    if (m_cursor.recno == 0)
        return {};
    const QByteArray &rec = table.record(m_cursor.recno);
    if (def.type == 'M')
        return codec::fromCp850(table.fieldBytes(rec, f));
    return charFieldText(rec.constData() + def.offset, def.length);
}

void DbfArticleTable::setFieldText(const QString &fieldName, const QString &text)
{
    requireOpen();
    const int f = field(fieldName);
    if (m_state == State::Browsing)
        throw Error(QStringLiteral("Die Tabelle ist nicht im Bearbeitungs- oder Einfügemodus."));
    const dbase::FieldDef &def = m_table.fields()[size_t(f)];
    // Longer text is cut at the field width, as dBase does.
    StoredText stored = storableText(QString::fromLatin1(def.name), text, def.type == 'M' ? -1 : def.length);
    // leftJustified pads but does not cut, so the bytes must already fit the width: a longer text
    // would lengthen the record and shift the fields behind it. "Apfel" in a field of 8 gets three
    // blanks.
    const QByteArray bytes = codec::toCp850(stored.text);
    if (def.type == 'M')
        m_memos[f] = bytes;
    else
        m_buffer.replace(def.offset, def.length, bytes.leftJustified(def.length, ' '));
    // Only the last text set counts: if it is stored as given, what an earlier one in the same
    // edit had changed is forgotten.
    if (stored.changes.isEmpty())
        m_changes.erase(f);
    else
        m_changes[f] = std::move(stored.changes);
    m_modified = true;
}

int DbfArticleTable::fieldWidth(const QString &fieldName) const
{
    requireOpen();
    const dbase::FieldDef &def = m_table.fields()[size_t(field(fieldName))];
    return def.type == 'M' ? -1 : def.length;
}

std::unique_ptr<ArticleTable> makeDbfArticleTable()
{
    // The table comes back closed and without a folder; setFolder() has to precede open().
    return std::make_unique<DbfArticleTable>();
}

} // namespace venalto
