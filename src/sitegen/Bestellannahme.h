#pragma once
// Orders and withdrawals through the trader's web space: the handler
// "bestellung.php" is template data copied as it is; beside it the run
// writes "bestellung-config.php" with what belongs to this shop,
// "bestellung-artikel.php" with the articles and prices the handler computes
// every cart from, and the folder "bestellungen/" the handler keeps every
// order in, with its guards.
//
// The PHP files are ours and PHP reads them as bytes: UTF-8 without a byte
// order mark (anything before "<?php" would be sent ahead of the headers),
// LF line ends, so that a text spread over lines carries no CR into a mail.
#include "sitegen/SiteContext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace venalto {

struct BestellConfig {
    QString empfaenger;         // the only recipient of orders: [Adresse] Email
    QString shop;               // the name the mails are signed with
    QString absender;           // From: of both mails
    QString anschrift;          // under the signature, lines joined by "\n"
    QString widerrufsbelehrung; // plain text for the confirmation; empty where there is no right
    bool agb = false;           // the shop has terms that may say when a contract is made
    int grenzeAnzahl = 10;      // orders per address ...
    int grenzeMinuten = 10;     // ... in this many minutes
    // Keys the hashes of the limit's addresses, so that a stored hash tells
    // nothing without it; hex, made once per target folder.
    QString geheimnis;
    QString steuer;          // "inkl. MwSt." or the small-business note, after the total
    bool schweiz = false;    // prices as "CHF 1'299.00"
    qint64 versandCent = -1; // domestic shipping; -1: not given
    qint64 freiAbCent = -1;  // free shipping from this sum of goods; -1: never
    QList<CartArticle> artikel;
};

inline const QString kBestellungPhp = QStringLiteral("bestellung.php");
inline const QString kBestellConfigPhp = QStringLiteral("bestellung-config.php");
inline const QString kBestellArtikelPhp = QStringLiteral("bestellung-artikel.php");
inline const QString kBestellOrdner = QStringLiteral("bestellungen");

// The contents of "bestellung-config.php". Every value is a single-quoted
// PHP string (only \ and ' escaped), so no value can end the literal, the
// array or the PHP block; control characters other than line breaks are
// dropped. Requested on its own, the file answers 404.
QByteArray bestellConfigPhp(const BestellConfig &config);
// The contents of "bestellung-artikel.php": number, name, features and price
// in cents of every article, guarded like the config.
QByteArray bestellArtikelPhp(const QList<CartArticle> &artikel);
// A fresh secret for the limit's hashes: 32 random bytes as hex.
QString neuesGeheimnis();
// The secret a config we wrote holds, empty without one. A run keeps it,
// so that an unchanged shop uploads nothing and the limit's counts go on.
QString geheimnisIn(const QString &configFile);

// The recipient and sender must be addresses mail() takes as they are.
bool isSimpleEmail(const QString &address);

// How this run's forms send, decided when the pages are written: an export
// is what an upload is; only the preview run, which cannot run PHP, keeps
// the mail program and says so.
enum class Bestellweg {
    Mail,     // the customer's mail program
    Webspace, // the forms post to bestellung.php
    Vorschau  // the web space chosen, seen in the local preview
};
Bestellweg bestellweg(const SiteContext &ctx);

// The hidden fields a form that posts to bestellung.php carries: the code
// page the browser sent in, what it sends, the load time the page's script
// fills in, and the field that must stay empty.
QStringList bestellFelder(const QString &transaction);

// The line the preview variant of a form shows above it.
QString previewNote(const QString &buttonName);

// Refuses, before anything is written, a run whose orders would go to an
// address mail() cannot take as it stands.
void checkBestellweg(const SiteContext &ctx);

// The config for this project: the trader's address of the tab "Anschrift"
// as recipient and sender, the shop's name and address, the withdrawal
// notice as the page shows it.
BestellConfig bestellConfig(const SiteContext &ctx);

// Writes "bestellung-config.php", "bestellung-artikel.php" and
// "bestellungen/" with ".htaccess" ("Require all denied") and an empty
// "index.html" into folder; returns the names it made there. The handler itself goes with the final copy
// (kBestellungPhp). Throws Error naming the file that fails.
QStringList bestellannahmeSchreiben(const QString &folder, const BestellConfig &config);
void bestellannahmeSchreiben(SiteContext &ctx);

} // namespace venalto
