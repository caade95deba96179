/*
 * Reads and changes INI files, keeping nothing but the path: each call loads the file anew and
 * walks its lines from the top. A line is first tried as a section header, then as a key with an
 * equals sign. Lines that are neither are passed over by reads and carried along by writes. A
 * write changes or inserts its entry among the lines, then encodes them all again and replaces the
 * file.
 */
#include "platform/IniFile.h"

#include "platform/Codec.h"
#include "platform/Error.h"
#include "platform/SafeFile.h"
#include "platform/Text.h"

#include <QFile>
#include <QStringList>

namespace venalto {
namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    // A missing file has no lines, so lookups find nothing and a write starts from an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return splitLines(codec::fromCp1252(f.readAll()));
}

// The section name of a line "[name]", or a null string.
QString sectionOf(const QString &line)
{
    // Blanks around the brackets and the name are dropped, and text behind the closing bracket is
    // ignored. Callers tell "no header" by isNull.
    const QString t = trimBlanks(line);
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0)
            return trimBlanks(t.mid(1, close - 1));
    }
    return QString();
}

bool keyOf(const QString &line, QString *key, QString *value)
{
    // The first equals sign divides the line, so a=b=c is key a with value b=c. The value is
    // handed out untrimmed; read trims it.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return false;
    *key = trimBlanks(line.left(eq));
    if (value)
        *value = line.mid(eq + 1);
    return true;
}

bool same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path))
{}

QString IniFile::read(const QString &section, const QString &key) const
{
    const QStringList lines = readLines(m_path);
    bool inSection = false;
    for (const QString &line : lines) {
        const QString sec = sectionOf(line);
        if (!sec.isNull()) {
            // A later header of the same name switches this on again, so keys of repeated sections
            // are found too; the first match in the file wins.
            inSection = same(sec, section);
            continue;
        }
        if (!inSection)
            continue;
        QString k, v;
        if (!keyOf(line, &k, &v) || !same(k, key))
            continue;
        v = trimBlanks(v);
        // The size test keeps a lone quote from serving as both ends. Trimming comes before this,
        // so blanks inside the quotes stay.
        if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return v.left(kMaxValueLength);
    }
    return QString(u""_qs);
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    bool inSection = false;
    for (const QString &line : readLines(m_path)) {
        const QString sec = sectionOf(line);
        if (!sec.isNull()) {
            inSection = same(sec, section);
            continue;
        }
        QString k, v;
        if (inSection && keyOf(line, &k, &v) && same(k, key))
            return true;
    }
    return false;
}

bool IniFile::hasSection(const QString &section) const
{
    for (const QString &line : readLines(m_path)) {
        const QString sec = sectionOf(line);
        if (!sec.isNull() && same(sec, section))
            return true;
    }
    return false;
}

void IniFile::write(const QString &section, const QString &key, const QString &value)
{
    QStringList lines = readLines(m_path);
    const QString entry = key + u'=' + value;
    qsizetype sectionLine = -1;   // the header of the matching section
    qsizetype lastInSection = -1; // the last key line of that section
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString sec = sectionOf(lines[i]);
        if (!sec.isNull()) {
            // Just the first section of that name is changed. read also takes the first match from
            // the top, so it finds a key added here even if a later section of the same name holds
            // it too.
            if (sectionLine >= 0)
                break;
            if (same(sec, section)) {
                sectionLine = i;
                // Counting the header as a line of the section puts the first key of an empty
                // section right below it.
                lastInSection = i;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        QString k;
        if (keyOf(lines[i], &k, nullptr)) {
            if (same(k, key)) {
                // The key keeps the spelling it has in the file.
                lines[i] = lines[i].left(lines[i].indexOf(u'=')).trimmed() + u'=' + value;
                // Skips the insertion. A repeated key further down stays as it is, since read
                // stops at the first.
                goto store;
            }
            lastInSection = i;
        } else if (!trimBlanks(lines[i]).isEmpty()) {
            // Blank lines do not move the mark, so a new key lands above the gap before the next
            // section. With the last key at index 6 and a blank line at 7, the entry goes to 7 and
            // the blank line to 8.
            lastInSection = i;
        }
    }
    if (sectionLine < 0) {
        lines.append(u'[' + section + u']');
        lines.append(entry);
    } else {
        lines.insert(lastInSection + 1, entry);
    }
store:
    QByteArray bytes;
    // The last line gets its CR LF as well, whatever line ends the file had before.
    for (const QString &l : lines)
        bytes += codec::toCp1252(l) + "\r\n";
    writeFileAtomically(m_path, bytes);
}

} // namespace venalto
