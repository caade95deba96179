#pragma once
// Prices: how a PREIS text of the article table is read as a number, and
// how a number is written on a page. The catalogue pages and the price
// list share them.
#include "project/ProjectSettings.h"

#include <QLocale>
#include <QString>
#include <optional>

namespace venalto {

// The price text of an article: empty PREIS counts as "0,00".
QString preisText(const QString &preis);

// Reads a PREIS text as a number, the same on every machine: a comma is
// the decimal mark (dropped when last). A point is one only where the
// user's locale writes it (de_CH) and only when it cannot be a thousands
// separator: not beside a comma, once, and not as in "1.200" (one to
// three digits, not led by 0, then exactly three). Then an optional sign, digits, an optional decimal
// mark with digits, an optional exponent. Anything else: std::nullopt.
std::optional<double> isReadablePrice(const QString &preis, const QLocale &locale);
// As isReadablePrice; an unreadable text throws Error (checkArticles refuses
// such articles before a run writes anything).
double readPrice(const QString &preis, const QLocale &locale);

// Two decimals, ".", no thousands separator, rounded half away from zero
// to the hundredth, padded with leading blanks to 10 characters.
QString formatPrice(double value);

// The euro value shown beside a DEM or ATS price; none for Switzerland.
std::optional<double> euroValue(double preis, ShopCountry country);

} // namespace venalto
