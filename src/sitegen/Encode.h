#pragma once
// Values of the settings and the article table placed inside an HTML
// attribute or a script string. Text between tags is written as held (traders
// write markup in descriptions); only these two places are encoded, so that a
// value such as 19" Monitor cannot end the attribute or the string early.
#include <QString>

namespace venalto {

enum class Quotes {
    Double, // the page writes the value between double quotes
    None    // the page writes the value bare, as in value=120.99
};

// Quotes::Double: '"' becomes "&quot;" and '&' "&amp;", so the browser reads
// back exactly the value.
// Quotes::None: the value as it is when it is safe bare; when it holds a
// blank (or any character of code 32 and below), a quote, '=', '<', '>' or
// '`' it is given double quotes and encoded as above.
QString attributeValue(const QString &value, Quotes quotes = Quotes::Double);

// For a value between double quotes in a script: backslash, quotes, line
// breaks and other control characters become escape sequences.
QString jsString(const QString &value);

} // namespace venalto
