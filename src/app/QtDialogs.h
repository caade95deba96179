#pragma once
// The Dialogs seam on Qt's message boxes, input box and file dialogs. Plain
// boxes carry the application title "Venalto" as caption.
#include "platform/Dialogs.h"

class QFontMetrics;
class QWidget;

namespace venalto {

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget *parent) : m_parent(parent) {}

    void message(const QString &text) override;
    bool confirm(const QString &text) override;
    bool okCancel(const QString &text) override;
    Answer yesNoCancel(const QString &text) override;
    void warning(const QString &caption, const QString &text) override;
    void information(const QString &caption, const QString &text) override;
    std::optional<QString> input(const QString &caption, const QString &prompt, const QString &initial) override;
    std::optional<QString> password(const QString &caption, const QString &prompt) override;
    std::optional<QString> openFile(const QString &title, const QList<FileFilter> &filters, const QString &startFolder,
                                    bool pictures) override;
    std::optional<QString> saveFile(const QString &title, const QList<FileFilter> &filters,
                                    const QString &startFolder) override;
    std::optional<QString> pickFolder(const QString &title, const QString &statusLine,
                                      const QString &startFolder) override;
    // A warning box with "Diesem Server vertrauen" and "Abbrechen", the
    // latter the default.
    bool trustServer(const QString &text) override;
    std::optional<QString> editText(const QString &title, const QString &text) override;
    // A window with the summary above the lines, which can be scrolled and
    // copied, and "OK".
    void showList(const QString &caption, const QString &summary, const QStringList &lines) override;

    // One filter as Qt's file dialog reads it: the shown name, then the
    // patterns blank-separated in parentheses (hidden from view).
    static QString qtNameFilter(const FileFilter &filter);
    // The least width of a message box with that caption.
    static int minimumBoxWidth(const QString &caption, const QFontMetrics &metrics);

private:
    QWidget *m_parent;
};

} // namespace venalto
