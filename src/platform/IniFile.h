#pragma once
// INI profile files with the rules of the Windows profile functions:
// section and key names compare without regard to case; a write replaces
// the value where it stands, a new section goes to the end of the file and a
// new key to the end of its section; keys are never removed. Reads trim the
// value, drop one pair of enclosing quotes and cut at 1023 characters.
// Windows-1252 with CR LF on disk. Each write is complete at once: the file
// is written beside and renamed over the old one.
#include <QString>

namespace venalto {

class IniFile {
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The empty text when the file, the section or the key is missing.
    QString read(const QString &section, const QString &key) const;
    // Whether the file holds a section of that name (any case).
    bool hasSection(const QString &section) const;

    // Whether the section holds the key, whatever its value.
    bool contains(const QString &section, const QString &key) const;

    // Throws Error naming the file when it cannot be written.
    void write(const QString &section, const QString &key, const QString &value);

    static constexpr int kMaxValueLength = 1023;

private:
    QString m_path;
};

} // namespace venalto
