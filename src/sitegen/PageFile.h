#pragma once
// One generated page: Windows-1252, CR LF after every line, no BOM. Opening
// creates or empties the file; every write and the close are checked, and
// the first failure throws Error naming the file.
#include <QString>
#include <QStringList>
#include <memory>

namespace venalto {

class PageFile {
public:
    enum class Mode {
        Html, // characters outside Windows-1252 become "&#NNNN;"
        Text  // characters outside Windows-1252 become "?"
    };
    explicit PageFile(const QString &path, Mode mode = Mode::Html);
    ~PageFile(); // closes without throwing when still open
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    void line(const QString &text);
    void lines(const QStringList &texts);
    void close();
    const QString &path() const { return m_path; }

private:
    QString m_path;
    Mode m_mode;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The common head of a generated page: the opening line, "<!--", the style
// lines, "//-->", the head-closing lines.
void pageHead(PageFile &page, const QStringList &styleLines, const QStringList &headClosingLines);
// As above; in the mode the head also names its code page and the mode's
// stylesheet "recht.css".
struct SiteRules;
void pageHead(PageFile &page, const SiteRules &rules, const QStringList &styleLines,
              const QStringList &headClosingLines);

} // namespace venalto
