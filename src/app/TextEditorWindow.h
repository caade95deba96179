#pragma once
// The small editor window in which the trader reads and changes the long
// texts of the shop (withdrawal notice, privacy notice): a plain text area
// with "Speichern" and "Abbrechen". It only edits; the caller reads and
// writes the file.
#include <QDialog>

class QPlainTextEdit;

namespace venalto {

class TextEditorWindow : public QDialog {
    Q_OBJECT
public:
    TextEditorWindow(const QString &title, const QString &text, QWidget *parent = nullptr);
    QString text() const;

private:
    QPlainTextEdit *m_edit;
};

} // namespace venalto
