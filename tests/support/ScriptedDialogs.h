/*
 * Stands in for the user in tests of code that asks through Dialogs. A test fills the answer
 * queues before it starts the code, and each question takes the next answer from the front of its
 * queue, so answers must be queued in the order the questions come. Texts and titles are recorded
 * before the answer is taken, so even an unexpected question can be read afterwards. Messages,
 * warnings, information and lists need no answer and are only recorded.
 */
#pragma once
// Dialogs for tests: answers are queued beforehand, every text shown is
// recorded. An unexpected question fails the test.
#include "platform/Dialogs.h"

#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

namespace venalto::test {

class ScriptedDialogs : public Dialogs {
public:
    QStringList shown; // "message: ...", "confirm: ...", "warning: caption: text" ...
    // Shared by confirm, okCancel and trustServer. A test that meets several of these queues their
    // answers here in one sequence.
    std::deque<bool> confirmAnswers;
    std::deque<Answer> yesNoCancelAnswers;
    // Shared by input and password; nullopt stands for a cancelled dialog, as in the queues below.
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    QList<QList<FileFilter>> saveFilters;
    // editText: the text the editor window was opened with is recorded, the
    // answer is the edited text (nullopt: cancelled).
    std::deque<std::optional<QString>> editAnswers;
    QStringList editTitles, editTexts;
    // The three folder lists grow together, so the same index belongs to the same call of
    // pickFolder. File titles and file filters pair up in the same way.
    QStringList fileTitles, folderTitles, folderStatusLines, folderStarts;
    QList<QList<FileFilter>> fileFilters;

    void message(const QString &text) override { shown << u"message: "_qs + text; }
    bool confirm(const QString &text) override
    {
        shown << u"confirm: "_qs + text;
        return take(confirmAnswers, "confirm");
    }
    bool okCancel(const QString &text) override
    {
        shown << u"okcancel: "_qs + text;
        return take(confirmAnswers, "okCancel");
    }
    Answer yesNoCancel(const QString &text) override
    {
        shown << u"yesnocancel: "_qs + text;
        // Does not use take(), so that the answer to an unexpected question is plainly Cancel and
        // not whichever value a default Answer has.
        if (yesNoCancelAnswers.empty()) {
            ADD_FAILURE() << "unexpected dialog: yesNoCancel";
            return Answer::Cancel;
        }
        const Answer a = yesNoCancelAnswers.front();
        yesNoCancelAnswers.pop_front();
        return a;
    }
    void warning(const QString &caption, const QString &text) override
    {
        shown << u"warning: "_qs + caption + u": "_qs + text;
    }
    void information(const QString &caption, const QString &text) override
    {
        shown << u"information: "_qs + caption + u": "_qs + text;
    }
    std::optional<QString> input(const QString &caption, const QString &prompt,
                                 const QString &) override
    {
        shown << u"input: "_qs + caption + u": "_qs + prompt;
        return take(inputAnswers, "input");
    }
    std::optional<QString> password(const QString &caption, const QString &prompt) override
    {
        shown << u"password: "_qs + caption + u": "_qs + prompt;
        return take(inputAnswers, "password");
    }
    std::optional<QString> openFile(const QString &title, const QList<FileFilter> &filters,
                                    const QString &, bool) override
    {
        // Open and folder dialogs are recorded in their own lists and do not appear in shown,
        // while a save dialog appears in shown with its title.
        fileTitles << title;
        fileFilters << filters;
        return take(fileAnswers, "openFile");
    }
    std::optional<QString> saveFile(const QString &title, const QList<FileFilter> &filters,
                                    const QString &) override
    {
        shown << u"save: "_qs + title;
        saveFilters << filters;
        return take(saveAnswers, "saveFile");
    }
    std::optional<QString> pickFolder(const QString &title, const QString &statusLine,
                                      const QString &start) override
    {
        folderTitles << title;
        folderStatusLines << statusLine;
        folderStarts << start;
        return take(folderAnswers, "pickFolder");
    }

    bool trustServer(const QString &text) override
    {
        shown << u"trust: "_qs + text;
        return take(confirmAnswers, "trustServer");
    }
    // "list: caption: summary", and the lines in listed.
    QList<QStringList> listed;
    void showList(const QString &caption, const QString &summary, const QStringList &lines) override
    {
        shown << u"list: "_qs + caption + u": "_qs + summary;
        listed << lines;
    }

    std::optional<QString> editText(const QString &title, const QString &text) override
    {
        editTitles << title;
        editTexts << text;
        return take(editAnswers, "editText");
    }

private:
    // Takes the oldest answer from a queue. An empty queue fails the test but does not stop it:
    // the caller gets false or nullopt, so the code under test carries on as if the user had
    // declined or cancelled.
    template <typename T> static T take(std::deque<T> &q, const char *what)
    {
        if (q.empty()) {
            ADD_FAILURE() << "unexpected dialog: " << what;
            return T{};
        }
        // Copied before pop_front(), which destroys the element that front() refers to.
        T v = q.front();
        q.pop_front();
        return v;
    }
};

} // namespace venalto::test
