/*
 * Puts up the program's dialogs with Qt widgets and turns the user's answer into a plain value.
 * The simple message and question calls go through runBox, which sets German button texts and a
 * least width; trustServer and showList build windows of their own. The pickers for opening and
 * saving share setFilters. Calls that fetch a text or a path give std::nullopt on cancel, so an
 * empty text stays distinct from a refusal. No state is kept between calls but the parent widget.
 */
#include "app/QtDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/TextEditorWindow.h"
#include <algorithm>

namespace venalto {

namespace {

const QString kTitle = QStringLiteral("Venalto");

// German button texts also where no Qt translation is installed.
void germanButtons(QMessageBox &box)
{
    // One table serves all boxes: box.button() gives null for a button the box does not have, and
    // that entry is skipped. A further standard button needs an entry here, or it keeps Qt's own
    // text.
    const std::pair<QMessageBox::StandardButton, const char *> texts[] = {
        {QMessageBox::Yes, "&Ja"},
        {QMessageBox::No, "&Nein"},
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Cancel, "Abbrechen"},
    };
    for (const auto &[button, text] : texts)
        if (QAbstractButton *b = box.button(button))
            b->setText(QString::fromUtf8(text));
}

// Returns the pressed button as an int, which the callers compare with QMessageBox values. Escape
// or closing the window counts as Cancel where there is one, as No in a Yes/No box and as OK where
// that is the only button.
int runBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption, const QString &text,
           QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    // Qt would otherwise guess whether the text is rich text, and a message with angle brackets in
    // it could lose part of its words.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    germanButtons(box);
    // A box as narrow as a short text leaves the title bar no room for its
    // caption beside the window buttons ("V... o").
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(QtDialogs::minimumBoxWidth(caption, box.fontMetrics()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box.exec();
}

// Shows a scaled picture of the file that is selected in the dialog.
void addPicturePreview(QFileDialog &dialog)
{
    // The preview joins the grid layout of Qt's own file dialog. When the dialog has another
    // layout or none, the cast gives null and the dialog stays without a preview.
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    if (!grid)
        return;
    auto *preview = new QLabel(&dialog);
    preview->setObjectName(u"preview"_qs);
    preview->setFixedSize(220, 220);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString &path) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // The size is asked for before decoding, so the reader can be told to deliver the picture
        // scaled: 4200 x 2100 becomes 210 x 105. A picture within 210 x 210 is not enlarged.
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > 210 || size.height() > 210))
            reader.setScaledSize(size.scaled(210, 210, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        // A folder, or a file Qt cannot read as a picture, gives a null image; clearing the label
        // keeps the previous picture from standing beside the new selection.
        if (image.isNull())
            preview->clear();
        else
            preview->setPixmap(QPixmap::fromImage(image));
    });
}

} // namespace

// A caption 100 pixels wide gives 100 * 3 / 2 + 200 = 350. Up to 80 pixels the sum does not exceed
// 320, so short captions get the fixed minimum.
int QtDialogs::minimumBoxWidth(const QString &caption, const QFontMetrics &metrics)
{
    // Room for the caption in a bold title font and for the title bar's
    // icon and buttons.
    return std::max(320, metrics.horizontalAdvance(caption) * 3 / 2 + 200);
}

// The name "Excel-Arbeitsmappe (*.xlsx, *.xlsm)" with the patterns "*.xlsx;*.xlsm" becomes
// "Excel-Arbeitsmappe (*.xlsx, *.xlsm) (*.xlsx *.xlsm)". Qt reads the last parentheses as the
// patterns, so those inside the name do not disturb it.
QString QtDialogs::qtNameFilter(const FileFilter &filter)
{
    const QStringList patterns = filter.patterns.split(u';', Qt::SkipEmptyParts);
    return filter.name + u" ("_qs + patterns.join(u' ') + u')';
}

bool QtDialogs::trustServer(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, kTitle, text, QMessageBox::NoButton, m_parent);
    box.setObjectName(u"trustServer"_qs);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse); // the fingerprint can be copied
    QPushButton *trust = box.addButton(u"Diesem Server vertrauen"_qs, QMessageBox::AcceptRole);
    trust->setObjectName(u"vertrauen"_qs);
    QPushButton *cancel = box.addButton(u"Abbrechen"_qs, QMessageBox::RejectRole);
    cancel->setObjectName(u"abbrechen"_qs);
    // Cancel is both default and escape button, so Escape and closing the window decline like a
    // press on it.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // For buttons added with their own text the value of exec() does not tell which one was
    // pressed, so the pointers are compared.
    return box.clickedButton() == trust;
}

void QtDialogs::showList(const QString &caption, const QString &summary, const QStringList &lines)
{
    QDialog dialog(m_parent);
    dialog.setObjectName(u"liste"_qs);
    dialog.setWindowTitle(caption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *head = new QLabel(&dialog);
    head->setObjectName(u"listeText"_qs);
    head->setTextFormat(Qt::PlainText);
    head->setWordWrap(true);
    head->setText(summary);
    layout->addWidget(head);
    auto *list = new QPlainTextEdit(&dialog);
    list->setObjectName(u"listeZeilen"_qs);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); // the names line up
    list->setPlainText(lines.isEmpty() ? u"(keine Dateien)"_qs : lines.join(u'\n'));
    layout->addWidget(list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(760, 520);
    dialog.exec();
}

void QtDialogs::message(const QString &text)
{
    runBox(m_parent, QMessageBox::NoIcon, kTitle, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::confirm(const QString &text)
{
    return runBox(m_parent, QMessageBox::Question, kTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
           == QMessageBox::Yes;
}

bool QtDialogs::okCancel(const QString &text)
{
    return runBox(m_parent, QMessageBox::Question, kTitle, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
           == QMessageBox::Ok;
}

Answer QtDialogs::yesNoCancel(const QString &text)
{
    switch (runBox(m_parent, QMessageBox::Question, kTitle, text,
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

void QtDialogs::warning(const QString &caption, const QString &text)
{
    runBox(m_parent, QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::information(const QString &caption, const QString &text)
{
    runBox(m_parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<QString> QtDialogs::input(const QString &caption, const QString &prompt, const QString &initial)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Normal, initial, &ok);
    // ok tells a cancelled box from an empty entry: OK on an empty field returns an empty string,
    // not std::nullopt.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogs::password(const QString &caption, const QString &prompt)
{
    bool ok = false;
    const QString text = QInputDialog::getText(m_parent, caption, prompt, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

namespace {
// The filters in their order, the first one chosen.
QStringList setFilters(QFileDialog &dialog, const QList<FileFilter> &filters)
{
    // The names keep the order of the filters, so an index into the returned list is also an index
    // into filters; saveFile relies on that.
    QStringList names;
    for (const FileFilter &f : filters)
        names << QtDialogs::qtNameFilter(f);
    dialog.setNameFilters(names);
    if (!names.isEmpty())
        dialog.selectNameFilter(names.first());
    return names;
}
} // namespace

std::optional<QString> QtDialogs::openFile(const QString &title, const QList<FileFilter> &filters,
                                           const QString &startFolder, bool pictures)
{
    QFileDialog dialog(m_parent, title, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList names = setFilters(dialog, filters);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (pictures) {
        // A link is returned as itself; the preview needs Qt's own dialog.
        dialog.setOption(QFileDialog::DontResolveSymlinks);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // Has to follow the option above, since the preview is placed in the grid of Qt's own
        // dialog.
        addPicturePreview(dialog);
        dialog.resize(900, 540);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::saveFile(const QString &title, const QList<FileFilter> &filters,
                                           const QString &startFolder)
{
    QFileDialog dialog(m_parent, title, startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList names = setFilters(dialog, filters);
    // Gives the ending of a filter's first pattern: "*.xlsx;*.xlsm" gives "xlsx". An unknown name,
    // or a pattern not beginning with "*.", gives an empty string, and then no ending is added.
    auto endingOf = [&](const QString &name) {
        const qsizetype i = names.indexOf(name);
        const QString first = i >= 0 ? filters[i].patterns.section(u';', 0, 0) : QString();
        return first.startsWith(u"*."_qs) ? first.mid(2) : QString();
    };
    // filterSelected reports only later choices, so the preselected filter's ending is set by
    // hand. With "*.xlsx" chosen, a typed "liste" comes back as "liste.xlsx".
    dialog.setDefaultSuffix(endingOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString &name) { dialog.setDefaultSuffix(endingOf(name)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::pickFolder(const QString &title, const QString &statusLine,
                                             const QString &startFolder)
{
    QFileDialog dialog(m_parent, title, startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The status line stands where the dialog asks for the folder's name.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::FileName, statusLine);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = dialog.selectedFiles().constFirst();
    // Treated like a cancel, so a caller that gets a value has a path that is not empty.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> QtDialogs::editText(const QString &title, const QString &text)
{
    TextEditorWindow window(title, text, m_parent);
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return window.text();
}

} // namespace venalto
