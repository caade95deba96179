#pragma once
// One generated page: Windows-1252, CR LF after every line, no BOM. The
// page is gathered and only close() puts it into its file: a file that
// already holds exactly these bytes is left untouched, times included;
// otherwise it is created or written over. Every write and the close are
// checked, and the first failure throws Error naming the file. A page never
// closed gets what was gathered, as a run ended by an error leaves it.
#include <QString>
#include <QStringList>
#include <memory>

namespace venalto {

class RunRecord;
struct SiteContext;

class PageFile {
public:
    enum class Mode {
        Html, // characters outside Windows-1252 become "&#NNNN;"
        Text  // characters outside Windows-1252 become "?"
    };
    // Compared with what path holds by reading it.
    explicit PageFile(const QString &path, Mode mode = Mode::Html);
    // fileName in the run's target, compared through the run's record.
    PageFile(const SiteContext &ctx, const QString &fileName, Mode mode = Mode::Html);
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
