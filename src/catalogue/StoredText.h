#pragma once
// The article table keeps its text in code page 850, which lacks the euro
// sign and the typographic quotes and dashes that word processors and
// Excel's autocorrect put into ordinary text. Such characters are stored
// in a plain form; any other character the code page lacks becomes "?".
// Nothing of this happens silently: every change is told.
#include <QList>
#include <QString>

namespace venalto {

struct TextChange {
    enum class Kind { Replaced, Unstorable, Cut };
    Kind kind = Kind::Replaced;
    QString field;     // the field's name, "NAME"
    QString character; // Replaced, Unstorable: the character as given
    QString stored;    // Replaced: its plain form; Unstorable: "?"; Cut: the part cut off
    int width = 0;     // Cut: the field's width
    bool operator==(const TextChange &) const = default;
};

struct StoredText {
    QString text; // every character has a byte in code page 850
    QList<TextChange> changes;
};

// The text as the table stores it in a field of width characters (-1 for
// a memo): € becomes "EUR", „ “ ” a straight double quote, ‚ ‘ ’ a
// straight single quote, – — "-", … "...", ™ "(TM)"; any other character
// code page 850 lacks "?". Then the text is cut at the width. Each
// character is told once per field; a cut that takes only blanks is not.
StoredText storableText(const QString &field, const QString &text, int width);

// The field as the article tab names it: "Name", "Beschreibung" ...
QString fieldCaption(const QString &field);

// One change in words: Name: "€" als "EUR" gespeichert
QString describeChange(const TextChange &change);

} // namespace venalto
