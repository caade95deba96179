/*
 * Checks and formats bank identifiers by their characters alone, without any lookup. checkIban,
 * isValidBic and groupedIban each send their input through compact first, so what follows sees
 * upper case without blanks. ibanNote turns the resulting status into the text for the user.
 */
#include "project/Iban.h"

#include <QRegularExpression>

namespace venalto {

namespace {

QString compact(const QString &iban)
{
    QString out;
    for (QChar c : iban)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

// Upper case only, so compact has to run first. QChar::isLetter would also accept "Ä", which has
// no value in the checksum.
bool isAsciiLetter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

IbanStatus checkIban(const QString &iban)
{
    const QString s = compact(iban);
    if (s.isEmpty())
        return IbanStatus::Empty;
    // The length is tested first, which keeps s[0] to s[3] within the string.
    if (s.size() < 5 || s.size() > 34 || !isAsciiLetter(s[0]) || !isAsciiLetter(s[1]) || !isAsciiDigit(s[2])
        || !isAsciiDigit(s[3]))
        return IbanStatus::BadFormat;
    for (QChar c : s)
        if (!isAsciiLetter(c) && !isAsciiDigit(c))
            return IbanStatus::BadFormat;
    // The country and check digits move to the end, letters count 10..35,
    // and the whole number must leave 1 when divided by 97.
    const QString moved = s.mid(4) + s.left(4);
    int rest = 0;
    for (QChar c : moved) {
        const int v = isAsciiDigit(c) ? c.unicode() - u'0' : c.unicode() - u'A' + 10;
        // A letter adds two decimal digits, hence the factor 100: rest 5 followed by "D" (13)
        // gives 513, which leaves 28. Reducing at each step keeps the number small enough for an
        // int.
        rest = (v >= 10 ? rest * 100 : rest * 10) + v;
        rest %= 97;
    }
    return rest == 1 ? IbanStatus::Valid : IbanStatus::BadChecksum;
}

bool isValidBic(const QString &bic)
{
    static const QRegularExpression swift(QStringLiteral("^[A-Z]{6}[A-Z0-9]{2}([A-Z0-9]{3})?$"));
    return swift.match(compact(bic)).hasMatch();
}

QString groupedIban(const QString &iban)
{
    const QString s = compact(iban);
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            out += u' ';
        out += s[i];
    }
    return out;
}

QString ibanNote(IbanStatus status)
{
    switch (status) {
    case IbanStatus::Valid: return QStringLiteral("IBAN geprüft: die Prüfziffern stimmen.");
    case IbanStatus::BadFormat:
        return QStringLiteral("Das ist keine IBAN: zwei Buchstaben, zwei Prüfziffern, dann bis zu 30 "
                              "Buchstaben oder Ziffern.");
    case IbanStatus::BadChecksum:
        return QStringLiteral("Die Prüfziffern dieser IBAN stimmen nicht. Bitte vergleichen Sie sie mit "
                              "Ihrem Kontoauszug.");
    case IbanStatus::Empty: break;
    }
    return QString();
}

} // namespace venalto
