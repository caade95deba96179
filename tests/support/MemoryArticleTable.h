/*
 * Keeps records in a vector and serves them through the ArticleTable interface, so that catalogue
 * code can be tested without table files. The cursor is a physical index into that vector, while a
 * cached, sorted list of undeleted indexes decides what the next or previous record is. Edits and
 * inserts work on a separate buffer, which post() writes into the vector and cancel() drops. Moves
 * first end a pending edit, which may post and reorder records, and only then fetch the order.
 * Test helpers change records behind the cursor's back and can make opening fail.
 */
#pragma once
// An article table held in memory that behaves like the project's dBase
// table: natural order = order of insertion, the tags "GRUPPE" and "NAME"
// ordered by a German, case-insensitive key (Ä right after A, equal keys in
// record-number order), deleted records skipped by every move, count and
// search, Bof/Eof as a dataset reports them, record numbers physical and
// 1-based. Moving while editing posts a changed record and drops an
// unchanged one.
#include "catalogue/ArticleTable.h"
#include "platform/Error.h"

#include <QMap>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace venalto::test {

class MemoryArticleTable : public ArticleTable {
public:
    using Fields = std::initializer_list<std::pair<QString, QString>>;

    // Fields that were not set have no entry in the map and read back as empty text. Deletion only
    // sets the flag, so the record numbers of later records stay the same.
    struct Record {
        QMap<QString, QString> values; // upper-case field name -> stored text
        bool deleted = false;
    };

    MemoryArticleTable()
    {
        // Widths close to those of a template table; only NOTES is a memo.
        m_widths = {{field::GRUPPE, 50}, {field::NAME, 80},    {field::NUMMER, 20},
                    {field::PREIS, 15},  {field::BILD, 60},    {field::NOTES, -1},
                    {field::BEGINN, 30}, {field::ENDE, 30},    {field::AKTUELL, 20},
                    {field::VON, 50},    {field::Z1, 40},      {field::Z2, 40},
                    {field::Z3, 40},     {field::Z4, 60},      {field::Z5, 60},
                    {field::Z6, 60}};
    }

    // --- test helpers -----------------------------------------------------

    // Appends a record physically, as if another program had stored it; the
    // cursor does not move (on a table without records it lands on the new
    // one). Returns the record number.
    int addRecord(Fields fields) { return addRecord(std::vector<std::pair<QString, QString>>(fields)); }
    // Values go through stored() and are cut to the field width without being noted as a
    // TextChange. Unknown field names throw before anything is appended, and if a field is given
    // twice the later value wins.
    int addRecord(const std::vector<std::pair<QString, QString>> &fields)
    {
        Record r;
        for (const auto &[k, v] : fields)
            r.values.insert(checkedField(k), stored(checkedField(k), v));
        m_records.push_back(r);
        changed();
        // A closed table keeps m_cur at -1, since open() places the cursor itself.
        if (m_open && m_cur < 0) {
            m_cur = int(m_records.size()) - 1;
            m_bof = m_eof = false;
        }
        return int(m_records.size());
    }
    void markDeleted(int recordNumber)
    {
        m_records.at(size_t(recordNumber - 1)).deleted = true;
        changed();
    }
    const std::vector<Record> &records() const { return m_records; }
    // Reads the stored record directly, so it works on a closed table and on deleted records and
    // does not see an edit that is still in the buffer. The field name is not checked: an unknown
    // one gives empty text, while a record number out of range throws from at().
    QString storedText(int recordNumber, const QString &fieldName) const
    {
        return m_records.at(size_t(recordNumber - 1)).values.value(fieldName.toUpper());
    }
    // open() then fails as for a missing file of that name, in every folder
    // or only in inFolder (as setFolder() gives it back).
    void setMissingFile(const QString &fileName, const QString &inFolder = {})
    {
        m_missing = fileName;
        m_missingIn = inFolder;
    }
    // checkOpens() finds nothing wrong, as when a file goes between the
    // check and the open.
    bool checkPasses = false;
    int postCount() const { return m_posts; }
    // The width of a character field, as another template table may have it.
    void setWidth(const QString &fieldName, int width) { m_widths[checkedField(fieldName)] = width; }

    // The order key of a tag: a German, case-insensitive weight per character.
    static bool keyLess(const QString &a, const QString &b) { return compareKeys(a, b) < 0; }
    // Returns -1, 0 or 1 from the first differing weight. "Äpfel" against "Apfel" gives 1 at the
    // first character, as 1001 is above 1000, while "APFEL" and "apfel" give 0.
    static int compareKeys(const QString &a, const QString &b)
    {
        const int n = int(std::min(a.size(), b.size()));
        for (int i = 0; i < n; ++i) {
            const int wa = weight(a.at(i)), wb = weight(b.at(i));
            if (wa != wb)
                return wa < wb ? -1 : 1;
        }
        // dBase keys are blank-padded: a shorter key compares as if padded.
        for (int i = n; i < a.size(); ++i)
            if (weight(a.at(i)) != weight(u' '))
                return weight(a.at(i)) < weight(u' ') ? -1 : 1;
        for (int i = n; i < b.size(); ++i)
            if (weight(b.at(i)) != weight(u' '))
                return weight(u' ') < weight(b.at(i)) ? -1 : 1;
        return 0;
    }

    // --- ArticleTable -----------------------------------------------------

    void setFolder(const QString &folder) override
    {
        if (m_open)
            throw Error(QStringLiteral("Der Ordner der Tabelle kann nur bei geschlossener Tabelle gesetzt werden"));
        m_folder = folderName(folder);
    }
    QString folder() const override { return m_folder; }

    // The missing-file test comes before any state changes, so a failed open leaves the table
    // closed. The hook runs last and finds the cursor already on the first record.
    void open() override
    {
        if (m_open)
            return;
        failIfMissing(m_folder);
        m_open = true;
        m_state = State::Browsing;
        doFirst();
        if (afterOpen)
            afterOpen();
    }
    bool isOpen() const override { return m_open; }
    void checkOpens(const QString &folder) const override
    {
        if (!checkPasses)
            failIfMissing(folderName(folder));
    }
    // A pending edit is dropped, not posted. Records and the chosen index survive, so reopening
    // shows the same data in the same order.
    void close() override
    {
        m_open = false;
        m_state = State::Browsing;
        m_buffer.clear();
        m_cur = -1;
    }

    void first() override
    {
        checkBrowse();
        doFirst();
    }
    void last() override
    {
        checkBrowse();
        const auto &o = order();
        m_cur = o.empty() ? -1 : o.back();
        // The end flag is set while the cursor stands on the last record, just as doFirst() sets
        // the begin flag on the first. A loop that tests atEnd() right after last() therefore does
        // not run.
        m_eof = true;
        m_bof = o.empty();
    }
    void next() override
    {
        checkBrowse();
        const auto &o = order();
        const int pos = position(o);
        m_bof = false;
        // The cursor stays on the last record and only the flag changes. With three records, the
        // third next() after first() leaves the cursor on record 3 and makes atEnd() true.
        if (pos < 0 || pos + 1 >= int(o.size())) {
            m_eof = true;
            return;
        }
        m_cur = o[size_t(pos + 1)];
        m_eof = false;
    }
    void prior() override
    {
        checkBrowse();
        const auto &o = order();
        const int pos = position(o);
        m_eof = false;
        if (pos <= 0) {
            m_bof = true;
            if (o.empty())
                m_eof = true;
            return;
        }
        m_cur = o[size_t(pos - 1)];
        m_bof = false;
    }
    bool atEnd() const override
    {
        checkOpen();
        return m_eof || m_cur < 0;
    }
    bool atBegin() const override
    {
        checkOpen();
        return m_bof || m_cur < 0;
    }
    bool isEmpty() const override
    {
        checkOpen();
        return order().empty();
    }

    int recordCount() override
    {
        checkOpen();
        int n = 0;
        for (const Record &r : m_records)
            n += r.deleted ? 0 : 1;
        return n;
    }
    int recordNumber() const override
    {
        checkOpen();
        if (m_state == State::Inserting)
            return 0; // not stored yet
        return m_cur < 0 ? 0 : m_cur + 1;
    }
    // The pending edit is ended before the number is checked, so a changed record is posted even
    // when the call then throws.
    void goToRecordNumber(int number) override
    {
        checkBrowse();
        // recordNumber() gives 0 for an empty table, so going back to a remembered 0 must be
        // harmless there.
        if (number == 0 && order().empty())
            return;
        if (number < 1 || number > int(m_records.size()) || m_records[size_t(number - 1)].deleted)
            throw Error(QStringLiteral("Datensatz %1 nicht vorhanden").arg(number));
        m_cur = number - 1;
        m_bof = m_eof = false;
    }

    State state() const override { return m_state; }
    void edit() override
    {
        checkOpen();
        if (m_state != State::Browsing)
            return;
        // Without a current record there is nothing to copy into the buffer, so editing an empty
        // table starts a new record instead.
        if (m_cur < 0) {
            insert();
            return;
        }
        // The buffer is a copy, so the stored record and its place in the order stay untouched
        // until post().
        m_buffer = m_records[size_t(m_cur)].values;
        m_changed = false;
        m_changes.clear();
        m_posted.clear();
        m_state = State::Editing;
    }
    void insert() override
    {
        checkBrowse();
        m_buffer.clear();
        m_changed = false;
        m_changes.clear();
        m_posted.clear();
        m_state = State::Inserting;
    }
    void append() override { insert(); }
    // Stores the buffer whether or not a field was set; the test for changes belongs to
    // endEditing(). A new record goes to the physical end, and its place under the active index
    // comes from the next rebuild of the order.
    void post() override
    {
        checkOpen();
        if (m_state == State::Browsing)
            return;
        if (m_state == State::Editing) {
            m_records[size_t(m_cur)].values = m_buffer;
        } else {
            m_records.push_back(Record{m_buffer, false});
            m_cur = int(m_records.size()) - 1;
        }
        changed();
        m_buffer.clear();
        m_posted.clear();
        // Changes are joined in field name order, since the map is sorted by key. They stay
        // readable through postedChanges() until the next edit, insert or post.
        for (const QList<TextChange> &c : std::as_const(m_changes))
            m_posted += c;
        m_changes.clear();
        m_state = State::Browsing;
        m_bof = m_eof = false;
        ++m_posts;
        // The hook comes last, so it sees the table browsing, on the posted record and with the
        // counter already raised.
        if (afterPost)
            afterPost();
    }
    void cancel() override
    {
        checkOpen();
        m_buffer.clear();
        m_changes.clear();
        m_state = State::Browsing;
    }
    void remove() override
    {
        checkOpen();
        // A record being inserted is not stored yet, so removing it only means dropping the
        // buffer; the cursor is still on the record that was current before.
        if (m_state == State::Inserting) {
            cancel();
            return;
        }
        cancel();
        if (m_cur < 0)
            return;
        // Copied before the record is marked, because afterwards it has no position and its
        // neighbours could not be found. Removing the middle of records 1, 2, 3 in natural order
        // moves to 3; removing 3 then moves back to 1.
        const std::vector<int> before = order();
        const int pos = position(before);
        m_records[size_t(m_cur)].deleted = true;
        changed();
        if (pos + 1 < int(before.size()))
            m_cur = before[size_t(pos + 1)];
        else if (pos > 0)
            m_cur = before[size_t(pos - 1)];
        else
            m_cur = -1;
        m_bof = m_eof = false;
    }

    void setIndex(const QString &tag) override
    {
        checkOpen();
        const QString t = tag.toUpper();
        // An empty tag selects natural order. The tag is checked before editing ends, so an
        // unknown one leaves a pending edit as it is.
        if (!t.isEmpty() && t != field::GRUPPE && t != field::NAME)
            throw Error(QStringLiteral("Index-Tag nicht gefunden: %1").arg(tag));
        endEditing();
        m_index = t;
        // Only the order is rebuilt. The cursor is a physical index and so stays on the same
        // record under the new tag.
        changed();
    }
    QString index() const override { return m_index; }

    // Finds the first record whose field starts with the text. Without a hit the cursor and both
    // flags stay as they were, though a pending edit has been ended by then.
    bool locate(const QString &fieldName, const QString &text) override
    {
        checkBrowse();
        const QString f = checkedField(fieldName);
        std::vector<int> o;
        bool byKey = false;
        // Tagged fields are searched in their own key order, whatever index is active, so the hit
        // is the lowest matching key. Other fields are searched in the active order, with plain
        // case folding instead of key weights.
        if (f == field::GRUPPE || f == field::NAME) {
            o = orderBy(f);
            byKey = true;
        } else {
            o = order();
        }
        for (int i : o) {
            const QString v = m_records[size_t(i)].values.value(f);
            const bool hit = byKey ? keyStartsWith(v, text)
                                   : v.toCaseFolded().startsWith(text.toCaseFolded());
            if (hit) {
                m_cur = i;
                m_bof = m_eof = false;
                return true;
            }
        }
        return false;
    }

    QString fieldText(const QString &fieldName) const override
    {
        checkOpen();
        const QString f = checkedField(fieldName);
        // While editing or inserting, the buffer is the current record, so unposted texts are
        // visible here.
        if (m_state != State::Browsing)
            return m_buffer.value(f);
        if (m_cur < 0)
            return {};
        return m_records[size_t(m_cur)].values.value(f);
    }
    void setFieldText(const QString &fieldName, const QString &text) override
    {
        checkOpen();
        const QString f = checkedField(fieldName);
        if (m_state == State::Browsing)
            throw Error(QStringLiteral("Die Tabelle ist nicht im Bearbeitungsmodus"));
        StoredText st = storableText(f, text, m_widths.value(f));
        m_buffer.insert(f, stored(f, st.text));
        // Changes are kept per field and describe the latest text only. A second text that needs
        // no change removes the entry left by the first, so post() does not report it.
        if (st.changes.isEmpty())
            m_changes.remove(f);
        else
            m_changes.insert(f, st.changes);
        m_changed = true;
    }
    QList<TextChange> postedChanges() const override { return m_posted; }
    int fieldWidth(const QString &fieldName) const override
    {
        return m_widths.value(checkedField(fieldName));
    }

private:
    static QString folderName(QString folder)
    {
        // Trailing separators are cut so that "daten/" and "daten" compare equal; the length test
        // keeps a lone "/" from becoming empty.
        while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
            folder.chop(1);
        return folder;
    }
    // An empty m_missing means no failure is set up, and an empty m_missingIn means it applies to
    // every folder.
    void failIfMissing(const QString &folder) const
    {
        if (!m_missing.isEmpty() && (m_missingIn.isEmpty() || m_missingIn == folder))
            throw Error(QStringLiteral("Datei nicht gefunden: %1/%2").arg(folder, m_missing));
    }

    // Letters are spaced four apart to leave room for variants between neighbours: a is 1000, ä
    // 1001, b 1004; s is 1072, ß 1074, t 1076. Other ASCII characters keep their code and so sort
    // before the letters.
    static int weight(QChar c)
    {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            return 1000 + (u - u'a') * 4;
        if (u >= u'A' && u <= u'Z')
            return 1000 + (u - u'A') * 4;
        switch (u) {
        case u'ä': case u'Ä': return 1000 + 0 * 4 + 1;
        case u'ö': case u'Ö': return 1000 + 14 * 4 + 1;
        case u'ü': case u'Ü': return 1000 + 20 * 4 + 1;
        case u'ß': return 1000 + 18 * 4 + 2;
        default: break;
        }
        if (u < 128)
            return u;
        // Other accented letters sort just after their base letter.
        const QString d = QString(c).normalized(QString::NormalizationForm_D);
        // The decomposed base is an ASCII letter, so the call recurses just once. An é becomes e
        // at 1016 plus 2, giving 1018, still below f at 1020.
        if (!d.isEmpty() && d.at(0).unicode() < 128 && d.at(0).isLetter())
            return weight(d.at(0)) + 2;
        return 2000 + u;
    }
    static bool keyStartsWith(const QString &value, const QString &prefix)
    {
        // A value shorter than the prefix matches only if the rest of the prefix counts as blank
        // padding: "Rad" matches "rad " but not "rade".
        if (prefix.size() > value.size())
            return compareKeys(value, prefix) == 0;
        return compareKeys(value.left(prefix.size()), prefix) == 0;
    }

    QString checkedField(const QString &name) const
    {
        const QString f = name.toUpper();
        if (!m_widths.contains(f))
            throw Error(QStringLiteral("Feld nicht gefunden: %1").arg(name));
        return f;
    }
    // Cuts to the width first and strips trailing blanks afterwards, so blanks laid bare by the
    // cut go too. With width 4, "abc def" becomes "abc".
    QString stored(const QString &f, QString v) const
    {
        const int w = m_widths.value(f);
        if (w < 0)
            return v; // memo: as written
        if (v.size() > w)
            v.truncate(w);
        while (v.endsWith(u' '))
            v.chop(1);
        return v;
    }

    void checkOpen() const
    {
        if (!m_open)
            throw Error(QStringLiteral("Die Tabelle artikel.dbf ist nicht geöffnet"));
    }
    // Every move first ends editing as a dataset does.
    void checkBrowse()
    {
        checkOpen();
        endEditing();
    }
    // post() and cancel() both return to browsing, so callers can rely on that state afterwards.
    void endEditing()
    {
        if (m_state == State::Browsing)
            return;
        if (m_changed)
            post();
        else
            cancel();
    }

    std::vector<int> orderBy(const QString &tag) const
    {
        std::vector<int> o;
        for (int i = 0; i < int(m_records.size()); ++i)
            if (!m_records[size_t(i)].deleted)
                o.push_back(i);
        // Indexes are collected in ascending order, and the stable sort keeps that order among
        // equal keys, which gives the record-number order.
        if (!tag.isEmpty())
            std::stable_sort(o.begin(), o.end(), [&](int x, int y) {
                return keyLess(m_records[size_t(x)].values.value(tag),
                               m_records[size_t(y)].values.value(tag));
            });
        return o;
    }
    // The order is kept until a record, a deletion or the index changes.
    const std::vector<int> &order() const
    {
        if (!m_orderValid) {
            m_order = orderBy(m_index);
            // The reverse table gives a record's position without a search; deleted records keep
            // -1.
            m_posOf.assign(m_records.size(), -1);
            for (size_t i = 0; i < m_order.size(); ++i)
                m_posOf[size_t(m_order[i])] = int(i);
            m_orderValid = true;
        }
        return m_order;
    }
    // Must follow each change to records, deletion flags or the index, or moves would go on using
    // the old order.
    void changed() { m_orderValid = false; }
    int position(const std::vector<int> &) const
    {
        order();
        return (m_cur < 0 || m_cur >= int(m_posOf.size())) ? -1 : m_posOf[size_t(m_cur)];
    }
    // Shared by open() and first(). On an empty table both flags are set and the cursor is -1.
    void doFirst()
    {
        const auto &o = order();
        m_cur = o.empty() ? -1 : o.front();
        m_bof = true;
        m_eof = o.empty();
    }

    QMap<QString, int> m_widths;
    std::vector<Record> m_records;
    QString m_folder;
    QString m_missing;
    QString m_missingIn;
    QString m_index;
    bool m_open = false;
    State m_state = State::Browsing;
    QMap<QString, QString> m_buffer;
    bool m_changed = false;
    // Upper-case field name to the changes made to its text in the current edit.
    QMap<QString, QList<TextChange>> m_changes;
    QList<TextChange> m_posted;
    int m_cur = -1; // physical index, -1 when there is no record
    bool m_bof = true;
    bool m_eof = true;
    int m_posts = 0;
    mutable std::vector<int> m_order;
    mutable std::vector<int> m_posOf; // physical index -> position in m_order
    mutable bool m_orderValid = false;
};

} // namespace venalto::test
