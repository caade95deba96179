#include "sitegen/Prices.h"

#include "platform/Error.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace venalto {

QString preisText(const QString &preis)
{
    return preis.isEmpty() ? QStringLiteral("0,00") : preis;
}

namespace {

// The price grammar on a trimmed text whose decimal mark became ".":
// [+-]? (digits (. digits)? | . digits) ([eE] [+-]? digits)?, read in the
// C locale. Kept for texts the quick reading below leaves alone.
std::optional<double> parsePriceByGrammar(const QString &s)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d+)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = s.toDouble(&ok); // C locale: "." and an exponent
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool asciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The same grammar for short ASCII texts without an exponent, which cannot
// overflow: every price of a table is read two or three times a run. at
// is the decimal mark's place, -1 for none. std::nullopt when the text is
// left to parsePriceByGrammar.
std::optional<std::optional<double>> parsePriceQuickly(QStringView s, qsizetype at)
{
    constexpr qsizetype kMax = 64;
    if (s.size() > kMax)
        return std::nullopt;
    char buf[kMax];
    qsizetype n = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u'e' || u == u'E')
            return std::nullopt;
        buf[n++] = char(u);
    }
    if (at >= 0) {
        if (at == n - 1)
            --n;
        else
            buf[at] = '.';
    }
    qsizetype i = 0;
    if (i < n && (buf[i] == '+' || buf[i] == '-'))
        ++i;
    const qsizetype from = n > 0 && buf[0] == '+' ? 1 : 0; // from_chars takes no "+"
    qsizetype wholeDigits = 0;
    while (i < n && asciiDigit(buf[i]))
        ++i, ++wholeDigits;
    if (i < n && buf[i] == '.') {
        ++i;
        qsizetype fractionDigits = 0;
        while (i < n && asciiDigit(buf[i]))
            ++i, ++fractionDigits;
        if (fractionDigits == 0)
            return std::optional<double>();
    } else if (wholeDigits == 0) {
        return std::optional<double>();
    }
    if (i != n)
        return std::optional<double>();
    double v = 0;
    const auto r = std::from_chars(buf + from, buf + n, v);
    if (r.ec != std::errc() || r.ptr != buf + n || !std::isfinite(v))
        return std::nullopt;
    return std::optional<double>(v);
}

// Where the decimal mark of a trimmed price stands: -1 for none, -2 when
// the text cannot be a price whatever follows. A table moves between
// machines, so the comma reads the same everywhere; the point only where
// the user's locale writes it, and never in a form a German "1.200"
// (1200) would take.
qsizetype decimalSeparatorAt(QStringView s, const QLocale &locale)
{
    const qsizetype commas = s.count(u',');
    const qsizetype points = s.count(u'.');
    if (commas > 1 || (commas == 1 && points > 0))
        return -2;
    if (commas == 1)
        return s.indexOf(u',');
    if (points == 0)
        return -1;
    if (points > 1 || locale.decimalPoint() != u".")
        return -2;
    const qsizetype at = s.indexOf(u'.');
    qsizetype after = 0, before = 0;
    const auto digit = [&](qsizetype i) { return s[i] >= u'0' && s[i] <= u'9'; };
    while (at + 1 + after < s.size() && digit(at + 1 + after))
        ++after;
    while (before < at && digit(at - 1 - before))
        ++before;
    if (after == 3 && before >= 1 && before <= 3 && s[at - before] != u'0')
        return -2;
    return at;
}

} // namespace

std::optional<double> isReadablePrice(const QString &preis, const QLocale &locale)
{
    QStringView v(preis);
    while (!v.isEmpty() && v.back().unicode() <= 32)
        v.chop(1);
    while (v.startsWith(u' '))
        v = v.sliced(1);
    const qsizetype at = decimalSeparatorAt(v, locale);
    if (at == -2)
        return std::nullopt;
    if (const auto quick = parsePriceQuickly(v, at))
        return *quick;
    QString s = v.toString();
    if (at >= 0) {
        if (at + 1 == s.size())
            s.chop(1);
        else
            s[at] = u'.';
    }
    return parsePriceByGrammar(s);
}

double readPrice(const QString &preis, const QLocale &locale)
{
    const auto v = isReadablePrice(preis, locale);
    if (!v)
        throw Error(QStringLiteral("Der Preis \"%1\" ist keine Zahl (z.B. 120,99).").arg(preis));
    return *v;
}

QString formatPrice(double value)
{
    // Rounded on the value's 15 significant digits, so that 1,005 (stored as
    // 1.00499...) gives 1.01 as the trader typed it. Those digits can move
    // the rounding only near a half cent; elsewhere the value rounds alike
    // without them, and whole cents print as they are.
    const double x = value * 100.0;
    const double ax = std::fabs(x);
    double cents;
    if (ax < 1e13 && std::fabs(ax - std::floor(ax) - 0.5) > ax * 2e-14) {
        cents = std::round(x);
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", x);
        cents = std::round(std::strtod(buf, nullptr));
    }
    if (cents == 0)
        cents = 0; // no "-0.00"
    if (!(std::fabs(cents) < 1e13))
        return QStringLiteral("%1").arg(QString::number(cents / 100.0, 'f', 2), 10);
    const long long c = static_cast<long long>(cents);
    unsigned long long a = c < 0 ? 0ULL - static_cast<unsigned long long>(c) : static_cast<unsigned long long>(c);
    char16_t buf[24];
    int i = int(std::size(buf));
    buf[--i] = char16_t(u'0' + a % 10);
    a /= 10;
    buf[--i] = char16_t(u'0' + a % 10);
    a /= 10;
    buf[--i] = u'.';
    do {
        buf[--i] = char16_t(u'0' + a % 10);
        a /= 10;
    } while (a > 0);
    if (c < 0)
        buf[--i] = u'-';
    const int len = int(std::size(buf)) - i;
    QString out(std::max(len, 10), u' ');
    std::copy(buf + i, buf + std::size(buf), reinterpret_cast<char16_t *>(out.data()) + (out.size() - len));
    return out;
}

std::optional<double> euroValue(double preis, ShopCountry country)
{
    switch (country) {
    case ShopCountry::Germany: return preis * (1.0 / 1.95583);
    case ShopCountry::Austria: return preis * (1.0 / 13.7603);
    default: return std::nullopt;
    }
}

} // namespace venalto
