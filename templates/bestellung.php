<?php
// Venalto: nimmt Bestellungen und Widerrufe aus den Formularen des Shops
// entgegen. Jede wird zuerst in bestellungen/ abgelegt, dann per mail() an
// den Händler geschickt, mit einer Eingangsbestätigung an den Kunden.
//
// Diese Datei kommt unverändert aus der Vorlage; was zum Shop gehört, steht
// in bestellung-config.php und bestellung-artikel.php, die Venalto bei jeder
// Seitengenerierung schreibt. Preise und Artikel nimmt sie nur von dort, nie
// aus dem Formular: was ein Fremder sendet, erreicht kein Postfach als Text.
// Sie braucht PHP 8 und nichts außer dem, was PHP immer mitbringt.
// UTF-8, Zeilenende LF.

declare(strict_types=1);

ini_set('display_errors', '0');
define('VENALTO_BESTELLUNG', 1);

const KOERPER_GRENZE = 65536;  // Bytes der ganzen Anfrage
const MINDESTZEIT_MS = 3000;   // so schnell füllt kein Mensch ein Formular aus
const UHRABWEICHUNG_MS = 60000; // eine vorgehende Uhr des Besuchers, die wir nicht messen können
const HOECHSTALTER_MS = 86400000; // so lange bleibt eine Seite offen, länger nicht
const WARENKORB_ZEILEN = 200;
const AUFBEWAHRUNG_GRENZE = 86400;
const SCHUTZZEILE = "<?php http_response_code(404); exit; ?>\n";

// Die Felder der Formulare: höchste Länge in Zeichen, mehrzeilig.
const FELDER = [
    'Name' => [100, false],
    'Firma' => [100, false],
    'Strasse' => [100, false],
    'PLZ' => [20, false],
    'Ort' => [100, false],
    'Land' => [60, false],
    'Telefon' => [40, false],
    'E-Mail' => [254, false],
    'Anmerkung' => [500, true],
    'Zahlungswunsch' => [120, false],
    'Artikel' => [30000, true],
    'Bestelldatum' => [40, false],
    'Vertrag' => [500, true],
];
// Was die Bestellseite als Zahlungsart anbietet; anderes nehmen wir nicht an.
const ZAHLUNGSARTEN = ['Nachnahme', 'Vorauskasse', 'Bar bei Lieferung', 'Bankabbuchung', 'Bankeinzug', 'Rechnung'];
// Felder des Ablaufs, die in keiner E-Mail stehen.
const STEUERFELDER = ['Vorgang' => 40, 'homepage' => 200, 'geladen' => 20, '_charset_' => 40];

// In dieser Reihenfolge stehen sie in der E-Mail, wie beim Weg über das E-Mail-Programm.
const BESTELLFELDER = ['Name', 'Strasse', 'PLZ', 'Ort', 'Land', 'Telefon', 'E-Mail', 'Anmerkung', 'Zahlungswunsch', 'Firma'];
const WIDERRUFSFELDER = ['Name' => 'Name', 'Bestelldatum' => 'Bestellt am', 'Vertrag' => 'Vertrag',
                         'Anmerkung' => 'Anmerkung', 'E-Mail' => 'E-Mail für die Bestätigung'];
const VORGAENGE = [
    'Bestellung' => ['felder' => [...BESTELLFELDER, 'Artikel'], 'pflicht' => ['Name', 'Strasse', 'PLZ', 'Ort', 'E-Mail', 'Artikel']],
    'Bestellung aus dem Ausland' => ['felder' => [...BESTELLFELDER, 'Artikel'], 'pflicht' => ['Name', 'Strasse', 'PLZ', 'Ort', 'Land', 'E-Mail', 'Artikel']],
    'Widerruf' => ['felder' => ['Name', 'Bestelldatum', 'Vertrag', 'Anmerkung', 'E-Mail'], 'pflicht' => ['Name', 'Vertrag', 'E-Mail']],
];
const BEZEICHNUNGEN = ['Name' => 'Name', 'Strasse' => 'Straße + Nr.', 'PLZ' => 'PLZ', 'Ort' => 'Ort', 'Land' => 'Land',
                       'E-Mail' => 'E-Mail', 'Artikel' => 'Warenkorb', 'Vertrag' => 'Welcher Vertrag',
                       'Anmerkung' => 'Anmerkung', 'Firma' => 'Firmenname', 'Telefon' => 'Telefon',
                       'Zahlungswunsch' => 'Zahlungsart', 'Bestelldatum' => 'Bestellt am'];

date_default_timezone_set('Europe/Berlin');

$config = konfiguration();
bearbeiten($config);

// --- Ablauf -----------------------------------------------------------------

function bearbeiten(array $config): void
{
    $methode = (string) ($_SERVER['REQUEST_METHOD'] ?? '');
    if ($methode !== 'POST') {
        header('Allow: POST');
        seite($config, 405, 'Bestellannahme', [
            'Diese Adresse nimmt die Bestellungen und Widerrufe aus den Formularen des Shops entgegen; aufrufen lässt sie sich nicht.',
        ] + ['pruefung' => selbstpruefung()], false);
    }
    $art = strtolower(trim(explode(';', (string) ($_SERVER['CONTENT_TYPE'] ?? ''))[0]));
    if ($art !== 'application/x-www-form-urlencoded') {
        seite($config, 415, 'Anfrage abgelehnt', ['Das Formular wurde in einer Form gesendet, die wir nicht annehmen.']);
    }
    $laenge = $_SERVER['CONTENT_LENGTH'] ?? null;
    if ($laenge !== null && $laenge !== '' && (!preg_match('/^[0-9]+$/', (string) $laenge) || (int) $laenge > KOERPER_GRENZE)) {
        seite($config, 413, 'Anfrage zu groß', ['Das Formular ist zu groß (höchstens 64 KiB).']);
    }
    $roh = file_get_contents('php://input', false, null, 0, KOERPER_GRENZE + 1);
    if ($roh === false || strlen($roh) > KOERPER_GRENZE) {
        seite($config, 413, 'Anfrage zu groß', ['Das Formular ist zu groß (höchstens 64 KiB).']);
    }

    $werte = formularLesen($config, $roh);
    $vorgang = $werte['Vorgang'] ?? '';
    if (!isset(VORGAENGE[$vorgang])) {
        seite($config, 400, 'Anfrage abgelehnt', ['Das Formular sagt nicht, ob es eine Bestellung oder ein Widerruf ist.']);
    }
    foreach ($werte as $name => $wert) {
        if (!isset(STEUERFELDER[$name]) && !in_array($name, VORGAENGE[$vorgang]['felder'], true)) {
            seite($config, 400, 'Anfrage abgelehnt', ['Das Formular enthält ein Feld, das es nicht kennt: „' . $name . '“.']);
        }
    }
    if (($werte['homepage'] ?? '') !== '') {
        seite($config, 400, 'Anfrage abgelehnt', [
            'Ein Feld, das leer bleiben muss, war ausgefüllt. Das geschieht, wenn ein Programm das Formular ausfüllt.',
            'Bitte laden Sie die Seite neu und füllen Sie das Formular selbst aus.',
        ]);
    }
    $geladen = $werte['geladen'] ?? '';
    if (!preg_match('/^[0-9]{1,16}$/', $geladen)) {
        seite($config, 400, 'Anfrage abgelehnt', [
            'Das Formular wurde ohne die Angaben gesendet, die der Shop beim Laden der Seite einträgt. Bitte laden Sie die Seite neu; JavaScript muss eingeschaltet sein.',
        ]);
    }
    $abstand = (int) floor(microtime(true) * 1000) - (int) $geladen;
    if ($abstand > HOECHSTALTER_MS || $abstand < -UHRABWEICHUNG_MS) {
        seite($config, 400, 'Anfrage abgelehnt', [
            'Das Formular trägt eine Ladezeit, die nicht stimmen kann: Die Seite ist älter als einen Tag, oder die Uhr Ihres Geräts geht vor.',
            'Bitte laden Sie die Seite neu und senden Sie das Formular noch einmal.',
        ]);
    }
    if ($abstand < MINDESTZEIT_MS && $abstand > -UHRABWEICHUNG_MS) {
        seite($config, 400, 'Bitte etwas langsamer', [
            'Das Formular wurde so schnell nach dem Laden der Seite gesendet, wie es nur ein Programm kann.',
            'Bitte gehen Sie zurück und senden Sie es in einigen Sekunden noch einmal.',
        ]);
    }

    $fehlt = [];
    foreach (VORGAENGE[$vorgang]['pflicht'] as $name) {
        if (($werte[$name] ?? '') === '') {
            $fehlt[] = BEZEICHNUNGEN[$name];
        }
    }
    if ($fehlt) {
        seite($config, 422, 'Angaben fehlen', ['Bitte gehen Sie zurück und füllen Sie noch aus: ' . implode(', ', $fehlt) . '.']);
    }
    if (!emailGueltig($werte['E-Mail'])) {
        seite($config, 422, 'E-Mail-Adresse ungültig', [
            'Die E-Mail-Adresse „' . $werte['E-Mail'] . '“ können wir nicht verwenden. Bitte gehen Sie zurück und prüfen Sie sie.',
        ]);
    }
    angabenPruefen($config, $werte);
    if ($vorgang !== 'Widerruf') {
        $werte['Artikel'] = warenkorbRechnen($config, artikelListe($config), $werte['Artikel'],
                                             $vorgang === 'Bestellung aus dem Ausland');
    }

    // Der Widerruf muss immer möglich sein: er zählt nicht zur Grenze.
    $ordner = ablageOrdner($config);
    if ($vorgang !== 'Widerruf' && !grenzeEinhalten($ordner, (string) ($_SERVER['REMOTE_ADDR'] ?? ''), $config)) {
        header('Retry-After: ' . (60 * (int) $config['grenze_minuten']));
        seite($config, 429, 'Zu viele Anfragen', [
            'Von Ihrer Adresse sind in kurzer Zeit zu viele Bestellungen oder Widerrufe eingegangen.',
            'Bitte versuchen Sie es später noch einmal oder schreiben Sie uns eine E-Mail.',
        ]);
    }

    $eingang = time();
    $vorgangsnummer = '';
    $text = $vorgang === 'Widerruf' ? widerrufsText($werte) : bestellText($vorgang, $werte);
    $datei = ablegen($ordner, $eingang, $vorgangsnummer, fn (string $nummer) =>
        haendlerText($config, $vorgang, $nummer, $eingang, $text, $werte['E-Mail']));
    if ($datei === null) {
        seite($config, 500, 'Nicht gesendet', [
            'Ihre ' . ($vorgang === 'Widerruf' ? 'Erklärung' : 'Bestellung') . ' konnte auf unserem Server nicht angenommen werden.',
        ], true, ersatzMail($config, $vorgang, $werte, $text));
    }

    $anHaendler = senden(
        $config['empfaenger'],
        betreffHaendler($vorgang, $werte['Name']),
        haendlerText($config, $vorgang, $vorgangsnummer, $eingang, $text, $werte['E-Mail']),
        ['From' => adresseMitName($config['shop'] . ' (Online-Shop)', $config['absender']),
         'Reply-To' => adresseMitName($werte['Name'], $werte['E-Mail'])],
        $config['absender']);
    vermerken($datei, $anHaendler ? 'E-Mail an den Händler gesendet.' : 'E-Mail an den Händler NICHT gesendet (mail() meldete einen Fehler).');
    if (!$anHaendler) {
        seite($config, 500, 'Nicht gesendet', [
            'Ihre ' . ($vorgang === 'Widerruf' ? 'Widerrufserklärung' : 'Bestellung') . ' konnte nicht per E-Mail an uns gesendet werden.',
            'Bitte senden Sie sie uns mit Ihrem E-Mail-Programm; der Text steht schon darin.',
        ], true, ersatzMail($config, $vorgang, $werte, $text));
    }

    $anKunde = senden(
        $werte['E-Mail'],
        betreffKunde($config, $vorgang),
        kundenText($config, $vorgang, $vorgangsnummer, $eingang, $text, $werte['Name']),
        ['From' => adresseMitName($config['shop'], $config['absender']),
         'Reply-To' => $config['empfaenger'],
         'Auto-Submitted' => 'auto-generated'],
        $config['absender']);
    vermerken($datei, $anKunde ? 'Eingangsbestätigung an ' . $werte['E-Mail'] . ' gesendet.'
                               : 'Eingangsbestätigung an ' . $werte['E-Mail'] . ' NICHT gesendet (mail() meldete einen Fehler).');
    danke($config, $vorgang, $vorgangsnummer, $eingang, $text, $werte['E-Mail'], $anKunde);
}

// --- Konfiguration und Prüfung des Webspace ----------------------------------

function konfiguration(): array
{
    $datei = __DIR__ . '/bestellung-config.php';
    $config = is_file($datei) ? (include $datei) : null;
    $adresse = '/^[A-Za-z0-9.!#$%&\'*+\/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$/';
    if (!is_array($config) || !is_string($config['empfaenger'] ?? null) || !preg_match($adresse, $config['empfaenger'])) {
        seite(['shop' => '', 'empfaenger' => ''], 500, 'Nicht eingerichtet', [
            'Die Bestellannahme dieses Shops ist nicht eingerichtet (bestellung-config.php fehlt oder ist unvollständig).',
        ], false);
    }
    if (!is_string($config['geheimnis'] ?? null) || strlen($config['geheimnis']) < 32) {
        seite(['shop' => '', 'empfaenger' => ''], 500, 'Nicht eingerichtet', [
            'Die Bestellannahme dieses Shops ist nicht eingerichtet (bestellung-config.php ist unvollständig).',
        ], false);
    }
    $config += ['shop' => '', 'absender' => '', 'grenze_anzahl' => 10, 'grenze_minuten' => 10, 'agb' => false,
                'widerrufsbelehrung' => '', 'anschrift' => '', 'steuer' => '', 'schweiz' => false,
                'versand_cent' => -1, 'frei_ab_cent' => -1];
    if (!is_string($config['absender']) || !preg_match($adresse, $config['absender'])) {
        $config['absender'] = $config['empfaenger'];
    }
    foreach (['shop', 'widerrufsbelehrung', 'anschrift', 'steuer'] as $k) {
        $config[$k] = is_string($config[$k]) ? $config[$k] : '';
    }
    $config['shop'] = preg_replace('/[\x00-\x1F\x7F]+/', ' ', $config['shop']);
    $config['grenze_anzahl'] = max(1, (int) $config['grenze_anzahl']);
    $config['grenze_minuten'] = max(1, (int) $config['grenze_minuten']);
    $config['versand_cent'] = max(-1, (int) $config['versand_cent']);
    $config['frei_ab_cent'] = max(-1, (int) $config['frei_ab_cent']);
    $config['schweiz'] = $config['schweiz'] === true;
    return $config;
}

// Die Artikel des Shops: [Nummer, Name, Preis in Cent, Merkmale] je Artikel.
function artikelListe(array $config): array
{
    $datei = __DIR__ . '/bestellung-artikel.php';
    $liste = is_file($datei) ? (include $datei) : null;
    if (!is_array($liste)) {
        seite($config, 500, 'Nicht eingerichtet', [
            'Die Bestellannahme dieses Shops ist nicht eingerichtet (bestellung-artikel.php fehlt).',
        ]);
    }
    $nach = [];
    foreach ($liste as $a) {
        if (is_array($a) && count($a) === 4 && is_string($a[0]) && is_string($a[1]) && is_int($a[2]) && is_string($a[3])) {
            $nach[$a[0] . "\t" . $a[1]] = $a;
        }
    }
    return $nach;
}

// Was der Händler sieht, wenn er die Adresse im Browser aufruft.
function selbstpruefung(): array
{
    $ordner = __DIR__ . '/bestellungen';
    return [
        ['PHP 8 oder neuer', PHP_MAJOR_VERSION >= 8],
        ['mail() verfügbar', function_exists('mail') && !in_array('mail', array_map('trim', explode(',', (string) ini_get('disable_functions'))), true)],
        ['Ordner „bestellungen“ beschreibbar', (is_dir($ordner) || is_writable(__DIR__)) && (!is_dir($ordner) || is_writable($ordner))],
    ];
}

// --- Formulardaten -------------------------------------------------------------

// Was in die Eingangsbestätigung an eine Adresse geht, die niemand geprüft
// hat, ist Name, Anschrift und eine kurze Anmerkung: keine Internetadressen,
// eine Zahlungsart nur aus dem Angebot, eine Telefonnummer aus Ziffern.
function angabenPruefen(array $config, array $werte): void
{
    foreach ($werte as $name => $wert) {
        if (isset(STEUERFELDER[$name]) || $name === 'E-Mail' || $name === 'Artikel') {
            continue;
        }
        if (enthaeltAdresse($wert)) {
            seite($config, 422, 'Keine Internetadressen', [
                'Im Feld „' . (BEZEICHNUNGEN[$name] ?? $name) . '“ steht eine Internetadresse. Solche Adressen nehmen wir in Bestellungen und Widerrufen nicht an.',
                'Bitte gehen Sie zurück und entfernen Sie sie.',
            ]);
        }
    }
    if (($werte['Zahlungswunsch'] ?? '') !== '' && !in_array($werte['Zahlungswunsch'], ZAHLUNGSARTEN, true)) {
        seite($config, 422, 'Zahlungsart unbekannt', ['Diese Zahlungsart bieten wir nicht an. Bitte gehen Sie zurück und wählen Sie eine der angebotenen.']);
    }
    if (($werte['Telefon'] ?? '') !== '' && !preg_match('/^[0-9 +()\/.-]+$/', $werte['Telefon'])) {
        seite($config, 422, 'Telefonnummer ungültig', ['Bitte geben Sie die Telefonnummer nur mit Ziffern, Leerzeichen und + ( ) / - an.']);
    }
}

// Eine Adresse, die ein E-Mail-Programm als Link zeigen könnte: mit Schema,
// mit "www." oder ein Name mit Punkt und Endung wie "beispiel.com".
function enthaeltAdresse(string $text): bool
{
    // Die Endung ganz klein oder ganz groß: "St.Martin" ist ein Ort.
    return preg_match('~[a-z][a-z0-9+.-]*://|\b(?:mailto|javascript|data|tel|https?|ftp|file):|\bwww\.'
        . '|(?<![\p{L}\p{N}-])[\p{L}\p{N}-]+\.(?-i:[a-z]{2,24}|[A-Z]{2,24})(?![\p{L}\p{N}])~iu', $text) === 1;
}

// Die Felder der Anfrage als UTF-8. Die Seiten des Shops sind UTF-8, ältere
// Windows-1252; das Feld _charset_ sagt, worin der Browser gesendet hat.
function formularLesen(array $config, string $roh): array
{
    $paare = [];
    foreach (explode('&', $roh) as $teil) {
        if ($teil === '') {
            continue;
        }
        $gleich = strpos($teil, '=');
        $name = urldecode($gleich === false ? $teil : substr($teil, 0, $gleich));
        $paare[] = [$name, urldecode($gleich === false ? '' : substr($teil, $gleich + 1))];
    }
    $zeichensatz = 'windows-1252';
    foreach ($paare as [$name, $wert]) {
        if ($name === '_charset_') {
            $zeichensatz = strtolower(trim($wert));
        }
    }
    if (!in_array($zeichensatz, ['windows-1252', 'utf-8', 'iso-8859-1', 'us-ascii'], true)) {
        seite($config, 400, 'Anfrage abgelehnt', ['Das Formular wurde in einem Zeichensatz gesendet, den wir nicht kennen.']);
    }
    $werte = [];
    foreach ($paare as [$name, $wert]) {
        if (!isset(FELDER[$name]) && !isset(STEUERFELDER[$name])) {
            seite($config, 400, 'Anfrage abgelehnt', ['Das Formular enthält ein Feld, das es nicht kennt: „' . textAusBytes($name) . '“.']);
        }
        if (isset($werte[$name])) {
            seite($config, 400, 'Anfrage abgelehnt', ['Das Feld „' . $name . '“ kommt im Formular zweimal vor.']);
        }
        $text = $zeichensatz === 'utf-8' ? $wert : cp1252NachUtf8($wert);
        if ($text === null || !preg_match('//u', $text)) {
            seite($config, 400, 'Anfrage abgelehnt', ['Das Feld „' . $name . '“ enthält Zeichen, die kein Text sind.']);
        }
        [$hoechstens, $mehrzeilig] = FELDER[$name] ?? [STEUERFELDER[$name], false];
        if (preg_match('/[\x00-\x08\x0B\x0C\x0E-\x1F\x7F]|\xC2[\x80-\x9F]/', $text)) {
            seite($config, 400, 'Anfrage abgelehnt', ['Das Feld „' . $name . '“ enthält Steuerzeichen.']);
        }
        if (!$mehrzeilig && preg_match('/[\r\n]/', $text)) {
            seite($config, 400, 'Anfrage abgelehnt', ['Im Feld „' . $name . '“ sind keine Zeilenumbrüche erlaubt.']);
        }
        $text = trim(str_replace(["\r\n", "\r"], "\n", $text), " \t\n");
        if (preg_match_all('/./su', $text) > $hoechstens) {
            seite($config, 422, 'Angabe zu lang', [
                'Das Feld „' . (BEZEICHNUNGEN[$name] ?? $name) . '“ ist zu lang (höchstens ' . $hoechstens . ' Zeichen). Bitte gehen Sie zurück und kürzen Sie es.',
            ]);
        }
        $werte[$name] = $text;
    }
    return $werte;
}

// Windows-1252 nach UTF-8; null bei den fünf Bytes, die dort kein Zeichen
// sind. Zeichen, die Windows-1252 nicht kennt, sendet der Browser als &#NNNN;.
function cp1252NachUtf8(string $bytes): ?string
{
    static $tabelle = null;
    if ($tabelle === null) {
        $c1 = [0x80 => 0x20AC, 0x82 => 0x201A, 0x83 => 0x0192, 0x84 => 0x201E, 0x85 => 0x2026, 0x86 => 0x2020,
               0x87 => 0x2021, 0x88 => 0x02C6, 0x89 => 0x2030, 0x8A => 0x0160, 0x8B => 0x2039, 0x8C => 0x0152,
               0x8E => 0x017D, 0x91 => 0x2018, 0x92 => 0x2019, 0x93 => 0x201C, 0x94 => 0x201D, 0x95 => 0x2022,
               0x96 => 0x2013, 0x97 => 0x2014, 0x98 => 0x02DC, 0x99 => 0x2122, 0x9A => 0x0161, 0x9B => 0x203A,
               0x9C => 0x0153, 0x9E => 0x017E, 0x9F => 0x0178];
        $tabelle = [];
        for ($b = 0x80; $b <= 0xFF; $b++) {
            if ($b >= 0xA0) {
                $tabelle[chr($b)] = utf8Zeichen($b);
            } elseif (isset($c1[$b])) {
                $tabelle[chr($b)] = utf8Zeichen($c1[$b]);
            }
        }
    }
    if (preg_match('/[\x81\x8D\x8F\x90\x9D]/', $bytes)) {
        return null;
    }
    $text = strtr($bytes, $tabelle);
    return preg_replace_callback('/&#([0-9]{1,7});/', function (array $m): string {
        $code = (int) $m[1];
        // Auch Steuerzeichen: die Prüfungen danach sehen sie so, wie sie gemeint sind.
        $gueltig = $code > 0 && $code <= 0x10FFFF && ($code < 0xD800 || $code > 0xDFFF);
        return $gueltig ? utf8Zeichen($code) : $m[0];
    }, $text);
}

function utf8Zeichen(int $code): string
{
    if ($code < 0x80) {
        return chr($code);
    }
    if ($code < 0x800) {
        return chr(0xC0 | ($code >> 6)) . chr(0x80 | ($code & 0x3F));
    }
    if ($code < 0x10000) {
        return chr(0xE0 | ($code >> 12)) . chr(0x80 | (($code >> 6) & 0x3F)) . chr(0x80 | ($code & 0x3F));
    }
    return chr(0xF0 | ($code >> 18)) . chr(0x80 | (($code >> 12) & 0x3F)) . chr(0x80 | (($code >> 6) & 0x3F)) . chr(0x80 | ($code & 0x3F));
}

// Ein Feldname, wie er in einer Meldung stehen kann.
function textAusBytes(string $s): string
{
    $s = preg_match('//u', $s) ? $s : (cp1252NachUtf8($s) ?? '?');
    $s = preg_replace('/[\x00-\x1F\x7F]/', '?', $s);
    return preg_match_all('/./su', $s) > 60 ? preg_replace('/^(.{60}).*$/su', '$1…', $s) : $s;
}

// Eine Adresse, die als To: und Reply-To: taugt: keine Anzeigenamen, keine
// Listen, nichts in Anführungszeichen.
function emailGueltig(string $adresse): bool
{
    if (strlen($adresse) > 254 || !preg_match('/^([A-Za-z0-9!#$%&\'*+\/=?^_`{|}~-]+(?:\.[A-Za-z0-9!#$%&\'*+\/=?^_`{|}~-]+)*)@((?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,63})$/', $adresse, $m)) {
        return false;
    }
    return strlen($m[1]) <= 64;
}

// --- Ablage ------------------------------------------------------------------

function ablageOrdner(array $config): string
{
    $ordner = __DIR__ . '/bestellungen';
    if (!is_dir($ordner)) {
        @mkdir($ordner, 0755);
    }
    // Dieselben Wachen, die Venalto hochlädt, falls sie fehlen.
    if (is_dir($ordner) && !is_file($ordner . '/.htaccess')) {
        @file_put_contents($ordner . '/.htaccess', "Require all denied\n");
    }
    if (is_dir($ordner) && !is_file($ordner . '/index.html')) {
        @file_put_contents($ordner . '/index.html', "<!DOCTYPE html><title></title>\n");
    }
    return $ordner;
}

// Höchstens grenze_anzahl Vorgänge je Adresse in grenze_minuten. Die Zähler
// liegen neben den Bestellungen und gehen nach 24 Stunden ohne Vorgang.
function grenzeEinhalten(string $ordner, string $adresse, array $config): bool
{
    $jetzt = time();
    foreach (glob($ordner . '/grenze-*.php') ?: [] as $alt) {
        if (@filemtime($alt) < $jetzt - AUFBEWAHRUNG_GRENZE) {
            @unlink($alt);
        }
    }
    $datei = $ordner . '/grenze-' . substr(hash_hmac('sha256', grenzSchluessel($adresse), $config['geheimnis']), 0, 32) . '.php';
    $f = @fopen($datei, 'c+');
    if ($f === false) {
        return true; // ohne Ablage scheitert gleich das Speichern, mit klarer Meldung
    }
    flock($f, LOCK_EX);
    $zeiten = [];
    foreach (explode("\n", (string) stream_get_contents($f)) as $zeile) {
        if (preg_match('/^[0-9]+$/', $zeile) && (int) $zeile > $jetzt - 60 * $config['grenze_minuten']) {
            $zeiten[] = $zeile;
        }
    }
    $erlaubt = count($zeiten) < $config['grenze_anzahl'];
    if ($erlaubt) {
        $zeiten[] = (string) $jetzt;
    }
    ftruncate($f, 0);
    rewind($f);
    fwrite($f, SCHUTZZEILE . implode("\n", $zeiten) . "\n");
    fflush($f);
    flock($f, LOCK_UN);
    fclose($f);
    return $erlaubt;
}

// Wessen Vorgänge zusammen zählen: eine IPv4-Adresse, auch wenn ein Server
// mit IPv4 und IPv6 sie als ::ffff:a.b.c.d meldet; bei IPv6 das ganze /64,
// das ein Anschluss hat. Gespeichert wird nur ein Hash mit dem Geheimnis der
// Seite: ohne es lässt er sich nicht durch Ausprobieren der Adressen umkehren.
function grenzSchluessel(string $adresse): string
{
    $gepackt = @inet_pton($adresse);
    if ($gepackt === false) {
        return 'text:' . $adresse;
    }
    if (strlen($gepackt) === 16 && substr($gepackt, 0, 12) === str_repeat("\0", 10) . "\xff\xff") {
        $gepackt = substr($gepackt, 12);
    }
    return strlen($gepackt) === 16 ? 'v6:' . substr($gepackt, 0, 8) : 'v4:' . $gepackt;
}

// Legt den Vorgang als eigene Datei ab, bevor eine E-Mail geht; die Datei
// beginnt mit einer Zeile, die jeden Aufruf mit 404 beantwortet.
function ablegen(string $ordner, int $eingang, string &$nummer, callable $text): ?string
{
    for ($versuch = 0; $versuch < 5; $versuch++) {
        $nummer = date('Y-m-d_H-i-s', $eingang) . '_' . bin2hex(random_bytes(4));
        $datei = $ordner . '/' . $nummer . '.php';
        $f = @fopen($datei, 'x');
        if ($f === false) {
            if (file_exists($datei)) {
                continue;
            }
            return null;
        }
        $inhalt = SCHUTZZEILE . $text($nummer) . "\n\n";
        $ok = fwrite($f, $inhalt) === strlen($inhalt);
        $ok = fclose($f) && $ok;
        if (!$ok) {
            @unlink($datei);
            return null;
        }
        return $datei;
    }
    return null;
}

function vermerken(string $datei, string $zeile): void
{
    @file_put_contents($datei, date('d.m.Y H:i:s') . ' ' . $zeile . "\n", FILE_APPEND | LOCK_EX);
}

// --- Warenkorb ------------------------------------------------------------------

// Der Warenkorb aus dem Formular, je Zeile "Anzahl<Tab>Nummer<Tab>Name<Tab>Cent",
// gerechnet mit den Preisen der Artikelliste. Eine Nummer, die der Shop nicht
// führt, oder ein Preis, der nicht mehr stimmt, geht zurück an den Besucher.
function warenkorbRechnen(array $config, array $artikel, string $korb, bool $ausland): string
{
    $zeilen = explode("\n", $korb);
    if (count($zeilen) > WARENKORB_ZEILEN) {
        seite($config, 422, 'Warenkorb zu groß', ['Ihr Warenkorb hat mehr als ' . WARENKORB_ZEILEN . ' Zeilen. Bitte bestellen Sie in mehreren Bestellungen.']);
    }
    $text = [];
    $summe = 0;
    foreach ($zeilen as $zeile) {
        if (!preg_match('/^([1-9][0-9]{0,3})\t([^\t]*)\t([^\t]*)\t(-?[0-9]{1,12})$/u', $zeile, $m)) {
            seite($config, 422, 'Warenkorb unlesbar', [
                'Ihr Warenkorb kam nicht so an, wie der Shop ihn sendet. Bitte laden Sie den Warenkorb neu und bestellen Sie noch einmal.',
            ]);
        }
        [, $anzahl, $nummer, $name, $cent] = $m;
        $a = $artikel[$nummer . "\t" . $name] ?? null;
        if ($a === null) {
            seite($config, 422, 'Artikel unbekannt', [
                'Den Artikel „' . $name . '“ (Nummer „' . $nummer . '“) führen wir nicht oder nicht mehr.',
                'Bitte gehen Sie zurück zum Warenkorb und entfernen Sie ihn.',
            ]);
        }
        if ((int) $cent !== $a[2]) {
            seite($config, 422, 'Preis geändert', [
                'Der Preis von „' . $a[1] . '“ beträgt jetzt ' . preisText($a[2], $config) . '.',
                'Bitte laden Sie den Shop neu, legen Sie den Artikel noch einmal in den Warenkorb und prüfen Sie Ihre Bestellung.',
            ]);
        }
        $posten = (int) $anzahl * $a[2];
        $summe += $posten;
        $text[] = $anzahl . ' x ' . $a[1] . ($a[0] !== '' ? ' (Nr. ' . $a[0] . ')' : '') . ($a[3] !== '' ? ' - ' . $a[3] : '')
            . ' je ' . preisText($a[2], $config) . ' = ' . preisText($posten, $config);
    }
    [$versand, $versandText] = versandFuer($config, $summe, $ausland);
    $text[] = 'Warensumme: ' . preisText($summe, $config);
    $text[] = 'Versandkosten: ' . $versandText;
    $text[] = ($versand < 0 ? 'Gesamtbetrag ohne Versandkosten: ' : 'Gesamtbetrag: ')
        . preisText($summe + max($versand, 0), $config) . ($config['steuer'] !== '' ? ' (' . $config['steuer'] . ')' : '');
    return implode("\n", $text);
}

// [Cent oder -1, was der Kunde liest], wie recht.js es rechnet.
function versandFuer(array $config, int $summe, bool $ausland): array
{
    $versand = $config['versand_cent'];
    if ($ausland || $versand < 0) {
        return [-1, 'zzgl. Versandkosten, siehe Seite Versand'];
    }
    if ($versand === 0 || ($config['frei_ab_cent'] >= 0 && $summe >= $config['frei_ab_cent'])) {
        return [0, 'versandkostenfrei'];
    }
    return [$versand, preisText($versand, $config)];
}

// 129900 -> "1.299,00 €", in der Schweiz "CHF 1'299.00".
function preisText(int $cent, array $config): string
{
    $betrag = intdiv(abs($cent), 100);
    $rest = str_pad((string) (abs($cent) % 100), 2, '0', STR_PAD_LEFT);
    $vor = $cent < 0 ? '-' : '';
    return $config['schweiz'] ? 'CHF ' . $vor . number_format($betrag, 0, '', "'") . '.' . $rest
                              : $vor . number_format($betrag, 0, '', '.') . ',' . $rest . ' €';
}

// --- Texte -------------------------------------------------------------------

function zeitpunkt(int $t): string
{
    return date('d.m.Y', $t) . ' um ' . date('H:i:s', $t) . ' Uhr (' . (date('I', $t) ? 'MESZ' : 'MEZ') . ')';
}

function bestellText(string $vorgang, array $werte): string
{
    $zeilen = [$vorgang . ' über den Online-Shop', '', 'Bestellte Artikel:', $werte['Artikel'], ''];
    foreach (BESTELLFELDER as $name) {
        if (($werte[$name] ?? '') !== '') {
            $zeilen[] = $name . ': ' . $werte[$name];
        }
    }
    return implode("\n", $zeilen);
}

function widerrufsText(array $werte): string
{
    $zeilen = ['Widerrufserklärung über den Online-Shop', '', 'Hiermit widerrufe ich den folgenden Vertrag:'];
    foreach (WIDERRUFSFELDER as $name => $bezeichnung) {
        if (($werte[$name] ?? '') !== '') {
            $zeilen[] = $bezeichnung . ': ' . $werte[$name];
        }
    }
    return implode("\n", $zeilen);
}

function betreffHaendler(string $vorgang, string $name): string
{
    return ($vorgang === 'Widerruf' ? 'Widerruf' : $vorgang) . ' von ' . $name;
}

function betreffKunde(array $config, string $vorgang): string
{
    $bei = $config['shop'] !== '' ? ' bei ' . $config['shop'] : '';
    return $vorgang === 'Widerruf' ? 'Eingangsbestätigung Ihres Widerrufs' . $bei : 'Eingangsbestätigung Ihrer Bestellung' . $bei;
}

function haendlerText(array $config, string $vorgang, string $nummer, int $eingang, string $text, string $kunde): string
{
    return implode("\n", [
        $text,
        '',
        'Datum und Uhrzeit des Eingangs: ' . zeitpunkt($eingang),
        'Vorgangsnummer: ' . $nummer,
        'Abgelegt auf dem Webspace: bestellungen/' . $nummer . '.php',
        'Die Eingangsbestätigung geht an: ' . $kunde,
    ]);
}

function kundenText(array $config, string $vorgang, string $nummer, int $eingang, string $text, string $name): string
{
    $zeilen = ['Guten Tag ' . $name . ',', ''];
    if ($vorgang === 'Widerruf') {
        $zeilen[] = 'wir bestätigen den Eingang Ihrer Widerrufserklärung.';
        $zeilen[] = '';
        $zeilen[] = 'Datum und Uhrzeit des Eingangs: ' . zeitpunkt($eingang);
        $zeilen[] = 'Vorgangsnummer: ' . $nummer;
        $zeilen[] = '';
        $zeilen[] = 'Inhalt Ihrer Widerrufserklärung:';
        $zeilen[] = '';
        $zeilen[] = $text;
    } else {
        $zeilen[] = 'vielen Dank für Ihre Bestellung. Sie ist am ' . zeitpunkt($eingang) . ' bei uns eingegangen.';
        $zeilen[] = '';
        $zeilen[] = 'Diese E-Mail bestätigt nur den Eingang Ihrer Bestellung. Sie ist noch keine Annahme Ihrer Bestellung'
            . ($config['agb'] ? ', soweit unsere Allgemeinen Geschäftsbedingungen nichts anderes bestimmen' : '')
            . '; über die Annahme informieren wir Sie gesondert, spätestens mit dem Versand der Ware.';
        $zeilen[] = '';
        $zeilen[] = 'Datum und Uhrzeit des Eingangs: ' . zeitpunkt($eingang);
        $zeilen[] = 'Vorgangsnummer: ' . $nummer;
        $zeilen[] = '';
        $zeilen[] = 'Ihre Bestellung:';
        $zeilen[] = '';
        $zeilen[] = $text;
        $zeilen[] = '';
        $zeilen[] = 'Es gilt das gesetzliche Mängelhaftungsrecht.';
        if (trim($config['widerrufsbelehrung']) !== '') {
            $zeilen[] = '';
            $zeilen[] = str_repeat('-', 60);
            $zeilen[] = '';
            $zeilen[] = trim($config['widerrufsbelehrung']);
        }
    }
    $zeilen[] = '';
    $zeilen[] = 'Mit freundlichen Grüßen';
    $zeilen[] = $config['shop'];
    if (trim($config['anschrift']) !== '') {
        $zeilen[] = trim($config['anschrift']);
    }
    return implode("\n", $zeilen);
}

// --- E-Mail ------------------------------------------------------------------

// Ein Kopfzeilentext nach RFC 2047: reines ASCII bleibt, alles andere wird
// in UTF-8-Wörter zu höchstens 45 Bytes zerlegt, je auf eigener Folgezeile.
function kopfText(string $text): string
{
    if (preg_match('/^[\x20-\x7E]*$/', $text) && strpos($text, '=?') === false && strlen($text) <= 60) {
        return $text;
    }
    return kodierteWoerter($text);
}

function kodierteWoerter(string $text): string
{
    $woerter = [];
    $stueck = '';
    foreach (preg_split('//u', $text, -1, PREG_SPLIT_NO_EMPTY) as $zeichen) {
        if (strlen($stueck) + strlen($zeichen) > 45) {
            $woerter[] = '=?UTF-8?B?' . base64_encode($stueck) . '?=';
            $stueck = '';
        }
        $stueck .= $zeichen;
    }
    $woerter[] = '=?UTF-8?B?' . base64_encode($stueck) . '?=';
    return implode("\r\n ", $woerter);
}

// "Name <adresse>", der Name immer kodiert: so braucht er keine Anführungszeichen.
function adresseMitName(string $name, string $adresse): string
{
    return trim($name) === '' ? $adresse : kodierteWoerter($name) . ' <' . $adresse . '>';
}

function senden(string $an, string $betreff, string $text, array $kopf, string $absender): bool
{
    $kopf += [
        'Date' => date(DATE_RFC2822),
        'MIME-Version' => '1.0',
        'Content-Type' => 'text/plain; charset=UTF-8',
        'Content-Transfer-Encoding' => 'quoted-printable',
    ];
    $koerper = quoted_printable_encode(str_replace("\n", "\r\n", $text));
    // Der Umschlagabsender nur, wenn die Adresse nichts enthält, was eine Shell deuten könnte.
    $umschlag = preg_match('/^[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+$/', $absender) ? '-f' . $absender : '';
    try {
        return mail($an, kopfText($betreff), $koerper, $kopf, $umschlag);
    } catch (\Throwable $e) {
        return false;
    }
}

// Ein mailto:-Link mit dem Text, für den Fall, dass der Server nicht senden konnte.
function ersatzMail(array $config, string $vorgang, array $werte, string $text): array
{
    return ['betreff' => betreffHaendler($vorgang, $werte['Name'] ?? ''), 'text' => $text];
}

// --- Seiten ------------------------------------------------------------------

function h(string $s): string
{
    return htmlspecialchars($s, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');
}

function kopfSeite(string $titel): string
{
    return "<!DOCTYPE html>\n<html lang=\"de\"><head>\n<meta charset=\"utf-8\">\n"
        . "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        . "<meta name=\"robots\" content=\"noindex\">\n"
        . '<title>' . h($titel) . "</title>\n"
        . "<link rel=\"stylesheet\" type=\"text/css\" href=\"recht.css\">\n"
        . "</head>\n<body class=\"recht\">\n<main>\n<h1>" . h($titel) . "</h1>\n";
}

function antwortKopf(int $status): void
{
    http_response_code($status);
    header('Content-Type: text/html; charset=UTF-8');
    header('Cache-Control: no-store');
    header('X-Content-Type-Options: nosniff');
    header('X-Robots-Tag: noindex');
}

// Eine Antwortseite und Schluss. Mit $ersatz der Text, den der Besucher per
// E-Mail-Programm senden kann.
function seite(array $config, int $status, string $titel, array $absaetze, bool $kontakt = true, ?array $ersatz = null): never
{
    antwortKopf($status);
    $html = kopfSeite($titel);
    foreach ($absaetze as $schluessel => $absatz) {
        if ($schluessel === 'pruefung') {
            $html .= "<p>Prüfung des Webspace:</p>\n<ul id=\"pruefung\">\n";
            foreach ($absatz as [$was, $ok]) {
                $html .= '<li>' . h($was) . ': ' . ($ok ? 'ja' : '<b>nein</b>') . "</li>\n";
            }
            $html .= "</ul>\n";
            continue;
        }
        $html .= '<p>' . h($absatz) . "</p>\n";
    }
    $an = (string) ($config['empfaenger'] ?? '');
    if ($ersatz !== null && $an !== '') {
        $link = 'mailto:' . $an . '?subject=' . rawurlencode($ersatz['betreff']) . '&body=' . rawurlencode(str_replace("\n", "\r\n", $ersatz['text']));
        if (strlen($link) > 1800) {
            $link = 'mailto:' . $an . '?subject=' . rawurlencode($ersatz['betreff']);
            $html .= "<p>Ihr Text ist für einen E-Mail-Link zu lang: bitte kopieren Sie ihn aus dem Feld unten in die E-Mail.</p>\n";
        }
        $html .= '<p><a id="ersatzmail" href="' . h($link) . '">Mit meinem E-Mail-Programm senden</a></p>' . "\n";
        $html .= '<textarea id="ersatztext" rows="12" cols="60" readonly>' . h($ersatz['text']) . "</textarea>\n";
        $html .= '<p>Öffnet sich kein E-Mail-Programm, schreiben Sie uns bitte an <a href="mailto:' . h($an) . '">' . h($an) . "</a>.</p>\n";
    } elseif ($kontakt && $an !== '') {
        $html .= '<p>Bei Fragen erreichen Sie uns unter <a href="mailto:' . h($an) . '">' . h($an) . "</a>.</p>\n";
    }
    if ($status !== 405 && $status !== 500) {
        $html .= "<p><a href=\"javascript:history.back()\">Zurück zum Formular</a></p>\n";
    }
    echo $html . "</main>\n</body></html>\n";
    exit;
}

function danke(array $config, string $vorgang, string $nummer, int $eingang, string $text, string $kunde, bool $bestaetigt): never
{
    $widerruf = $vorgang === 'Widerruf';
    antwortKopf(200);
    $html = kopfSeite($widerruf ? 'Ihr Widerruf ist eingegangen' : 'Vielen Dank für Ihre Bestellung!');
    $html .= '<div class="kasten" id="eingang">' . "\n";
    $html .= '<p>' . h(($widerruf ? 'Ihre Widerrufserklärung ist bei uns eingegangen.' : 'Ihre Bestellung ist bei uns eingegangen.')) . "</p>\n";
    $html .= '<p>Datum und Uhrzeit des Eingangs: ' . h(zeitpunkt($eingang)) . '<br>Vorgangsnummer: ' . h($nummer) . "</p>\n";
    if ($bestaetigt) {
        $html .= '<p>Eine Eingangsbestätigung ' . ($widerruf ? 'mit dem Inhalt Ihrer Erklärung' : 'mit dem Text Ihrer Bestellung')
            . ' haben wir an ' . h($kunde) . " gesendet.</p>\n";
    } else {
        $html .= '<p><b>Die Eingangsbestätigung an ' . h($kunde) . ' konnte nicht gesendet werden.</b> Wir haben Ihre '
            . ($widerruf ? 'Erklärung' : 'Bestellung') . ' dennoch erhalten; bitte bewahren Sie den Text unten auf.</p>' . "\n";
    }
    $html .= "</div>\n<div class=\"kasten\" id=\"vorgangstext\" style=\"white-space:pre-wrap\">" . h($text) . "</div>\n";
    if (!$widerruf) {
        // Die Bestellung ist angekommen: der Warenkorb wird geleert.
        $html .= "<script type=\"text/javascript\" src=\"shopping.js\"></script>\n"
            . "<script type=\"text/javascript\">if (typeof korbLeeren === 'function') korbLeeren();</script>\n";
        $html .= "<p><a href=\"haupt.htm\">Weiter einkaufen</a></p>\n";
    }
    echo $html . "</main>\n</body></html>\n";
    exit;
}
