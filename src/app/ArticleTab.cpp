/*
 * Builds the page on which the current article is shown and edited, and keeps its controls and the
 * article table in step. What the user types goes through userEdited() into the table; refresh()
 * carries the table's texts back into the controls, and m_loading keeps that from counting as
 * typing. Commands run in guarded(), which reports errors, refreshes the page and then shows what
 * a post had to change. The table's hooks arrive in artikeldatenAfterOpen() and
 * artikeldatenAfterPost(), which also refill the drop-down lists. The name tables tie it together:
 * controls are looked up by object name, so those names must match.
 */
#include "app/ArticleTab.h"

#include "app/NavigatorIcons.h"
#include "app/PictureFilters.h"
#include "app/ShowErrors.h"
#include "platform/Error.h"
#include "platform/UserLocale.h"
#include "platform/fileops/CopyJob.h"
#include "sitegen/Prices.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

namespace venalto {
namespace {

// The key serves three ends: it is the tail of the button's object name, its place in m_nav and
// the command that navigate() compares with. The hint is read as UTF-8, the key as Latin-1.
struct NavButton {
    const char *key;
    const char *hint;
};

// The order here is the order on the bar and in the tab chain. updateNavigator() looks the buttons
// up by these keys, so a key renamed here must be renamed there and in navigate() too.
const NavButton kNavButtons[] = {
    {"first", "Anfang Datenbank"}, {"prior", "Vorheriger Artikel"},  {"next", "Nächster Artikel"},
    {"last", "Ende Datenbank"},    {"insert", "Artikel hinzufügen"}, {"delete", "Artikel entfernen"},
    {"post", "Artikel speichern"}, {"find", "Artikel suchen"},
};

// The blanks and line ends at both ends of a pasted text.
QString trimPasted(const QString &text)
{
    auto outer = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; };
    // b and e close in on the text from both ends. " \tAb c\r\n" has 8 characters and ends with b
    // = 2 and e = 6, which gives "Ab c"; the blank inside stays. For a text of blanks alone b
    // reaches e, the second loop does not run and the result is empty.
    qsizetype b = 0, e = text.size();
    while (b < e && outer(text[b]))
        ++b;
    while (e > b && outer(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

// The file name part of a chosen path: the text after the last separator.
QString fileNamePart(const QString &path)
{
    // A separator that is missing counts as -1, so a bare name gives cut = -1 and comes back
    // whole. In "C:\Bilder\a.jpg" the last separator is at 9, and the text from 10 on is "a.jpg".
    const qsizetype cut = std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return path.mid(cut + 1);
}

// The field's text in the combo box; its drop-down opens on that entry, not
// on the first one.
void showInCombo(QComboBox *combo, const QString &value)
{
    // A value that is not in the list gives -1, and selecting -1 empties the edit text. That is
    // why the text is set after the index and not before it. Both steps are skipped when nothing
    // differs, which leaves the cursor where it is.
    const int entry = combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (combo->currentIndex() != entry)
        combo->setCurrentIndex(entry);
    if (combo->currentText() != value)
        combo->setEditText(value);
}

// The display of BILD, drawn as the read-only edit it stands for: a plain
// frame on a label shows only some of its sides in several styles.
class FieldDisplay : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QStyleOptionFrame panel;
        panel.initFrom(this);
        panel.rect = rect();
        // Qt's common drawing of this panel adds the frame only for a line width above zero, so
        // the width is asked from the style instead of being left at its default.
        panel.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, this);
        panel.midLineWidth = 0;
        panel.state |= QStyle::State_Sunken | QStyle::State_ReadOnly;
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
        // The label's own paintEvent opens another painter on the same widget, and Qt allows one
        // at a time. The text is drawn after the panel, or the panel would cover it.
        painter.end();
        QLabel::paintEvent(event);
    }
};

QLabel *label(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(false);
    return l;
}

} // namespace

ArticleTab::ArticleTab(ArticleTable &table, ValueLists &lists, Dialogs &dialogs, const ProjectPaths &paths,
                       QWidget *parent)
    : QWidget(parent), m_table(table), m_lists(lists), m_dialogs(dialogs), m_paths(paths)
{
    setObjectName(u"artikelTab"_qs);
    // build() has to come first: refresh() walks m_fieldOf and writes to the picture label, the
    // preview and the navigator buttons, which exist only after it. The table may still be closed
    // here; the controls are then left empty.
    build();
    refresh();
}

namespace {

// Where a control of the article sits: in the left column under its caption,
// or in a row of one of the two boxes on the right.
enum class Place { Left, Auction, ExtraName, ExtraValue };
enum class Kind { Line, Combo };

// One row of the table from which build() makes the bound controls. fieldName is a reference, so
// it must name a string that lives as long as the table does. caption may be null for the two
// Extra places, which have column headings instead; their rows start at 1 because the headings
// take row 0.
struct ArticleControl {
    const char16_t *object;
    const QString &fieldName;
    Kind kind;
    Place place;
    int row; // in its box; the left column goes in table order
    const char16_t *caption;
};

// Every control bound to a field but the picture and the description, in
// the order of their places.
const ArticleControl kArticleControls[] = {
    {u"artikelgruppe", field::GRUPPE, Kind::Combo, Place::Left, 0, u"1) Gruppenzugehörigkeit des Artikels:"},
    {u"DBEdit1", field::NAME, Kind::Line, Place::Left, 0,
     u"2) Artikelname / Objektname: (Bitte keine \" verwenden, sondern ' !)"},
    {u"DBEdit2", field::NUMMER, Kind::Line, Place::Left, 0, u"3) Artikelnummer / Losnummer:"},
    {u"DBEdit3", field::PREIS, Kind::Line, Place::Left, 0, u"4) Preis / Ansatz Brutto in DEM (z.B. 120,99)"},
    {u"abeginn", field::BEGINN, Kind::Line, Place::Auction, 0, u"6) Auktionsbeginn:"},
    {u"aende", field::ENDE, Kind::Line, Place::Auction, 1, u"7) Auktionsende:"},
    {u"agebot", field::AKTUELL, Kind::Line, Place::Auction, 2, u"8) Aktuelles Gebot:"},
    {u"avon", field::VON, Kind::Line, Place::Auction, 3, u"9) Von:"},
    {u"z1w", field::Z1, Kind::Combo, Place::ExtraName, 1, nullptr},
    {u"z1v", field::Z4, Kind::Line, Place::ExtraValue, 1, nullptr},
    {u"z2w", field::Z2, Kind::Combo, Place::ExtraName, 2, nullptr},
    {u"z2v", field::Z5, Kind::Line, Place::ExtraValue, 2, nullptr},
    {u"z3w", field::Z3, Kind::Combo, Place::ExtraName, 3, nullptr},
    {u"z3v", field::Z6, Kind::Line, Place::ExtraValue, 3, nullptr},
};

// Focus order as the trader knows it; the navigator and the two order
// buttons follow.
const char16_t *const kFocusOrder[] = {u"artikelgruppe", u"DBEdit1", u"DBEdit2", u"DBEdit3", u"Button1", u"DBEdit4wahl",
                                       u"abeginn",       u"aende",   u"agebot",  u"avon",    u"z1w",     u"z1v",
                                       u"z2w",           u"z2v",     u"z3w",     u"z3v",     u"DBMemo1"};

// The fifteen controls of "Kopieren" and "Einfügen".
const char16_t *const kClipboardControls[] = {u"artikelgruppe", u"DBEdit1", u"DBEdit2", u"DBEdit3", u"abeginn",
                                              u"aende",         u"avon",    u"agebot",  u"z1w",     u"z2w",
                                              u"z3w",           u"z1v",     u"z2v",     u"z3v",     u"DBMemo1"};

} // namespace

// The loop over kArticleControls must run before the rest: the price note looks for DBEdit3, the
// picture row takes its height from DBEdit1, and orderControls() needs the whole set of names, the
// memo and the buttons included.
void ArticleTab::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(buildNavigator());

    auto *columns = new QHBoxLayout;
    outer->addLayout(columns, 1);
    auto *left = new QGridLayout;
    columns->addLayout(left, 3);
    auto *right = new QVBoxLayout;
    columns->addLayout(right, 2);
    auto *auction = new QGroupBox(u"Nur Interessant für Auktionsseiten."_qs, this);
    auto *auctionGrid = new QGridLayout(auction);
    auto *extra = new QGroupBox(u"Zusätzliche Felder:"_qs, this);
    auto *extraGrid = new QGridLayout(extra);
    extraGrid->setColumnStretch(0, 2);
    extraGrid->setColumnStretch(1, 3);
    extraGrid->addWidget(label(u"Name:"_qs, extra), 0, 0);
    extraGrid->addWidget(label(u"Wert:"_qs, extra), 0, 1);

    // Counts the grid rows of the left column. The four Left controls take two rows each, so the
    // loop ends at 8; the price note takes row 8, the picture rows 9 and 10, the description rows
    // 11 and 12.
    int row = 0;
    for (const ArticleControl &c : kArticleControls) {
        // The parent is the box that shows the control. findChild() searches nested children as
        // well, so controls inside the boxes are found from the tab all the same.
        QWidget *parent = c.place == Place::Left      ? static_cast<QWidget *>(this)
                          : c.place == Place::Auction ? auction
                                                      : extra;
        QWidget *control = nullptr;
        if (c.kind == Kind::Combo) {
            auto *combo = new QComboBox(parent);
            bindCombo(combo, c.fieldName);
            control = combo;
        } else {
            auto *edit = new QLineEdit(parent);
            bindLine(edit, c.fieldName);
            control = edit;
        }
        control->setObjectName(QString::fromUtf16(c.object));
        switch (c.place) {
        case Place::Left:
            left->addWidget(label(QString::fromUtf16(c.caption), this), row++, 0, 1, 2);
            left->addWidget(control, row++, 0, 1, 2);
            break;
        case Place::Auction:
            auctionGrid->addWidget(label(QString::fromUtf16(c.caption), auction), c.row, 0);
            auctionGrid->addWidget(control, c.row, 1);
            break;
        case Place::ExtraName: extraGrid->addWidget(control, c.row, 0); break;
        case Place::ExtraValue: extraGrid->addWidget(control, c.row, 1); break;
        }
    }
    m_gruppe = findChild<QComboBox *>(u"artikelgruppe"_qs);
    m_z1w = findChild<QComboBox *>(u"z1w"_qs);
    m_z2w = findChild<QComboBox *>(u"z2w"_qs);
    m_z3w = findChild<QComboBox *>(u"z3w"_qs);
    row = buildPriceNote(left, row);
    row = buildPicture(left, row);

    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(u"DBMemo1"_qs);
    m_notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_notes->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on, as in every other field; a description needs no tabs.
    m_notes->setTabChangesFocus(true);
    m_fieldOf.insert(m_notes, field::NOTES);
    // QPlainTextEdit has no signal for typing alone: textChanged also comes from the
    // setPlainText() in refresh(). Without the m_loading test, showing an article would write it
    // back and put the table into editing.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            userEdited(field::NOTES, m_notes->toPlainText());
    });
    left->addWidget(label(u"6) Artikelbeschreibung:"_qs, this), row++, 0, 1, 2);
    left->addWidget(m_notes, row++, 0, 1, 2);
    // row is already one past the description (13), so row - 1 gives the spare height to the memo.
    left->setRowStretch(row - 1, 1);

    right->addWidget(auction);
    right->addWidget(extra);
    right->addStretch();
    orderControls();
}

// The returned layout has no parent yet; it gets one when build() adds it to the outer layout. The
// buttons are children of the tab or of the bar from the start.
QHBoxLayout *ArticleTab::buildNavigator()
{
    // Navigator bar with the two order buttons after it.
    auto *navRow = new QHBoxLayout;
    auto *nav = new QWidget(this);
    nav->setObjectName(u"HalcyonNavigator1"_qs);
    auto *navLayout = new QHBoxLayout(nav);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navLayout->setSpacing(2);
    for (const NavButton &b : kNavButtons) {
        auto *button = new QToolButton(nav);
        const QString key = QString::fromLatin1(b.key);
        button->setObjectName(u"nav_"_qs + key);
        button->setIcon(navigatorIcon(key));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setAccessibleName(QString::fromUtf8(b.hint));
        button->setMinimumSize(32, 28);
        connect(button, &QToolButton::clicked, this, [this, key] { navigate(key); });
        navLayout->addWidget(button);
        m_nav.insert(key, button);
    }
    navRow->addWidget(nav);
    auto *sortieren = new QPushButton(u"Sortieren"_qs, this);
    sortieren->setObjectName(u"Button3"_qs);
    connect(sortieren, &QPushButton::clicked, this, [this] { Button3Click(); });
    auto *unsortiert = new QPushButton(u"Unsortiert"_qs, this);
    unsortiert->setObjectName(u"Button6"_qs);
    connect(unsortiert, &QPushButton::clicked, this, [this] { Button6Click(); });
    navRow->addSpacing(12);
    navRow->addWidget(sortieren);
    navRow->addWidget(unsortiert);
    navRow->addStretch();
    return navRow;
}

// Adds the hidden note below the price and returns the next free row, as buildPicture() does.
// Needs DBEdit3 to exist.
int ArticleTab::buildPriceNote(QGridLayout *left, int row)
{
    // A price the pages cannot read is said at once, not only at the next
    // export; the article is stored all the same, as typed.
    m_preisHinweis = new QLabel(this);
    m_preisHinweis->setObjectName(u"preisHinweis"_qs);
    m_preisHinweis->setTextFormat(Qt::PlainText);
    m_preisHinweis->setWordWrap(true);
    m_preisHinweis->setStyleSheet(u"color: #a01010;"_qs);
    m_preisHinweis->setVisible(false);
    left->addWidget(m_preisHinweis, row++, 0, 1, 2);
    auto *preis = findChild<QLineEdit *>(u"DBEdit3"_qs);
    // textChanged and not textEdited: the note must also follow the price when refresh() puts
    // another article into the field.
    connect(preis, &QLineEdit::textChanged, this, [this](const QString &text) { updatePriceNote(text); });
    return row;
}

void ArticleTab::updatePriceNote(const QString &text)
{
    const QString note = priceNote(text);
    m_preisHinweis->setText(note);
    m_preisHinweis->setVisible(!note.isEmpty());
}

QString ArticleTab::priceNote(const QString &preis)
{
    // The export's own words for it.
    try {
        // The price that is read is thrown away; what counts is whether reading it raises an
        // Error, whose message becomes the note. An empty result means there is nothing to say,
        // and updatePriceNote() then hides the label.
        readPrice(preisText(preis), userLocale());
    } catch (const Error &e) {
        return e.message();
    }
    return QString();
}

int ArticleTab::buildPicture(QGridLayout *left, int row)
{
    left->addWidget(label(u"5) Artikelbild (erscheint über der Beschreibung)"_qs, this), row++, 0, 1, 2);
    auto *pictureRow = new QHBoxLayout;
    m_bild = new FieldDisplay(this);
    m_bild->setObjectName(u"DBText12"_qs);
    m_bild->setMinimumWidth(160);
    // As high as the edits above it, not as the preview beside it.
    m_bild->setFixedHeight(findChild<QLineEdit *>(u"DBEdit1"_qs)->sizeHint().height());
    m_bild->setContentsMargins(4, 0, 4, 0);
    m_bild->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *keinBild = new QPushButton(u"Kein Bild"_qs, this);
    keinBild->setObjectName(u"Button1"_qs);
    connect(keinBild, &QPushButton::clicked, this, [this] { Button1Click(); });
    auto *bildwahl = new QPushButton(u"Bildwahl"_qs, this);
    bildwahl->setObjectName(u"DBEdit4wahl"_qs);
    connect(bildwahl, &QPushButton::clicked, this, [this] { DBEdit4wahlClick(); });
    m_preview = new QLabel(this);
    m_preview->setObjectName(u"bildvorschau"_qs);
    m_preview->setFixedSize(96, 96);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    auto *pictureLine = new QHBoxLayout;
    pictureLine->addWidget(m_bild, 1);
    pictureLine->addWidget(keinBild);
    pictureLine->addWidget(bildwahl);
    auto *pictureLeft = new QVBoxLayout;
    pictureLeft->addLayout(pictureLine);
    pictureLeft->addStretch();
    pictureRow->addLayout(pictureLeft, 1);
    pictureRow->addWidget(m_preview, 0, Qt::AlignTop);
    left->addLayout(pictureRow, row++, 0, 1, 2);
    // In the map for refresh() alone: a label sends no edits back. BILD is written by the
    // "Bildwahl" and "Kein Bild" commands and by nothing typed here.
    m_fieldOf.insert(m_bild, field::BILD);
    return row;
}

// Must be the last step of build(): a name that is not found stops a debug build in the assertion.
void ArticleTab::orderControls()
{
    auto named = [this](const char16_t *name) {
        auto *w = findChild<QWidget *>(QString::fromUtf16(name));
        Q_ASSERT(w);
        return w;
    };
    QList<QWidget *> order;
    for (const char16_t *name : kFocusOrder)
        order << named(name);
    for (const NavButton &b : kNavButtons)
        order << m_nav[QString::fromLatin1(b.key)];
    order << named(u"Button3") << named(u"Button6");
    // setTabOrder() links two widgets at a time, so the chain has to be laid from front to back.
    // The 17 fields, 8 navigator buttons and 2 order buttons make 27 entries and 26 links.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (const char16_t *name : kClipboardControls)
        m_clipboardControls << named(name);
    // In a combo box it is the inner line edit that gets the right click, so the filter goes
    // there. eventFilter() finds the way back to the combo through m_controlOf.
    for (QWidget *w : std::as_const(m_clipboardControls)) {
        QWidget *target = w;
        if (auto *combo = qobject_cast<QComboBox *>(w))
            target = combo->lineEdit();
        target->setContextMenuPolicy(Qt::DefaultContextMenu);
        target->installEventFilter(this);
    }
}

void ArticleTab::bindLine(QLineEdit *edit, const QString &fieldName)
{
    m_fieldOf.insert(edit, fieldName);
    // textEdited comes from the user's input and not from setText(), so what refresh() writes does
    // not return to the table. fieldName is captured by copy, since the connection outlives this
    // call.
    connect(edit, &QLineEdit::textEdited, this,
            [this, fieldName](const QString &text) { userEdited(fieldName, text); });
}

void ArticleTab::bindCombo(QComboBox *combo, const QString &fieldName)
{
    // Must come first: lineEdit() is null until the combo box is editable. NoInsert keeps typed
    // text out of the drop-down, whose entries come from m_lists.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    m_fieldOf.insert(combo, fieldName);
    m_controlOf.insert(combo->lineEdit(), combo);
    connect(combo->lineEdit(), &QLineEdit::textEdited, this,
            [this, fieldName](const QString &text) { userEdited(fieldName, text); });
    // Choosing an entry does not raise textEdited, so it needs a connection of its own. activated
    // is sent for the user's choice and not for setCurrentIndex(), which showInCombo() calls.
    connect(combo, &QComboBox::activated, this,
            [this, combo, fieldName](int) { userEdited(fieldName, combo->currentText()); });
}

// The refresh follows a failed command too, since the command may have stopped halfway and the
// page must show what the table now holds. The post report comes last, so that its box opens over
// a page that is up to date.
void ArticleTab::guarded(const std::function<void()> &command)
{
    showErrors(m_dialogs, command);
    refresh();
    showPostReport();
}

void ArticleTab::userEdited(const QString &fieldName, const QString &text)
{
    if (m_loading || !m_table.isOpen())
        return;
    const bool taken = showErrors(m_dialogs, [&] {
        // The first change to a browsed article opens the edit; later ones find the table out of
        // Browsing and just write the text. m_editedHere is set last, so a refused change does not
        // set it.
        if (m_table.state() == ArticleTable::State::Browsing)
            m_table.edit();
        m_table.setFieldText(fieldName, text);
        m_editedHere = true;
    });
    // Puts the table's text back into the control when the change was refused.
    if (!taken) {
        refresh();
        return;
    }
    updateNavigator();
}

void ArticleTab::refresh()
{
    // Held until the controls are filled; the memo's textChanged would otherwise reach
    // userEdited().
    m_loading = true;
    const bool open = m_table.isOpen();
    for (auto it = m_fieldOf.cbegin(); it != m_fieldOf.cend(); ++it) {
        const QString value = open ? m_table.fieldText(it.value()) : QString();
        // The width limits what can be typed. With no positive width, as with a closed table (-1),
        // the limit is 32767, the default of QLineEdit.
        const int width = open ? m_table.fieldWidth(it.value()) : -1;
        if (auto *edit = qobject_cast<QLineEdit *>(it.key())) {
            // Nothing is cut silently when the article is posted.
            edit->setMaxLength(width > 0 ? width : 32767);
            // Setting the text moves the cursor to the end and drops the undo history, so a
            // control that already shows the value is left alone.
            if (edit->text() != value)
                edit->setText(value);
        } else if (auto *combo = qobject_cast<QComboBox *>(it.key())) {
            combo->lineEdit()->setMaxLength(width > 0 ? width : 32767);
            showInCombo(combo, value);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(it.key())) {
            if (memo->toPlainText() != value)
                memo->setPlainText(value);
        } else if (auto *text = qobject_cast<QLabel *>(it.key())) {
            text->setText(value);
        }
    }
    m_loading = false;
    // An edit left without posting has nothing to tell.
    if (!open || m_table.state() == ArticleTable::State::Browsing)
        m_editedHere = false;
    // Comes after the loop because it reads the picture's name from the label that the loop has
    // just filled.
    updatePicture();
    updateNavigator();
}

void ArticleTab::refreshLists()
{
    m_loading = true;
    const QPair<QComboBox *, const QStringList *> pairs[] = {
        {m_gruppe, &m_lists.gruppe}, {m_z1w, &m_lists.z1}, {m_z2w, &m_lists.z2}, {m_z3w, &m_lists.z3}};
    for (const auto &[combo, list] : pairs) {
        // clear() empties the edit text along with the entries. The text is taken from the control
        // and not from the table, and is put back even when the new list lacks it.
        const QString text = combo->currentText();
        combo->clear();
        combo->addItems(*list);
        showInCombo(combo, text);
    }
    m_loading = false;
}

void ArticleTab::updateNavigator()
{
    const bool open = m_table.isOpen();
    const bool editing = open && m_table.state() != ArticleTable::State::Browsing;
    // An empty table counts as standing at both ends, which disables all four moves. The test for
    // a closed table comes first, so a closed one is not asked for its position.
    const bool atFirst = !open || m_table.atBegin() || m_table.isEmpty();
    const bool atLast = !open || m_table.atEnd() || m_table.isEmpty();
    m_nav[u"first"_qs]->setEnabled(!atFirst);
    m_nav[u"prior"_qs]->setEnabled(!atFirst);
    m_nav[u"next"_qs]->setEnabled(!atLast);
    m_nav[u"last"_qs]->setEnabled(!atLast);
    // Adding, deleting and searching wait until an open edit is posted, while the moves stay
    // available during it.
    m_nav[u"insert"_qs]->setEnabled(open && !editing);
    m_nav[u"delete"_qs]->setEnabled(open && !editing && !m_table.isEmpty());
    m_nav[u"find"_qs]->setEnabled(open && !editing);
    m_nav[u"post"_qs]->setEnabled(editing);
}

void ArticleTab::updatePicture()
{
    const QString name = m_bild->text();
    QPixmap pixmap;
    // The name is appended to the folder as it is, so dataFolder must end in a separator. A name
    // with a slash or backslash is not loaded and gives "?", like a picture that cannot be read;
    // no name at all leaves the preview blank.
    if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\'))
        pixmap.load(m_paths.dataFolder + name);
    if (pixmap.isNull()) {
        m_preview->setPixmap(QPixmap());
        m_preview->setText(name.isEmpty() ? QString() : u"?"_qs);
    } else {
        // Fits the picture into the 96 by 96 field without distorting it: 400 by 200 becomes 96 by
        // 48.
        m_preview->setPixmap(pixmap.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

void ArticleTab::navigate(const QString &button)
{
    if (!m_table.isOpen())
        return;
    // Kept out of guarded() because the search asks for its text first and opens its own guarded()
    // afterwards; a cancelled question thus changes nothing.
    if (button == u"find") {
        HalcyonNavigator1FindClick();
        return;
    }
    guarded([&] {
        if (button == u"first")
            m_table.first();
        else if (button == u"prior")
            m_table.prior();
        else if (button == u"next")
            m_table.next();
        else if (button == u"last")
            m_table.last();
        else if (button == u"insert") {
            m_table.insert();
            // The new article is typed from its first field on.
            m_gruppe->setFocus(Qt::OtherFocusReason);
        } else if (button == u"delete") {
            if (m_dialogs.okCancel(u"Delete record?"_qs))
                m_table.remove();
        } else if (button == u"post")
            m_table.post();
    });
}

void ArticleTab::artikeldatenAfterOpen()
{
    // The order matters: the lists are gathered from the table, then copied into the combo boxes,
    // and last the article's own values are shown in them.
    m_lists.afterOpen(m_table);
    refreshLists();
    refresh();
}

// Runs as the table's hook while a post is under way. It therefore only queues the report;
// showPostReport() shows it once the command is over.
void ArticleTab::artikeldatenAfterPost()
{
    m_lists.afterPost(m_table.fieldText(field::GRUPPE), m_table.fieldText(field::Z1), m_table.fieldText(field::Z2),
                      m_table.fieldText(field::Z3));
    refreshLists();
    // Posts of the import's own rows are told by the import.
    if (!m_editedHere)
        return;
    // Cleared before the test for changes, so that a post without any does not leave the mark
    // standing for the next one.
    m_editedHere = false;
    const QList<TextChange> changes = m_table.postedChanges();
    if (changes.isEmpty())
        return;
    QString text = u"Der Artikel \"%1\" (Nummer \"%2\") wurde nicht ganz wie eingegeben gespeichert:"_qs.arg(
        trimmed32(m_table.fieldText(field::NAME)), trimmed32(m_table.fieldText(field::NUMMER)));
    for (const TextChange &c : changes)
        text += u'\n' + describeChange(c);
    m_postReport << text;
}

void ArticleTab::showPostReport()
{
    if (m_postReport.isEmpty())
        return;
    const QString text = m_postReport.join(u"\n\n"_qs);
    // Emptied before the box opens: should another call come while it is showing, it finds nothing
    // and does not repeat the report.
    m_postReport.clear();
    m_dialogs.message(text);
}

void ArticleTab::HalcyonNavigator1FindClick()
{
    // Cancelling gives no value and ends here; an empty text is a value and is searched for. A
    // name that is not found is told in a message and is not treated as an error.
    const auto text = m_dialogs.input(u"Artikelsuche"_qs, u"Wie heißt der gesúchte Artikel"_qs, QString());
    if (!text)
        return;
    guarded([&] {
        if (!m_table.locate(field::NAME, *text))
            m_dialogs.message(u"Suchbegriff nicht gefunden"_qs);
    });
}

void ArticleTab::Button3Click()
{
    guarded([&] { m_table.chooseOrder(field::GRUPPE); });
}

void ArticleTab::Button6Click()
{
    // No field name means no order, the counterpart of the order by GRUPPE above.
    guarded([&] { m_table.chooseOrder(QString()); });
}

void ArticleTab::DBEdit4wahlClick()
{
    guarded([&] {
        m_table.edit();
        const auto chosen = m_dialogs.openFile(QString(), pictureFilters(), QString(), true);
        if (!chosen)
            return; // stays in editing, unchanged
        // Unlike the shell, a failed copy ends the command before BILD names
        // a picture that is not in the data folder.
        CopyJob().copyOne(*chosen, m_paths.dataFolder);
        // BILD takes the bare file name, the form in which updatePicture() looks for it in the
        // data folder. The mark has to be set before post(), whose hook reads it to decide whether
        // a name stored differently is reported.
        m_table.setFieldText(field::BILD, fileNamePart(*chosen));
        m_editedHere = true;
        m_table.post();
    });
}

void ArticleTab::Button1Click()
{
    guarded([&] {
        m_table.edit();
        // Empties the field alone; the picture file in the data folder is not touched.
        m_table.setFieldText(field::BILD, QString());
        m_table.post();
    });
}

// Returns the bound control with the focus, or null. When the application has no focus widget, the
// one its window remembers is used. An inner line edit is turned into its combo box, the form in
// which m_fieldOf and m_clipboardControls know it.
QWidget *ArticleTab::focusedControl() const
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        w = window() ? window()->focusWidget() : nullptr;
    if (w && m_controlOf.contains(w))
        return m_controlOf.value(w);
    return w;
}

// An empty name tells the callers that the control, null included, is not one of those that can be
// copied or pasted.
QString ArticleTab::clipboardField(const QWidget *control) const
{
    for (QWidget *w : m_clipboardControls)
        if (w == control)
            return m_fieldOf.value(w);
    return QString();
}

void ArticleTab::kopClick()
{
    QWidget *control = focusedControl();
    const QString fieldName = clipboardField(control);
    if (fieldName.isEmpty())
        return;
    // The memo's selection separates lines with U+2029, which other programs may not take for a
    // line end, so it is replaced by a newline. Without a selection the clipboard keeps what it
    // had.
    QString selected;
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        selected = edit->selectedText();
    else if (auto *combo = qobject_cast<QComboBox *>(control))
        selected = combo->lineEdit()->selectedText();
    else if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        selected = memo->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
    if (!selected.isEmpty())
        QApplication::clipboard()->setText(selected);
}

// Replaces the whole field and not just the selection, and stores the article at once. The text
// goes to the table; the control gets it from the refresh in guarded(). When the focus is on no
// bound control, nothing is pasted, but edit() and post() still run.
void ArticleTab::einfgClick()
{
    QWidget *control = focusedControl();
    const QString fieldName = clipboardField(control);
    guarded([&] {
        m_table.edit();
        if (!fieldName.isEmpty()) {
            m_table.setFieldText(fieldName, trimPasted(QApplication::clipboard()->text()));
            m_editedHere = true;
            if (control)
                control->setFocus();
        }
        m_table.post();
    });
}

void ArticleTab::showContextMenu(QWidget *control, const QPoint &globalPos)
{
    // Both commands find their field through the focus, so the control that was clicked must have
    // it before the menu opens. A dismissed menu returns null, which matches neither entry.
    control->setFocus(Qt::MouseFocusReason);
    QMenu menu(this);
    menu.setObjectName(u"einf"_qs);
    QAction *kop = menu.addAction(u"Kopieren"_qs);
    kop->setObjectName(u"kop"_qs);
    QAction *einfg = menu.addAction(u"Einfügen"_qs);
    einfg->setObjectName(u"einfg"_qs);
    QAction *chosen = menu.exec(globalPos);
    if (chosen == kop)
        kopClick();
    else if (chosen == einfg)
        einfgClick();
}

bool ArticleTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ContextMenu) {
        auto *w = qobject_cast<QWidget *>(watched);
        // A line edit inside a combo box gives the combo; any other widget is not in the map and
        // stands for itself. Returning true keeps Qt's own edit menu from opening as well.
        QWidget *control = m_controlOf.value(w, w);
        showContextMenu(control, static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace venalto
