/*
 * Lays out a hint, a text area and two buttons in a dialog and gives the edited text back. Both
 * buttons merely end the dialog, one with accept, the other with reject. text() returns what
 * stands in the area in either case, so the caller must look at the dialog's result before using
 * it.
 */
#include "app/TextEditorWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace venalto {

TextEditorWindow::TextEditorWindow(const QString &title, const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"textEditor"_qs);
    setWindowTitle(title);
    auto *v = new QVBoxLayout(this);
    auto *hint = new QLabel(u"Eine Leerzeile trennt zwei Absätze. Eine kurze Zeile ohne Satzzeichen am Ende "
                            "wird als Überschrift gezeigt; ein Absatz, der mit \"ENTWURF\" oder \"[\" beginnt, "
                            "erscheint im Shop als gelber Hinweis, bis Sie ihn löschen."_qs,
                            this);
    hint->setObjectName(u"textEditorHinweis"_qs);
    hint->setWordWrap(true);
    v->addWidget(hint);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(u"textEditorText"_qs);
    m_edit->setPlainText(text);
    m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Stretch 1 gives the text area the height that is left over; the hint and the buttons take
    // only what they need.
    v->addWidget(m_edit, 1);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(u"Speichern"_qs, QDialogButtonBox::AcceptRole);
    save->setObjectName(u"textEditorSpeichern"_qs);
    QPushButton *cancel = buttons->addButton(u"Abbrechen"_qs, QDialogButtonBox::RejectRole);
    cancel->setObjectName(u"textEditorAbbrechen"_qs);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
    resize(760, 600);
}

QString TextEditorWindow::text() const
{
    return m_edit->toPlainText();
}

} // namespace venalto
