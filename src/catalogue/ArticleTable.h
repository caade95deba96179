#pragma once
// The article table as the rest of the program uses it: the operations of
// the dataset `artikeldaten`. One implementation runs on the project's dBase
// files; tests of other modules may use an in-memory one.
#include "catalogue/StoredText.h"
#include "platform/Text.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace venalto {

// Field names of an article record, all handled as text.
namespace field {
inline const QString GRUPPE = QStringLiteral("GRUPPE");
inline const QString NAME = QStringLiteral("NAME");
inline const QString NUMMER = QStringLiteral("NUMMER");
inline const QString PREIS = QStringLiteral("PREIS");
inline const QString BILD = QStringLiteral("BILD");
inline const QString NOTES = QStringLiteral("NOTES");
inline const QString BEGINN = QStringLiteral("BEGINN");
inline const QString ENDE = QStringLiteral("ENDE");
inline const QString AKTUELL = QStringLiteral("AKTUELL");
inline const QString VON = QStringLiteral("VON");
inline const QString Z1 = QStringLiteral("Z1");
inline const QString Z2 = QStringLiteral("Z2");
inline const QString Z3 = QStringLiteral("Z3");
inline const QString Z4 = QStringLiteral("Z4");
inline const QString Z5 = QStringLiteral("Z5");
inline const QString Z6 = QStringLiteral("Z6");
} // namespace field

class ArticleTable {
public:
    enum class State { Browsing, Editing, Inserting };

    virtual ~ArticleTable() = default;

    // Only while closed; a closing "/" is ignored.
    virtual void setFolder(const QString &folder) = 0;
    virtual QString folder() const = 0;
    // Opens artikel.dbf, artikel.dbt and artikel.MDX; first record current;
    // then the after-opening hook. Missing file: Error naming it.
    virtual void open() = 0;
    virtual bool isOpen() const = 0;
    // Opens and closes the table files in folder apart from this table:
    // throws what open() would there, and changes nothing here (no hook runs).
    virtual void checkOpens(const QString &folder) const = 0;
    // An unposted record is discarded.
    virtual void close() = 0;

    virtual void first() = 0;
    virtual void prior() = 0;
    virtual void next() = 0;
    virtual void last() = 0;
    virtual bool atEnd() const = 0;   // "Eof": past the last record, or no records
    virtual bool atBegin() const = 0; // "Bof": prior tried to move before the first
    virtual bool isEmpty() const = 0;

    // Records not deleted, counted one by one.
    virtual int recordCount() = 0;
    // Physical number (1-based) of the current record; 0 when there is none.
    virtual int recordNumber() const = 0;
    virtual void goToRecordNumber(int number) = 0;

    virtual State state() const = 0;
    virtual void edit() = 0; // inserts on a table without records
    virtual void insert() = 0;
    virtual void append() = 0;
    virtual void post() = 0;   // then the after-posting hook
    virtual void cancel() = 0; // leaves editing or inserting without storing
    virtual void remove() = 0; // delete: marks; next (or prior at the end) current
    // A run of appends and posts, as an import makes them: the table may
    // hold its locks and gather its index work for the whole run. Nothing
    // but append, setFieldText, fieldText, postedChanges and post in
    // between; endAppends() makes the last record posted current and is
    // called also after a failure (the table is whole then either way).
    virtual void beginAppends() {}
    virtual void endAppends() {}

    // "" natural order, "GRUPPE", "NAME"; unknown tag: Error naming it.
    virtual void setIndex(const QString &tag) = 0;
    virtual QString index() const = 0;
    // The order the trader last chose in the article editor ("" record
    // order, the default, or "GRUPPE"). A run walks the groups in it, never
    // in the order an earlier run left the table in.
    void chooseOrder(const QString &tag)
    {
        setIndex(tag);
        m_chosenOrder = tag;
    }
    const QString &chosenOrder() const { return m_chosenOrder; }

    // Partial, case-insensitive search; true and current when found.
    virtual bool locate(const QString &fieldName, const QString &text) = 0;

    virtual QString fieldText(const QString &fieldName) const = 0;
    // Needs the editing or inserting state. The text is stored as
    // storableText gives it.
    virtual void setFieldText(const QString &fieldName, const QString &text) = 0;
    // What the last post stored otherwise than it was given, field by
    // field in the table's order: set before the after-posting hook runs,
    // kept until the next edit or insert.
    virtual QList<TextChange> postedChanges() const { return {}; }
    // Width of a character field (characters it holds); memo: -1.
    virtual int fieldWidth(const QString &fieldName) const = 0;

    std::function<void()> afterOpen; // artikeldatenAfterOpen
    std::function<void()> afterPost; // artikeldatenAfterPost

private:
    QString m_chosenOrder;
};

} // namespace venalto
