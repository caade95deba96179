/*
 * Turns numbers, serial dates, ISO dates and truth values into the text a German spreadsheet
 * shows, and words the two size-limit messages. The functions share no state beyond constants. A
 * value that cannot be read as a date is handed back rather than refused: serialDateText falls
 * back to numberText and isoDateText returns its input, so a reader gets a text in either case.
 */
#include "platform/sheet/SheetReader.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace venalto::sheet {

namespace {
constexpr qint64 kSecondsPerDay = 86400;
// Day 0 of the two systems: 30.12.1899 keeps Lotus's missing-leap-day
// numbering right for every date from 1.3.1900 on; 1.1.1904 the Mac's.
const QDate kEpoch1900(1899, 12, 30);
const QDate kEpoch1904(1904, 1, 1);
constexpr qint64 kFirstTrueSerial = 60;
} // namespace

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!"); // as error cells hold it, and the Excel reader
    static const QLocale german = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    // Fifteen significant digits round away binary noise: 0.1 + 0.2 comes out as 0,3.
    return german.toString(value, 'g', 15);
}

QString serialDateText(double serial, DateStyle style, bool date1904)
{
    // Beyond the years a spreadsheet can show: the number as it is.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return numberText(serial);
    // Rounded to whole seconds before the split, so that a fraction just below a full day carries
    // into the date. 45292.75 splits into day 45292 and 64800 seconds: 01.01.2024 18:00.
    qint64 seconds = std::llround(serial * double(kSecondsPerDay));
    qint64 days = seconds / kSecondsPerDay;
    seconds -= days * kSecondsPerDay;
    // The 1900 system counts a 29 February 1900 that never was.
    if (!date1904 && days >= 1 && days < kFirstTrueSerial)
        ++days;
    const QDate date = (date1904 ? kEpoch1904 : kEpoch1900).addDays(days);
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    QString d = date.toString(QStringLiteral("dd.MM.yyyy"));
    switch (style) {
    case DateStyle::None: return numberText(serial);
    case DateStyle::Date: return d;
    case DateStyle::Time: return time.toString(QStringLiteral("HH:mm"));
    case DateStyle::TimeSeconds: return time.toString(QStringLiteral("HH:mm:ss"));
    case DateStyle::DateTime: return d + u' ' + time.toString(QStringLiteral("HH:mm"));
    case DateStyle::DateTimeSeconds: return d + u' ' + time.toString(QStringLiteral("HH:mm:ss"));
    }
    return d;
}

QString isoDateText(const QString &iso)
{
    const QString t = iso.trimmed();
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : iso;
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return iso;
    const QTime time = dt.time();
    // Midnight is taken as a date without a time, and seconds appear only when they are not zero:
    // 2024-03-05T14:30:00 gives 05.03.2024 14:30.
    const bool midnight = time == QTime(0, 0);
    QString out = dt.date().toString(QStringLiteral("dd.MM.yyyy"));
    if (!midnight)
        out += u' ' + time.toString(time.second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    return out;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("WAHR") : QStringLiteral("FALSCH");
}

QString tooMuchTextMessage()
{
    return QStringLiteral("Die Tabelle enthält zu viel Text: mehr als %1 Zeichen in einer Zelle oder %2 Zeichen "
                          "in allen Texten zusammen werden nicht gelesen.")
        .arg(kMaxCellChars)
        .arg(kMaxStringChars);
}

QString tooManyCellsMessage()
{
    return QStringLiteral("Die Tabelle ist zu groß: mehr als %1 Zeilen, %2 Spalten oder %3 gefüllte Zellen "
                          "werden nicht gelesen.")
        .arg(kMaxRows)
        .arg(kMaxColumns)
        .arg(kMaxCells);
}

} // namespace venalto::sheet
