#pragma once
// The questions and notices the commands put to the user. The window passes
// Qt dialogs; tests pass scripted answers; headless commands pass their own.
#include <QString>
#include <QStringList>
#include <optional>

namespace venalto {

struct FileFilter {
    QString name;     // e.g. "AGB.TXT"
    QString patterns; // e.g. "agb.txt" or "*.jpg;*.jpeg"
};

enum class Answer { Yes, No, Cancel };

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Plain box captioned "Venalto", button OK.
    virtual void message(const QString &text) = 0;
    // Yes / No; true for Yes.
    virtual bool confirm(const QString &text) = 0;
    // OK / Cancel; true for OK.
    virtual bool okCancel(const QString &text) = 0;
    // Yes / No / Cancel. Where nobody can be asked, nothing goes ahead.
    virtual Answer yesNoCancel(const QString &text)
    {
        (void)text;
        return Answer::Cancel;
    }
    virtual void warning(const QString &caption, const QString &text) = 0;
    virtual void information(const QString &caption, const QString &text) = 0;
    // Input box; nullopt when cancelled.
    virtual std::optional<QString> input(const QString &caption, const QString &prompt, const QString &initial) = 0;
    // Input box whose text is not shown; nullopt when cancelled or where
    // nobody can be asked.
    virtual std::optional<QString> password(const QString &caption, const QString &prompt)
    {
        (void)caption;
        (void)prompt;
        return std::nullopt;
    }
    // File-open dialog; nullopt when cancelled. pictures: with a preview.
    virtual std::optional<QString> openFile(const QString &title, const QList<FileFilter> &filters,
                                            const QString &startFolder, bool pictures) = 0;
    // File-save dialog; nullopt when cancelled. A name typed without an
    // ending gets the chosen filter's first one. Where nobody can be asked
    // nothing is saved.
    virtual std::optional<QString> saveFile(const QString &title, const QList<FileFilter> &filters,
                                            const QString &startFolder)
    {
        (void)title;
        (void)filters;
        (void)startFolder;
        return std::nullopt;
    }
    // Folder picker showing a status line under its title; nullopt when
    // cancelled.
    virtual std::optional<QString> pickFolder(const QString &title, const QString &statusLine,
                                              const QString &startFolder) = 0;
    // A server the program cannot vouch for: text says who it claims to be.
    // True when the trader trusts it for this project. Where nobody can be
    // asked the server is not trusted.
    virtual bool trustServer(const QString &text)
    {
        (void)text;
        return false;
    }

    // A small editor window for a long text; the edited text when the user
    // saves, nullopt when cancelled. Where no window can be shown nothing is
    // edited.
    virtual std::optional<QString> editText(const QString &title, const QString &text)
    {
        (void)title;
        (void)text;
        return std::nullopt;
    }
    // A long list to read under its summary, e.g. what an upload would do.
    virtual void showList(const QString &caption, const QString &summary, const QStringList &lines)
    {
        information(caption, lines.isEmpty() ? summary : summary + u"\n\n"_qs + lines.join(u'\n'));
    }
};

} // namespace venalto
