#pragma once
// Text at the file boundary. Inside the program every text is a QString;
// files hold Windows-1252 (pages, INI, side files) or the OEM code page 850
// (the article table).
#include <QByteArray>
#include <QString>

namespace venalto::codec {

// All 256 bytes map to a character; the five bytes Windows leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
QString fromCp1252(const QByteArray &bytes);

// Characters Windows-1252 cannot hold become '?'.
QByteArray toCp1252(const QString &text);

// For HTML pages: characters Windows-1252 cannot hold become "&#NNNN;" so
// nothing is lost in the browser.
QByteArray toCp1252Html(const QString &text);

// True when every character of text has a Windows-1252 byte.
bool fitsCp1252(const QString &text);

// OEM code page 850, as the article table stores its text.
QString fromCp850(const QByteArray &bytes);
QString fromCp850(const char *bytes, qsizetype size);
QByteArray toCp850(const QString &text); // unmappable characters become '?'

unsigned char cp850Byte(QChar c, bool *ok = nullptr);
QChar cp850Char(unsigned char b);

} // namespace venalto::codec
