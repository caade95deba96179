// The tab pages of the main window and the mapping between their controls
// and ProjectSettings.
#include "app/PlainLabel.h"
#include "app/RadioGroup.h"
#include "app/ReadOnlyCheckBox.h"
#include "app/Thaupt.h"
#include "platform/Text.h"
#include "platform/ftp/RemoteFolder.h"
#include "project/Iban.h"
#include "project/ProjectFile.h"
#include "project/RechtTexte.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace venalto {

using PS = ProjectSettings;

namespace {

// The small builders here return widgets without a parent. They get one when their layout is
// installed on a widget, which also makes them reachable by findChild() from there.
QLabel *heading(const QString &text, const QString &objectName)
{
    QLabel *l = plainLabel(text, objectName);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    l->setFont(f);
    return l;
}

QPushButton *button(const QString &text, const QString &objectName)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    return b;
}

// A page whose content keeps its natural width at the top left; with
// fillHeight it takes the page's whole height. On a screen too small for
// it the page scrolls, so that the window fits 1280 x 720.
QWidget *page(const QString &objectName, QLayout *content, bool fillHeight = false)
{
    auto *p = new QWidget;
    p->setObjectName(objectName);
    auto *inner = new QWidget;
    inner->setObjectName(objectName + u"Inhalt"_qs);
    auto *grid = new QGridLayout(inner);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->addLayout(content, 0, 0);
    // The empty column 1 takes the spare width, so the content is not stretched sideways. The next
    // line does the same for the height: the empty row 1 takes it, or with fillHeight the
    // content's own row 0.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(fillHeight ? 0 : 1, 1);
    auto *scroll = new QScrollArea(p);
    scroll->setObjectName(objectName + u"Rollbereich"_qs);
    scroll->setWidget(inner);
    // Lets the inner widget grow with the page; without it the widget would stay at its preferred
    // size and the stretches of the grid would have nothing to hand out.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's own background, not the viewport's.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget(), which switches this property on for the widget it is given.
    inner->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(p);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    return p;
}

QGroupBox *box(const QString &title = QString())
{
    return new QGroupBox(title);
}

// The lines of a memo as the user sees them; a final line break does not
// start a further line.
QStringList memoLines(const QPlainTextEdit *memo)
{
    // toPlainText() would turn non-breaking blanks into plain ones.
    QString text = memo->document()->toRawText();
    // The raw text separates paragraphs with U+2029 and line breaks inside a paragraph with
    // U+2028. Both become a plain line feed, so "a", U+2029, "b" is split into the two lines "a"
    // and "b".
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return splitLines(text);
}

// The counterpart of memoLines(), built so that a list survives the round trip. The lines "a" and
// "" join to "a\n", which would be read back as "a" alone; the extra line feed gives "a\n\n" and
// so both lines again.
void setMemoLines(QPlainTextEdit *memo, const QStringList &lines)
{
    QString text = lines.join(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        text += u'\n';
    memo->setPlainText(text);
}

} // namespace

// What differs between the two shipping tabs. The prefix goes in front of the object names, so
// that the same control on both tabs can be told apart: "nn" for the domestic side, "ann" for the
// one abroad.
struct Thaupt::VersandFields {
    QString page, heading, ordersCaption, prefix;
    ShippingSide side;
};

// Creates the control and enters it with its ProjectSettings member in m_texts. settings() and
// setSettings() walk that list, so a text field made here is loaded and saved without further
// code; a line edit made in another way would need its own lines in both.
QLineEdit *Thaupt::textField(QString PS::*field, const QString &objectName)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setMinimumWidth(340);
    m_texts.emplace_back(field, edit);
    return edit;
}

// The check box counterpart of textField(): the pair in m_flags is what carries the value to and
// from the project.
QCheckBox *Thaupt::flagField(bool PS::*field, const QString &objectName, const QString &caption)
{
    auto *check = new QCheckBox(caption);
    check->setObjectName(objectName);
    m_flags.emplace_back(field, check);
    return check;
}

QPlainTextEdit *Thaupt::linesField(QStringList PS::*field, const QString &objectName)
{
    auto *memo = new QPlainTextEdit;
    memo->setObjectName(objectName);
    // Wrapping is for display. memoLines() reads the document and not the rows on screen, so a
    // long line that wraps stays one line in the project.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    memo->setMinimumSize(560, 160);
    m_lines.emplace_back(field, memo);
    return memo;
}

// The order of the addTab() calls is the order of the tabs. The article page is added as an empty
// widget and kept in m_artikel, which showPages() makes current the first time.
void Thaupt::buildPages()
{
    m_pages->addTab(buildAnschrift(), u"Anschrift"_qs);
    m_pages->addTab(buildBankdaten(), u"Bankdaten"_qs);
    m_pages->addTab(buildFtpdaten(), u"FTP Daten"_qs);
    m_artikel = new QWidget;
    m_artikel->setObjectName(u"artikel"_qs);
    m_pages->addTab(m_artikel, u"Artikeleingabe"_qs);
    m_pages->addTab(
        buildVersand({u"versandi"_qs, u"Geben Sie hier Ihre Versandmodalitäten für Bestellungen im Inland ein."_qs,
                      u"Ich unterstütze Bestellungen aus dem Inland"_qs, u""_qs, ShippingSide::Domestic}),
        u"Versand Inland"_qs);
    m_pages->addTab(buildVersand({u"versanda"_qs,
                                  u"Geben Sie hier Ihre Versandmodalitäten für Bestellungen aus dem Ausland ein."_qs,
                                  u"Ich unterstütze Bestellungen aus dem Ausland"_qs, u"a"_qs, ShippingSide::Abroad}),
                    u"Versand Ausland"_qs);
    m_pages->addTab(buildOptionenA(), u"Optionen A"_qs);
    m_pages->addTab(buildOptionenB(), u"Optionen B"_qs);
    m_pages->addTab(buildRecht(), u"Recht && Euro"_qs); // "&&" shows one "&", no shortcut
    // The check box of the mode starts unchecked and sends no toggled() for that, so the state
    // without the mode is set by hand. It has to be the last step: showRecht() dereferences
    // controls that it finds by name on several of the pages.
    showRecht(false);
}

// Turns a table of rows into a group with one labelled text field per row. The name in the row
// becomes the field's object name, by which callers find it again with findChild(), and with
// "Label" appended that of its label.
QGroupBox *Thaupt::formBox(std::initializer_list<FormRow> rows)
{
    auto *group = box();
    auto *form = new QFormLayout(group);
    for (const FormRow &r : rows) {
        const QString name = QString::fromUtf16(r.name);
        QLineEdit *edit = textField(r.field, name);
        QLabel *l = plainLabel(QString::fromUtf16(r.label), name + u"Label"_qs);
        l->setBuddy(edit);
        form->addRow(l, edit);
    }
    return group;
}

QWidget *Thaupt::buildAnschrift()
{
    auto *v = new QVBoxLayout;
    v->addWidget(formBox({
        {&PS::name, u"name", u"Name / Firma:"},
        {&PS::strasse, u"strasse", u"Straße und Nr.:"},
        {&PS::plz, u"plz", u"PLZ:"},
        {&PS::ort, u"ort", u"Wohnort:"},
        {&PS::telefon, u"telefon", u"Telefon:"},
        {&PS::telefax, u"telefax", u"Telefax:"},
        {&PS::email, u"email", u"E-Mail Adresse:"},
    }));
    return page(u"anschrift"_qs, v);
}

// The group with IBAN and BIC is kept in m_rechtBank, because showRecht() shows it with the mode
// on and hides it otherwise.
QWidget *Thaupt::buildBankdaten()
{
    auto *v = new QVBoxLayout;
    v->addWidget(formBox({
        {&PS::bank, u"bank", u"Kreditinstitut:"},
        {&PS::konto, u"konto", u"Kontonummer:"},
        {&PS::blz, u"blz", u"Bankleitzahl:"},
    }));
    QGroupBox *sepa = formBox({
        {&PS::iban, u"iban", u"IBAN:"},
        {&PS::bic, u"bic", u"BIC:"},
    });
    sepa->setObjectName(u"rechtBank"_qs);
    sepa->setTitle(u"Für den Shop nach heutigem Recht (Vorauskasse)"_qs);
    m_ibanHinweis = plainLabel(QString(), u"ibanHinweis"_qs);
    m_ibanHinweis->setWordWrap(true);
    // Row 1 lies directly under the IBAN in row 0; the BIC moves down to row 2.
    static_cast<QFormLayout *>(sepa->layout())->insertRow(1, QString(), m_ibanHinweis);
    QLineEdit *iban = sepa->findChild<QLineEdit *>(u"iban"_qs);
    // textChanged also comes when setSettings() fills the field, so the note follows a loaded
    // project as well as typing.
    connect(iban, &QLineEdit::textChanged, this,
            [this](const QString &t) { m_ibanHinweis->setText(ibanNote(checkIban(t))); });
    m_rechtBank = sepa;
    v->addWidget(sepa);
    return page(u"bankdaten"_qs, v);
}

QWidget *Thaupt::buildFtpdaten()
{
    QGroupBox *group = formBox({
        {&PS::ftpserver, u"ftpserver", u"FTP-Server:"},
        {&PS::username, u"username", u"Username:"},
        {&PS::passwort, u"passwort", u"Passwort:"},
        {&PS::ftpordner, u"ftpordner", u"Zielverzeichniss:"},
    });
    // Affects the display alone; text(), which settings() reads, still returns the password as
    // typed.
    group->findChild<QLineEdit *>(u"passwort"_qs)->setEchoMode(QLineEdit::Password);
    auto *v = new QVBoxLayout;
    v->addWidget(group);
    QLabel *note = plainLabel(
        u"Sollte Zielverzeichniss leer bleiben, so werden die Seiten ins Stammverzeichniss hochgeladen!"_qs,
        u"ftpHinweis"_qs);
    v->addWidget(note);
    v->addSpacing(12);
    v->addWidget(buildTransport());
    v->addSpacing(12);
    v->addWidget(buildSync());
    return page(u"ftpdaten"_qs, v);
}

namespace {
const QString kPlainFtpNote = QStringLiteral(
    "Bei FTP gehen Ihr Passwort und alle Seiten unverschlüsselt über das Netz. Bietet Ihr "
    "Anbieter FTP mit TLS oder SFTP an, wählen Sie es hier.");
}

// Builds the choice of protocol, the port and the trusted server. The port and the fingerprint are
// ordinary text fields of m_texts, while the protocol is a combo box that settings() and
// setSettings() handle by name.
QGroupBox *Thaupt::buildTransport()
{
    auto *group = box(u"Verbindung"_qs);
    group->setObjectName(u"verbindung"_qs);
    auto *form = new QFormLayout(group);
    m_protokoll = new QComboBox;
    m_protokoll->setObjectName(u"protokoll"_qs);
    // The index of the entry is what the project stores and what protokollChanged() compares with
    // UploadProtocol, so the entries have to stay in the order of that enum.
    m_protokoll->addItems({u"FTP"_qs, u"FTP mit TLS (FTPS, explizit)"_qs, u"SFTP (SSH)"_qs});
    QLabel *protokollLabel = plainLabel(u"Protokoll:"_qs, u"protokollLabel"_qs);
    protokollLabel->setBuddy(m_protokoll);
    form->addRow(protokollLabel, m_protokoll);

    m_port = textField(&PS::port, u"port"_qs);
    // Keeps letters and numbers above 65535 from being typed. The field may still be left empty;
    // it is then stored as an empty string, and the grey placeholder shows the usual port.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_port->setMinimumWidth(80);
    m_port->setMaximumWidth(120);
    QLabel *portLabel = plainLabel(u"Port:"_qs, u"portLabel"_qs);
    portLabel->setBuddy(m_port);
    form->addRow(portLabel, m_port);

    m_fingerabdruck = textField(&PS::fingerabdruck, u"fingerabdruck"_qs);
    // The trader cannot type here. The value comes from setSettings() or setTrustedFingerprint(),
    // and the button below empties it, which works on a read-only field because the restriction
    // concerns user input alone.
    m_fingerabdruck->setReadOnly(true);
    m_fingerabdruck->setPlaceholderText(u"noch keinem Server vertraut"_qs);
    m_fingerabdruck->setMinimumWidth(420);
    QPushButton *forget = button(u"Vertrauen zurücksetzen"_qs, u"fingerabdruckZuruecksetzen"_qs);
    connect(forget, &QPushButton::clicked, m_fingerabdruck, &QLineEdit::clear);
    auto *trustRow = new QHBoxLayout;
    trustRow->addWidget(m_fingerabdruck, 1);
    trustRow->addWidget(forget);
    QLabel *trustLabel = plainLabel(u"Vertrauter Server:"_qs, u"fingerabdruckLabel"_qs);
    trustLabel->setBuddy(m_fingerabdruck);
    form->addRow(trustLabel, trustRow);
    // The form hosting providers give: to compare without converting.
    QLabel *hex = plainLabel(QString(), u"fingerabdruckHex"_qs);
    hex->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hex->hide();
    form->addRow(hex);
    // Follows the field through its signal, so loading a project, trusting a server and resetting
    // the trust each update the line. When hexFingerprint() yields nothing, the line is hidden.
    connect(m_fingerabdruck, &QLineEdit::textChanged, hex, [hex](const QString &fingerprint) {
        const QString digits = hexFingerprint(fingerprint);
        hex->setText(digits.isEmpty() ? QString() : u"SHA-256 (hexadezimal): %1"_qs.arg(digits));
        hex->setVisible(!digits.isEmpty());
    });

    m_unverschluesselt = plainLabel(kPlainFtpNote, u"ftpUnverschluesselt"_qs);
    m_unverschluesselt->setWordWrap(true);
    m_unverschluesselt->setStyleSheet(u"color: #a01010;"_qs);
    form->addRow(m_unverschluesselt);

    // currentIndexChanged also fires when setSettings() selects an entry, whereas activated comes
    // from the user alone. A pick by the trader that changes the entry thus runs the function
    // twice, and the notice can appear in the second call; loading a project brings up no dialog.
    connect(m_protokoll, &QComboBox::currentIndexChanged, this, [this](int index) { protokollChanged(index, false); });
    connect(m_protokoll, &QComboBox::activated, this, [this](int index) { protokollChanged(index, true); });
    // Entry 0 became current while the signals were not yet connected, so the first state is set
    // by hand. m_port and m_unverschluesselt must exist by now, since the function uses both.
    protokollChanged(0, false);
    return group;
}

QGroupBox *Thaupt::buildSync()
{
    auto *group = box(u"Hochladen"_qs);
    group->setObjectName(u"hochladenOptionen"_qs);
    auto *v = new QVBoxLayout(group);
    v->addWidget(
        flagField(&PS::abgleich, u"abgleich"_qs, u"Nur Änderungen hochladen (und entfernte Seiten löschen)"_qs));
    QLabel *note = plainLabel(u"Gelöscht werden nur Seiten, die Venalto selbst hochgeladen hat; Ihre "
                              u"eigenen Dateien auf dem Server bleiben."_qs,
                              u"abgleichHinweis"_qs);
    note->setWordWrap(true);
    v->addWidget(note);

    auto *row = new QHBoxLayout;
    m_verbindungen = new QSpinBox;
    m_verbindungen->setObjectName(u"verbindungen"_qs);
    // The same limits as in setSettings(), which brings a stored number into this range before it
    // reaches the box.
    m_verbindungen->setRange(1, 4);
    m_verbindungen->setValue(1);
    QLabel *verbindungenLabel = plainLabel(u"Gleichzeitige Verbindungen:"_qs, u"verbindungenLabel"_qs);
    verbindungenLabel->setBuddy(m_verbindungen);
    row->addWidget(verbindungenLabel);
    row->addWidget(m_verbindungen);
    row->addWidget(plainLabel(u"(1 bis 4; manche Anbieter erlauben nur eine)"_qs, u"verbindungenHinweis"_qs));
    row->addStretch(1);
    v->addLayout(row);

    auto *dryRow = new QHBoxLayout;
    QPushButton *dry = button(u"Probelauf: zeigen, was gesendet und gelöscht würde"_qs, u"probelaufKnopf"_qs);
    // Goes through triggered() like a menu command, so it is dropped while a run is on and
    // otherwise calls the handler set for "probelauf".
    connect(dry, &QPushButton::clicked, this, [this] { triggered(u"probelauf"_qs); });
    dryRow->addWidget(dry);
    dryRow->addStretch(1);
    v->addLayout(dryRow);
    return group;
}

// Adjusts the warning and the port hint to the protocol. The port is only a placeholder: 22 for
// SFTP, 21 for both kinds of FTP. A number the trader has entered stays when the protocol changes.
void Thaupt::protokollChanged(int index, bool chosenByUser)
{
    const bool plain = index == int(UploadProtocol::Ftp);
    m_unverschluesselt->setVisible(plain);
    m_port->setPlaceholderText(index == int(UploadProtocol::Sftp) ? u"22"_qs : u"21"_qs);
    // Said once, when the trader picks plain FTP; the note on the tab stays.
    if (plain && chosenByUser && !m_plainFtpNoticeShown) {
        // Set before the dialog opens, so that a further choice made while it is up cannot bring a
        // second one. Nothing here resets the flag, so the notice comes once in the life of the
        // window, not once per project.
        m_plainFtpNoticeShown = true;
        dialogs().information(u"Venalto"_qs, kPlainFtpNote);
    }
}

// Writing to the field is enough: settings() reads it from there, and its textChanged signal
// refreshes the hexadecimal line. With a project open, a new value counts as an unsaved change.
void Thaupt::setTrustedFingerprint(const QString &fingerprint)
{
    m_fingerabdruck->setText(fingerprint);
}

// Builds either shipping tab. shippingFields() picks the project members of the side, and the
// prefix keeps the object names apart, so both tabs share this one layout.
QWidget *Thaupt::buildVersand(const VersandFields &tab)
{
    const ShippingFields &f = shippingFields(tab.side);
    const QString &p = tab.prefix;
    auto *v = new QVBoxLayout;
    v->setSpacing(10);
    v->addWidget(heading(tab.heading, tab.page + u"Kopf"_qs));
    // With an empty prefix the box would have no name of its own, so the domestic tab uses "d" and
    // the other one "a".
    v->addWidget(flagField(f.orders, p.isEmpty() ? u"d"_qs : u"a"_qs, tab.ordersCaption));

    auto *payment = box();
    auto *row = new QHBoxLayout(payment);
    row->setSpacing(18);
    const std::pair<bool PS::*, const char16_t *> flags[] = {
        {f.nn, u"nn"}, {f.vk, u"vk"}, {f.be, u"be"}, {f.bab, u"bab"}, {f.bl, u"bl"}, {f.kk, u"kk"}, {f.re, u"re"},
    };
    // Runs in step with flags: entry i of one belongs to entry i of the other, as in "vk" and
    // "Vorauskasse" at index 1. A further way to pay needs an entry in both arrays and a higher
    // limit in the loop.
    const char16_t *captions[] = {u"Nachnahme",         u"Vorauskasse", u"Bankeinzug", u"Bankabbuchung",
                                  u"Bar bei Lieferung", u"Kreditkarte", u"Rechnung"};
    for (int i = 0; i < 7; ++i)
        row->addWidget(
            flagField(flags[i].first, p + QString::fromUtf16(flags[i].second), QString::fromUtf16(captions[i])));
    row->addStretch(1);
    v->addWidget(payment);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(6);
    QLineEdit *redarf = textField(f.redarf, p + u"redarf"_qs);
    QLabel *redarfLabel = plainLabel(u"Wer darf per Rechnung bestellen? "_qs, p + u"redarfLabel"_qs);
    redarfLabel->setBuddy(redarf);
    grid->addWidget(redarfLabel, 0, 0, 1, 2);
    grid->addWidget(redarf, 1, 0, 1, 2);
    // showRecht() finds this caption by its exact wording to exchange DEM and €. A change here has
    // to be made in its kCurrency table too, or the caption stays as it is.
    grid->addWidget(flagField(f.mb, p + u"mb"_qs, u"Mindestbestellwert (z.B. 150,00 DEM)"_qs), 2, 0);
    grid->addWidget(textField(f.mbt, p + u"mbt"_qs), 3, 0);
    grid->addWidget(flagField(f.lz, p + u"lz"_qs, u"Lieferzeit (z.B. 2-3 Tage)"_qs), 2, 1);
    grid->addWidget(textField(f.lzt, p + u"lzt"_qs), 3, 1);
    grid->setRowMinimumHeight(2, 28);
    v->addLayout(grid);

    // The page name with a "t" appended: "versandi" gives "versandit". The label adds "Label" to
    // that.
    const QString memoName = tab.page + u't';
    QPlainTextEdit *memo = linesField(f.info, memoName);
    QLabel *memoLabel = plainLabel(u"Geben Sie hier optional noch zusätzliche Info's ein"_qs, memoName + u"Label"_qs);
    memoLabel->setBuddy(memo);
    v->addSpacing(6);
    v->addWidget(memoLabel);
    v->addWidget(memo, 1);
    // Filling the height, together with the stretch of 1 on the memo, lets the memo take the room
    // left over on a tall window.
    return page(tab.page, v, true);
}

// Builds the terms, withdrawal, logo and home link groups. The buttons and the radio button for
// own terms call their handlers through guarded(), so that an error in one is shown in a message
// and does not leave the window unusable.
QWidget *Thaupt::buildOptionenA()
{
    auto *v = new QVBoxLayout;
    v->setSpacing(12);

    auto *terms = box(u"Allgemeine Geschäftsbedingungen!"_qs);
    terms->setObjectName(u"agbGruppe"_qs);
    auto *tv = new QVBoxLayout(terms);
    auto radio = [terms](const QString &name, const QString &caption) {
        auto *r = new QRadioButton(caption, terms);
        r->setObjectName(name);
        return r;
    };
    m_keineagb = radio(u"keineagb"_qs, u"Es gelten keine gesonderten Allgemeinen Geschäftsbedingungen!"_qs);
    m_mailagb = radio(u"mailagb"_qs,
                      u"Unsere Allgemeinen Geschäftsbedingungen können Sie per E-Mail bei uns anfordern!"_qs);
    m_eigeneagb = radio(u"eigeneagb"_qs, u"Klicken Sie hier, wenn Sie eigene AGB's einsetzen möchten!"_qs);
    auto *choice = new QButtonGroup(terms);
    for (QRadioButton *r : {m_keineagb, m_mailagb, m_eigeneagb}) {
        choice->addButton(r);
        tv->addWidget(r);
    }
    // The same choice that settings() falls back to when neither of the other two buttons is
    // checked.
    m_mailagb->setChecked(true);
    // clicked comes from the user and not from setChecked(). setSettings() can therefore select
    // this button without a look into the data folder, and the stored "erledigt" value it sets
    // afterwards stands.
    connect(m_eigeneagb, &QRadioButton::clicked, this, [this] { guarded([this] { eigeneagbClick(); }); });

    auto *fileRow = new QHBoxLayout;
    fileRow->setContentsMargins(22, 4, 0, 0);
    fileRow->setSpacing(12);
    QPushButton *button4 = button(u"Datei auswählen !"_qs, u"Button4"_qs);
    connect(button4, &QPushButton::clicked, this, [this] { guarded([this] { Button4Click(); }); });
    fileRow->addWidget(button4);
    fileRow->addWidget(plainLabel(u"(muß als Text Datei vorliegen!)"_qs, u"agbHinweis"_qs));
    fileRow->addSpacing(12);
    auto readOnly = [](const QString &name, const QString &caption) {
        auto *c = new ReadOnlyCheckBox(caption);
        c->setObjectName(name);
        return c;
    };
    m_erledigt = readOnly(u"erledigt"_qs, u"erledigt"_qs);
    m_nichterledigt = readOnly(u"nichterledigt"_qs, u"nicht erledigt"_qs);
    fileRow->addWidget(m_erledigt);
    fileRow->addWidget(m_nichterledigt);
    fileRow->addStretch(1);
    tv->addLayout(fileRow);
    // Puts the pair of boxes into a definite state; both have to exist before this call.
    setTermsDone(false);
    v->addWidget(terms);

    auto *withdrawal = box();
    // Kept because showRecht() hides the whole group while the mode is on. The check box inside
    // keeps its value and is still saved.
    m_siebentageBox = withdrawal;
    auto *wv = new QVBoxLayout(withdrawal);
    wv->addWidget(flagField(&PS::siebentage, u"siebentage"_qs,
                            u"Ich gewähre meinen Kunden eine siebentägige Rücktrittsmöglichkeit!"_qs));
    auto *notes = new QVBoxLayout;
    notes->setContentsMargins(22, 0, 0, 0);
    notes->setSpacing(0);
    notes->addWidget(
        plainLabel(u"Eine siebentägige Rücktrittsmöglichkeit bei Bestellungen im Internet ist bei den Politikern "_qs,
                   u"siebentageHinweis1"_qs));
    notes->addWidget(plainLabel(u"im Gespräch. Zur Zeit ist dies aber nocht nicht gesetzlich vorgeschrieben!"_qs,
                                u"siebentageHinweis2"_qs));
    wv->addLayout(notes);
    v->addWidget(withdrawal);

    auto *logoBox = box();
    auto *lv = new QVBoxLayout(logoBox);
    lv->addWidget(plainLabel(u"Firmenlogo, wenn leer, dann wird ein Standardbild gewählt!"_qs, u"logoLabel"_qs));
    auto *logoRow = new QHBoxLayout;
    // The label is also where the logo name is held: settings() reads its text, and an empty label
    // means no logo was chosen. The minimum sizes below keep the frame visible as a box while it
    // is empty.
    m_logo = plainLabel(QString(), u"logo"_qs);
    m_logo->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_logo->setMinimumWidth(280);
    m_logo->setMinimumHeight(m_logo->sizeHint().height() + 8);
    m_logo->setMargin(3);
    logoRow->addWidget(m_logo);
    QPushButton *button2 = button(u"Logo wählen"_qs, u"Button2"_qs);
    QPushButton *bildweg = button(u"Kein Logo"_qs, u"bildweg"_qs);
    connect(button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(bildweg, &QPushButton::clicked, this, [this] { guarded([this] { bildwegClick(); }); });
    logoRow->addWidget(button2);
    logoRow->addWidget(bildweg);
    logoRow->addStretch(1);
    lv->addLayout(logoRow);
    v->addWidget(logoBox);

    auto *homeBox = box();
    auto *hv = new QVBoxLayout(homeBox);
    hv->addWidget(plainLabel(u"Wohin soll der Link \"Home\" oben rechts verweisen? (z.B. http://www.ihre-firma.de)"_qs,
                             u"homelinkHinweis1"_qs));
    hv->addWidget(
        plainLabel(u"WICHTIG!!!   Bitte geben Sie auf jeden Fall \"http://\" mit an!"_qs, u"homelinkHinweis2"_qs));
    hv->addWidget(textField(&PS::homelink, u"homelink"_qs));
    v->addWidget(homeBox);
    return page(u"optionen"_qs, v);
}

// The three groups are not in the lists of fields, so settings() and setSettings() handle them one
// by one. They pass the choice as a number through itemIndex() and setItemIndex(), not as the
// caption; the captions should therefore keep their order.
QWidget *Thaupt::buildOptionenB()
{
    auto *v = new QVBoxLayout;
    v->setSpacing(12);
    m_land = new RadioGroup(u"land"_qs, u"Land"_qs, {u"Deutschland"_qs, u"Österreich"_qs, u"Schweiz"_qs}, 3);
    m_wie = new RadioGroup(u"wie"_qs, u"Erstellen als ..."_qs, {u"Shopseiten"_qs, u"Auktionseiten"_qs, u"Showroom"_qs},
                           3);
    m_asort = new RadioGroup(u"asort"_qs, u"Artikel sortieren"_qs, {u"Unsortiert"_qs, u"Sortiert"_qs}, 2);
    for (RadioGroup *g : {m_land, m_wie, m_asort}) {
        g->setMinimumWidth(520);
        v->addWidget(g);
    }
    QLabel *room = plainLabel(u"Hier ist noch Platz für zuküntige Optionen"_qs, u"platzHinweis"_qs);
    QFont f = room->font();
    f.setItalic(true);
    f.setPointSizeF(f.pointSizeF() * 1.8);
    room->setFont(f);
    room->setAlignment(Qt::AlignCenter);
    room->setForegroundRole(QPalette::Mid);
    room->setMinimumHeight(120);
    v->addWidget(room);
    return page(u"TabSheet1"_qs, v);
}

// Builds the page of the mode and its switch. Most of the fields here stay usable with the mode
// off; showRecht() disables the order route group and hides the button for the accessibility
// statement.
QWidget *Thaupt::buildRecht()
{
    auto *v = new QVBoxLayout;
    v->setSpacing(12);
    auto *modeBox = box();
    auto *mv = new QVBoxLayout(modeBox);
    // Entered in m_flags like other flags, and kept in m_recht as well, because rechtClick() has
    // to ask for its state.
    m_recht = flagField(&PS::recht, u"recht"_qs, u"Shop nach heutigem Recht"_qs);
    QFont bold = m_recht->font();
    bold.setBold(true);
    m_recht->setFont(bold);
    mv->addWidget(m_recht);
    auto *notes = new QVBoxLayout;
    notes->setContentsMargins(22, 0, 0, 0);
    notes->setSpacing(0);
    notes->addWidget(plainLabel(
        u"Preise in Euro, Impressum, Datenschutzerklärung, Widerrufsbelehrung, \"Vertrag widerrufen\" und eine "
        "Bestellseite mit \"Zahlungspflichtig bestellen\"."_qs,
        u"rechtHinweis1"_qs));
    notes->addWidget(
        plainLabel(u"Unsere Texte sind Entwürfe nach deutschem Recht: Bitte lassen Sie sie prüfen, bevor Sie den "
                   "Shop veröffentlichen."_qs,
                   u"rechtHinweis2"_qs));
    mv->addLayout(notes);
    mv->addWidget(flagField(&PS::kleinunternehmer, u"kleinunternehmer"_qs,
                            u"Kleinunternehmer (keine Umsatzsteuer nach § 19 UStG)"_qs));
    v->addWidget(modeBox);

    auto *routeBox = box(u"Bestellungen und Widerrufe"_qs);
    routeBox->setObjectName(u"bestellwegGruppe"_qs);
    auto *routeLayout = new QVBoxLayout(routeBox);
    m_bestellwegMail = new QRadioButton(u"Bestellungen per E-Mail-Programm des Kunden"_qs, routeBox);
    m_bestellwegMail->setObjectName(u"bestellwegMail"_qs);
    m_bestellwegWebspace = new QRadioButton(u"Bestellungen über meinen Webspace (PHP)"_qs, routeBox);
    m_bestellwegWebspace->setObjectName(u"bestellwegWebspace"_qs);
    auto *routeGroup = new QButtonGroup(routeBox);
    for (QRadioButton *r : {m_bestellwegMail, m_bestellwegWebspace}) {
        routeGroup->addButton(r);
        routeLayout->addWidget(r);
    }
    m_bestellwegMail->setChecked(true);
    QLabel *routeNote = plainLabel(u"Der Webspace braucht PHP 8 mit mail(); wie Sie ihn prüfen, steht in der Hilfe."_qs,
                                   u"bestellwegHinweis"_qs);
    routeNote->setWordWrap(true);
    routeNote->setContentsMargins(22, 0, 0, 0);
    routeLayout->addWidget(routeNote);
    // Disabled while the mode is off, but the radio button chosen in it stays checked, and
    // settings() stores it in either case.
    m_bestellweg = routeBox;
    v->addWidget(routeBox);

    QGroupBox *imprint = formBox({
        {&PS::vertretung, u"vertretung", u"Vertreten durch:"},
        {&PS::registereintrag, u"register", u"Registergericht und -nummer:"},
        {&PS::ustid, u"ustid", u"USt-IdNr.:"},
        {&PS::widnr, u"widnr", u"Wirtschafts-IdNr.:"},
        {&PS::aufsicht, u"aufsicht", u"Aufsichtsbehörde:"},
    });
    imprint->setObjectName(u"impressumGruppe"_qs);
    imprint->setTitle(u"Impressum (Name, Anschrift, Telefon und E-Mail kommen vom Reiter \"Anschrift\")"_qs);
    v->addWidget(imprint);

    QGroupBox *shipping = formBox({
        {&PS::versandkosten, u"versandkosten", u"Versandkosten (z.B. 4,90):"},
        {&PS::versandfreiab, u"versandfreiab", u"Versandkostenfrei ab (z.B. 50,00):"},
    });
    shipping->setObjectName(u"versandkostenGruppe"_qs);
    shipping->setTitle(u"Versandkosten im Inland (leer: Hinweis auf die Seite Versand)"_qs);
    v->addWidget(shipping);
    v->addWidget(buildWiderrufWahl());
    v->addWidget(buildAusland());

    v->addWidget(buildSuchmaschinen());

    v->addWidget(buildRechtTexte());

    // The two signals share the work. toggled also fires when setSettings() changes the box, so
    // the window follows a loaded project; clicked comes from the user and may create files. On a
    // click toggled is sent first, so showRecht() has run before rechtClick() starts.
    connect(m_recht, &QCheckBox::toggled, this, [this](bool on) { showRecht(on); });
    connect(m_recht, &QCheckBox::clicked, this, [this] { guarded([this] { rechtClick(); }); });
    // Taller than a small screen: it scrolls, as every page does.
    return page(u"recht"_qs, v);
}

// formBox() makes the row for the freight costs first; the two combo boxes are then inserted at
// rows 0 and 1, which moves that field down to row 2.
QGroupBox *Thaupt::buildWiderrufWahl()
{
    QGroupBox *group = formBox({
        {&PS::ruecksendekostenSpedition, u"ruecksendekostenSpedition",
         u"Rücksendekosten für Speditionsware höchstens etwa (z.B. 120,00):"},
    });
    group->setObjectName(u"widerrufGruppe"_qs);
    group->setTitle(u"Widerrufsbelehrung"_qs);
    auto *form = qobject_cast<QFormLayout *>(group->layout());
    m_widerrufsbeginn = new QComboBox(group);
    m_widerrufsbeginn->setObjectName(u"widerrufsbeginn"_qs);
    // In the order of the enum Widerrufsbeginn.
    m_widerrufsbeginn->addItems({u"Eine Ware oder mehrere in einer Lieferung"_qs,
                                 u"Mehrere Waren, getrennt geliefert (ab der letzten Ware)"_qs,
                                 u"Eine Ware in Teilsendungen oder Stücken (ab der letzten)"_qs});
    // Taken from a default-constructed ProjectSettings, so the window shows the same default as
    // the data class even before a project has been loaded.
    m_widerrufsbeginn->setCurrentIndex(static_cast<int>(ProjectSettings{}.widerrufsbeginn));
    m_ruecksendekosten = new QComboBox(group);
    m_ruecksendekosten->setObjectName(u"ruecksendekosten"_qs);
    // In the order of the enum Ruecksendekosten.
    m_ruecksendekosten->addItems({u"Bitte wählen"_qs, u"Wir (der Händler)"_qs, u"Der Kunde (unmittelbare Kosten)"_qs});
    QLabel *beginn = plainLabel(u"Die Widerrufsfrist beginnt bei:"_qs, u"widerrufsbeginnLabel"_qs);
    beginn->setBuddy(m_widerrufsbeginn);
    QLabel *kosten = plainLabel(u"Die Kosten der Rücksendung trägt:"_qs, u"ruecksendekostenLabel"_qs);
    kosten->setBuddy(m_ruecksendekosten);
    form->insertRow(0, beginn, m_widerrufsbeginn);
    form->insertRow(1, kosten, m_ruecksendekosten);
    return group;
}

// The address is an ordinary text field, and its placeholder is no value: left empty, it is stored
// empty. The availability is a combo box that settings() translates into text, with entry 1
// standing for "aufBestellung".
QGroupBox *Thaupt::buildSuchmaschinen()
{
    QGroupBox *internet = formBox({
        {&PS::adresse, u"adresse", u"Adresse des Shops (https://...):"},
    });
    internet->setObjectName(u"suchmaschinenGruppe"_qs);
    internet->setTitle(u"Suchmaschinen und Produktlisten"_qs);
    internet->findChild<QLineEdit *>(u"adresse"_qs)->setPlaceholderText(u"https://www.ihr-shop.de/shop/"_qs);
    m_verfuegbarkeit = new QComboBox(internet);
    m_verfuegbarkeit->setObjectName(u"verfuegbarkeit"_qs);
    m_verfuegbarkeit->addItems({u"lieferbar"_qs, u"auf Bestellung"_qs});
    QLabel *stock = plainLabel(u"Verfügbarkeit der Artikel:"_qs, u"verfuegbarkeitLabel"_qs);
    stock->setBuddy(m_verfuegbarkeit);
    static_cast<QFormLayout *>(internet->layout())->addRow(stock, m_verfuegbarkeit);
    return internet;
}

QGroupBox *Thaupt::buildAusland()
{
    QGroupBox *group = formBox({
        {&PS::lieferlaender, u"lieferlaender", u"Wir liefern nach (z.B. Österreich, Schweiz):"},
        {&PS::versandkostenAusland, u"versandkostenAusland", u"Versandkosten je Bestellung (z.B. 14,90):"},
    });
    group->setObjectName(u"auslandGruppe"_qs);
    group->setTitle(u"Bestellungen aus dem Ausland (ohne beide Angaben bietet der Shop sie nicht an)"_qs);
    return group;
}

// The buttons that open the mode's texts in the editor window.
QWidget *Thaupt::buildRechtTexte()
{
    auto *texts = box(u"Texte des Shops"_qs);
    texts->setObjectName(u"rechtTexte"_qs);
    auto *tv = new QHBoxLayout(texts);
    QPushButton *widerruf = button(u"Widerrufsbelehrung bearbeiten ..."_qs, u"widerrufBearbeiten"_qs);
    QPushButton *datenschutz = button(u"Datenschutzerklärung bearbeiten ..."_qs, u"datenschutzBearbeiten"_qs);
    connect(widerruf, &QPushButton::clicked, this, [this] { guarded([this] { widerrufBearbeitenClick(); }); });
    connect(datenschutz, &QPushButton::clicked, this, [this] { guarded([this] { datenschutzBearbeitenClick(); }); });
    QPushButton *impressum = button(u"Zusatz im Impressum bearbeiten ..."_qs, u"impressumBearbeiten"_qs);
    connect(impressum, &QPushButton::clicked, this, [this] { guarded([this] { impressumBearbeitenClick(); }); });
    // Only with the mode on, so the tab stays as it was without it.
    QPushButton *barrierefreiheit = button(u"Erklärung zur Barrierefreiheit bearbeiten ..."_qs,
                                           u"barrierefreiheitBearbeiten"_qs);
    connect(barrierefreiheit, &QPushButton::clicked, this,
            [this] { guarded([this] { barrierefreiheitBearbeitenClick(); }); });
    // Starts hidden; showRecht() finds the button by its object name and shows it together with
    // the mode.
    barrierefreiheit->setVisible(false);
    tv->addWidget(widerruf);
    tv->addWidget(datenschutz);
    tv->addWidget(impressum);
    tv->addWidget(barrierefreiheit);
    tv->addStretch(1);
    return texts;
}

// Brings the window into line with the mode, which may be done repeatedly. It changes what is
// shown, enabled or worded and touches no value, so switching the mode on and off again loses no
// entry.
void Thaupt::showRecht(bool on)
{
    m_rechtBank->setVisible(on);
    findChild<QPushButton *>(u"barrierefreiheitBearbeiten"_qs)->setVisible(on);
    // The mode pays by IBAN and BIC alone: the old account fields would only
    // mislead (their values stay in the project).
    for (const QString &name : {u"konto"_qs, u"blz"_qs}) {
        auto *field = findChild<QLineEdit *>(name);
        // The parent of the field is the group made by formBox(), whose layout is the form. Hiding
        // the row there takes the label away along with the field.
        if (auto *form = qobject_cast<QFormLayout *>(field->parentWidget()->layout()))
            form->setRowVisible(field, !on);
    }
    m_siebentageBox->setVisible(!on);
    m_bestellweg->setEnabled(on);
    // The mode's prices are euros: the window names € where it named DEM,
    // also on the article tab and in the import window.
    static const std::pair<const char16_t *, const char16_t *> kCurrency[] = {
        {u"4) Preis / Ansatz Brutto in DEM (z.B. 120,99)", u"4) Preis / Ansatz Brutto in € (z.B. 120,99)"},
        {u"Mindestbestellwert (z.B. 150,00 DEM)", u"Mindestbestellwert (z.B. 150,00 €)"},
        {u"5) Spalte Artikelpreis Brutto in DEM", u"5) Spalte Artikelpreis Brutto in €"},
    };
    // Compares the whole text, so a caption that merely contains "DEM" is left alone. With the
    // mode on, "Mindestbestellwert (z.B. 150,00 DEM)" becomes "Mindestbestellwert (z.B. 150,00
    // €)"; a second call finds no DEM wording and changes nothing. The lambda is generic because
    // labels and check boxes share text() and setText() but no base class that has them.
    const auto swap = [on](auto *w) {
        for (const auto &[dem, euro] : kCurrency)
            if (w->text() == QString::fromUtf16(on ? dem : euro))
                w->setText(QString::fromUtf16(on ? euro : dem));
    };
    // Covers the widgets that belong to the window at this moment. Captions added later keep the
    // wording they were built with until the next call.
    for (QLabel *l : findChildren<QLabel *>())
        swap(l);
    for (QCheckBox *c : findChildren<QCheckBox *>())
        swap(c);
}

// The part of the switch that touches files, run on a click and not on loading. Switching the mode
// off returns at once and leaves texts already created in the data folder.
void Thaupt::rechtClick()
{
    // Switched on for an open project: our starting texts join its data
    // folder unless the trader has them already.
    if (!m_recht->isChecked() || !isProjectOpen())
        return;
    // The statutory withdrawal function needs the web space; a project that
    // never chose a way takes it.
    if (!hasBestellweg(m_paths.projectFile))
        m_bestellwegWebspace->setChecked(true);
    // Works on the data folder directly, without waiting for the project to be saved. A note comes
    // up only if rechtTexteNote() has something to say.
    const QString notice = rechtTexteNote(createRechtTexte(m_paths));
    if (!notice.isEmpty())
        dialogs().message(notice);
}

// Shared by the four edit buttons: completes the starting texts, lets the trader edit one file and
// writes it back at once, independently of "Projekt &speichern". Without an open project it does
// nothing.
void Thaupt::editRechtText(const QString &fileName, const QString &title)
{
    if (!isProjectOpen())
        return;
    const QString notice = rechtTexteNote(createRechtTexte(m_paths));
    if (!notice.isEmpty())
        dialogs().message(notice);
    const QString path = m_paths.dataFolder + fileName;
    // The test below asks whether there is a result, not whether it holds text. Without one the
    // file stays untouched, while a text the trader has emptied is written as an empty file.
    const std::optional<QString> edited = dialogs().editText(title, readTextFile(path));
    if (edited)
        writeTextFile(path, *edited);
}

// This handler and the three after it differ in file and title alone. They are called through
// guarded() in buildRechtTexte(), so an error thrown while reading or writing ends up in a message
// box.
void Thaupt::widerrufBearbeitenClick()
{
    editRechtText(kWiderrufText, u"Widerrufsbelehrung (widerruf.txt)"_qs);
}

void Thaupt::datenschutzBearbeitenClick()
{
    editRechtText(kDatenschutzText, u"Datenschutzerklärung (datenschutz.txt)"_qs);
}

void Thaupt::impressumBearbeitenClick()
{
    editRechtText(kImpressumText, u"Zusatz im Impressum (impressum.txt)"_qs);
}

void Thaupt::barrierefreiheitBearbeitenClick()
{
    editRechtText(kBarrierefreiheitText, u"Erklärung zur Barrierefreiheit (barrierefreiheit.txt)"_qs);
}

// Gathers the project from the controls: first the three lists filled by textField(), flagField()
// and linesField(), then the controls that need a translation. A member without a control here
// keeps its default. markSaved() and hasUnsavedChanges() compare two such results, so reading must
// not change anything.
ProjectSettings Thaupt::settings() const
{
    ProjectSettings s;
    for (const auto &[field, edit] : m_texts)
        s.*field = edit->text();
    for (const auto &[field, check] : m_flags)
        s.*field = check->isChecked();
    for (const auto &[field, memo] : m_lines)
        s.*field = memoLines(memo);
    s.agb = m_keineagb->isChecked()    ? TermsChoice::Keine
            : m_eigeneagb->isChecked() ? TermsChoice::Eigene
                                       : TermsChoice::Mail;
    s.erledigt = m_erledigt->isChecked();
    s.logo = m_logo->text();
    s.land = m_land->itemIndex();
    s.wie = m_wie->itemIndex();
    s.asort = m_asort->itemIndex();
    s.protokoll = m_protokoll->currentIndex();
    s.bestellwegWebspace = m_bestellwegWebspace->isChecked();
    // currentIndex() is -1 when a combo box has no selection; the lower limit of 0 turns that into
    // the first value of the enum, here and in the next line.
    s.widerrufsbeginn = static_cast<Widerrufsbeginn>(std::max(0, m_widerrufsbeginn->currentIndex()));
    s.ruecksendekosten = static_cast<Ruecksendekosten>(std::max(0, m_ruecksendekosten->currentIndex()));
    // The first choice is the default: what the project held for it stays.
    s.verfuegbarkeit = m_verfuegbarkeit->currentIndex() == 1                 ? u"aufBestellung"_qs
                       : trimmed32(m_verfuegbarkeitRead) == u"aufBestellung" ? QString()
                                                                             : m_verfuegbarkeitRead;
    s.verbindungen = m_verbindungen->value();
    return s;
}

// Fills the controls, and their signals do the rest: a change of the mode runs showRecht(), the
// IBAN refreshes its note, the protocol its port hint. Handlers tied to clicked or activated do
// not run, so loading creates no files and opens no dialog.
void Thaupt::setSettings(const ProjectSettings &s)
{
    for (const auto &[field, edit] : m_texts)
        edit->setText(s.*field);
    for (const auto &[field, check] : m_flags)
        check->setChecked(s.*field);
    for (const auto &[field, memo] : m_lines)
        setMemoLines(memo, s.*field);
    switch (s.agb) {
    case TermsChoice::Keine: m_keineagb->setChecked(true); break;
    case TermsChoice::Mail: m_mailagb->setChecked(true); break;
    case TermsChoice::Eigene: m_eigeneagb->setChecked(true); break;
    }
    // Shows what the project has stored; the data folder is not searched for agb.txt here, as
    // eigeneagbClick() does.
    setTermsDone(s.erledigt);
    m_logo->setText(s.logo);
    m_land->setItemIndex(s.land);
    m_wie->setItemIndex(s.wie);
    m_asort->setItemIndex(s.asort);
    // A number outside 0 to 2 selects FTP: 7 becomes 0. Passed on unchecked, it would leave the
    // combo box without a valid choice.
    m_protokoll->setCurrentIndex(s.protokoll >= 0 && s.protokoll <= 2 ? s.protokoll : 0);
    (s.bestellwegWebspace ? m_bestellwegWebspace : m_bestellwegMail)->setChecked(true);
    m_widerrufsbeginn->setCurrentIndex(static_cast<int>(s.widerrufsbeginn));
    m_ruecksendekosten->setCurrentIndex(static_cast<int>(s.ruecksendekosten));
    // Kept word for word, because the combo box knows just two states; settings() needs the
    // original to give it back while the first entry stands.
    m_verfuegbarkeitRead = s.verfuegbarkeit;
    m_verfuegbarkeit->setCurrentIndex(trimmed32(s.verfuegbarkeit) == u"aufBestellung" ? 1 : 0);
    // A stored 0 becomes 1 and a 9 becomes 4. settings() then returns the adjusted number, not the
    // one that was loaded.
    m_verbindungen->setValue(std::clamp(s.verbindungen, 1, 4));
}

} // namespace venalto
