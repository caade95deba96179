#pragma once
// One generated page: Windows-1252 (UTF-8 within a Utf8Pages scope), CR LF
// after every line, no BOM. The page is gathered and only close() puts it
// into its file: a file that already holds exactly these bytes is left
// untouched, times included; otherwise it is created or written over. Every
// write and the close are checked, and the first failure throws Error naming
// the file. A page never closed gets what was gathered, as a run ended by an
// error leaves it.
#include <QByteArray>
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
    // What the page is made from (PageInputs), noted in the run's record
    // beside its bytes.
    void setInputs(const QByteArray &inputs);

private:
    QString m_path;
    Mode m_mode;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Puts a run's pages into their files on a thread of its own, in the order
// they come, so that building the next page and the file system's work on
// the last one overlap. The first failure ends the writing; the run's next
// call throws it.
class PageWriter {
public:
    explicit PageWriter(RunRecord &record);
    ~PageWriter(); // waits for what is queued; throws nothing
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    // bytes into path, name in the record's target; an empty sha is
    // worked out by the writer.
    void write(const QString &path, const QString &name, QByteArray bytes, const QByteArray &sha,
               const QByteArray &inputs);
    // Waits until every page given is in its file and in the record.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// True when the run's record says the target holds fileName as made from
// the same inputs: the run need not make it, and counts it as written.
bool keptPage(const SiteContext &ctx, const QString &fileName, const QByteArray &inputs);

// While one stands, every PageFile this thread opens writes UTF-8, where
// every character fits: the today's-rules mode writes its whole run so, since
// hosts that announce UTF-8 would otherwise garble its umlauts. With on
// false it changes nothing.
class Utf8Pages {
public:
    explicit Utf8Pages(bool on);
    ~Utf8Pages();
    Utf8Pages(const Utf8Pages &) = delete;
    Utf8Pages &operator=(const Utf8Pages &) = delete;
    static bool active();

private:
    bool m_before;
};

// The common head of a generated page: the opening line, "<!--", the style
// lines, "//-->", the head-closing lines.
void pageHead(PageFile &page, const QStringList &styleLines, const QStringList &headClosingLines);
// As above; in the mode the page names its language, the head its code page,
// the title (when given) and the mode's stylesheet "recht.css".
struct SiteRules;
void pageHead(PageFile &page, const SiteRules &rules, const QStringList &styleLines,
              const QStringList &headClosingLines, const QString &title = QString());
// In the mode: where the main part of a page of the main frame begins; the
// footer ends it.
void mainStart(PageFile &page, const SiteRules &rules);
// Text for a title or an attribute-free element: &, < and > as entities.
QString htmlText(const QString &text);

} // namespace venalto
