<?php
// Von Venalto bei jeder Seitengenerierung geschrieben: die Artikel des Shops mit
// ihren Preisen in Cent. Aus ihnen rechnet bestellung.php jeden Warenkorb.
if (!defined('VENALTO_BESTELLUNG')) {
    http_response_code(404);
    exit;
}
return [
    ['F-1', 'Trekkingrad "Alltag"', 129900, 'Rahmenhöhe: 52 cm, Farbe: Grün, Marke: Radwerk'],
    ['E-2', 'Kette', 980, 'EAN: 4006381333931, Hersteller-Nr.: KT-9, Verfügbarkeit: auf Bestellung'],
    ['P-3', 'Kettenöl 100 ml', 690, 'Inhalt: 100 ml'],
];
