/*
 * Converts text to what code page 850 can hold and words each change for the user. storableText
 * replaces character by character, then cuts at the field width, and collects the changes as it
 * goes. describeChange later turns each of them into a German sentence, with the field named by
 * its caption.
 */
#include "catalogue/StoredText.h"

#include "platform/Codec.h"

namespace venalto {
namespace {

// The plain forms of the typographic characters code page 850 lacks.
const char *plainForm(char32_t c)
{
    switch (c) {
    case 0x20AC: return "EUR";
    case 0x201E:               // „
    case 0x201C:               // “
    case 0x201D: return "\"";  // ”
    case 0x201A:               // ‚
    case 0x2018:               // ‘
    case 0x2019: return "'";   // ’
    case 0x2013:               // –
    case 0x2014: return "-";   // —
    case 0x2026: return "..."; // …
    case 0x2122: return "(TM)";
    default: return nullptr;
    }
}

bool fitsCp850(char32_t c)
{
    // A QChar holds 16 bits, so a larger code would lose its upper part in the cast: U+10041 would
    // become U+0041 and pass as "A".
    if (c > 0xFFFF)
        return false;
    bool ok = false;
    codec::cp850Byte(QChar(char16_t(c)), &ok);
    return ok;
}

// The comparison covers all members, so a second euro sign in the same text adds no further entry.
void tell(QList<TextChange> &changes, TextChange change)
{
    if (!changes.contains(change))
        changes << std::move(change);
}

} // namespace

StoredText storableText(const QString &field, const QString &text, int width)
{
    StoredText out;
    out.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        QString character(c);
        // A surrogate pair is one character: it is looked up and reported whole, and the extra ++i
        // keeps its second half from yielding another "?".
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            character += text[++i];
        }
        if (fitsCp850(code)) {
            out.text += c;
        } else if (const char *plain = plainForm(code)) {
            out.text += QLatin1String(plain);
            tell(out.changes, {TextChange::Kind::Replaced, field, character, QLatin1String(plain), 0});
        } else {
            out.text += u'?';
            tell(out.changes, {TextChange::Kind::Unstorable, field, character, QStringLiteral("?"), 0});
        }
    }
    // The width applies after replacement, which can lengthen the text: "10 €" becomes "10 EUR",
    // and at width 5 "10 EU" is stored and "R" reported as cut off.
    if (width >= 0 && out.text.size() > width) {
        const QString rest = out.text.mid(width);
        out.text.truncate(width);
        // Blanks at the end are the field's padding anyway.
        if (rest.count(u' ') != rest.size())
            out.changes << TextChange{TextChange::Kind::Cut, field, {}, rest, width};
    }
    return out;
}

QString fieldCaption(const QString &field)
{
    static const struct {
        const char *field;
        const char *caption;
    } captions[] = {
        {"GRUPPE", "Gruppe"},
        {"NAME", "Name"},
        {"NUMMER", "Nummer"},
        {"PREIS", "Preis"},
        {"BILD", "Bild"},
        {"NOTES", "Beschreibung"},
        {"BEGINN", "Auktionsbeginn"},
        {"ENDE", "Auktionsende"},
        {"AKTUELL", "Aktuelles Gebot"},
        {"VON", "Von"},
        {"Z1", "Zusatzfeld 1 (Name)"},
        {"Z2", "Zusatzfeld 2 (Name)"},
        {"Z3", "Zusatzfeld 3 (Name)"},
        {"Z4", "Zusatzfeld 1 (Wert)"},
        {"Z5", "Zusatzfeld 2 (Wert)"},
        {"Z6", "Zusatzfeld 3 (Wert)"},
    };
    for (const auto &c : captions)
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.caption);
    return field;
}

QString describeChange(const TextChange &change)
{
    const QString field = fieldCaption(change.field);
    switch (change.kind) {
    case TextChange::Kind::Replaced:
        return QStringLiteral("%1: \"%2\" als \"%3\" gespeichert").arg(field, change.character, change.stored);
    case TextChange::Kind::Unstorable: {
        // Padded to at least four hex digits, so Ω gives "03A9"; longer codes such as "1F600" stay
        // whole.
        const QString code = QString::number(change.character.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0');
        return QStringLiteral("%1: \"%2\" (U+%3) kann in der Artikeltabelle nicht gespeichert werden, dort steht \"?\"")
            .arg(field, change.character, code);
    }
    // The cut text is inserted last, so a "%1" within it is not taken for a placeholder.
    case TextChange::Kind::Cut:
        return QStringLiteral("%1: auf %2 Zeichen gekürzt, \"%3\" fehlt")
            .arg(field)
            .arg(change.width)
            .arg(change.stored);
    }
    return {};
}

} // namespace venalto
