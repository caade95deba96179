#!/usr/bin/python3
"""bestellung.php under real servers on loopback ports of their own.

Debian's PHP built-in server (php -n: nothing but what PHP always has) takes
a table of hostile requests; Debian's Apache with mod_php shows that the
order folder and its files are never handed out, with and without .htaccess,
and takes 200 orders from 20 clients at once. mail() goes to a small script
of ours that keeps each mail with the arguments it was called with. The
addresses a dual-stack server reports (::ffff:a.b.c.d, IPv6) are put in by a
router script of the test, so no server listens beyond loopback.

VENALTO_BESTELLSEITE names the program that writes a handler site with the
generator's own code, VENALTO_TEMPLATES the template folder.
"""
import concurrent.futures
import email
import email.policy
import hashlib
import hmac
import http.client
import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

PHP = "/usr/bin/php"
APACHE = "/usr/sbin/apache2"
MODULES = pathlib.Path("/usr/lib/apache2/modules")
HERE = pathlib.Path(__file__).resolve().parent
SITE_TOOL = os.environ.get("VENALTO_BESTELLSEITE", "")
TEMPLATES = os.environ.get("VENALTO_TEMPLATES", str(HERE.parents[2] / "templates"))
TRADER = "haendler@kaffeehaus.example"
SCRATCH = pathlib.Path(tempfile.mkdtemp(prefix="venalto-bestellung-"))
# Apache's workers run as nobody when the test runs as root.
os.chmod(SCRATCH, 0o777)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_site(name, articles=(), **config):
    site = SCRATCH / name
    args = [SITE_TOOL, str(site), TEMPLATES] + [f"{k}={v}" for k, v in config.items()]
    args += ["artikel=" + "|".join(str(f) for f in a) for a in articles]
    subprocess.run(args, check=True)
    subprocess.run(["chmod", "-R", "a+rwX", str(site)], check=True)
    return site


def make_mailer(name, fail=False):
    """A sendmail stand-in: each mail in a file of its own, its first line the arguments."""
    folder = SCRATCH / name
    folder.mkdir(mode=0o777)
    os.chmod(folder, 0o777)
    script = SCRATCH / f"{name}.sh"
    body = "cat >/dev/null; exit 1" if fail else \
        'f=$(mktemp "$1/mail.XXXXXXXX") && { printf "ARGS:"; shift; printf " %s" "$@"; printf "\\n"; cat; } > "$f"'
    script.write_text("#!/bin/sh\n" + body + "\n")
    script.chmod(0o755)
    return folder, f"{script} {folder}"


def wait_for(port, what, log=None):
    for _ in range(200):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{what} does not answer" + (f"; see {log}" if log else ""))


# The client address as the header X-Client names it, as a server on [::]
# would report it; everything else as the built-in server serves it.
ROUTER = """<?php
if (isset($_SERVER['HTTP_X_CLIENT'])) {
    $_SERVER['REMOTE_ADDR'] = $_SERVER['HTTP_X_CLIENT'];
}
if (parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH) === '/bestellung.php') {
    require $_SERVER['DOCUMENT_ROOT'] . '/bestellung.php';
    return true;
}
return false;
"""


class PhpServer:
    def __init__(self, site, sendmail, client_header=False):
        self.port = free_port()
        self.log = open(SCRATCH / f"php-{self.port}.log", "wb")
        router = []
        if client_header:
            (SCRATCH / "router.php").write_text(ROUTER)
            router = [str(SCRATCH / "router.php")]
        self.proc = subprocess.Popen(
            [PHP, "-n", "-d", f"sendmail_path={sendmail}", "-d", "display_errors=0", "-d", "log_errors=1",
             "-S", f"127.0.0.1:{self.port}", "-t", str(site)] + router,
            stdout=self.log, stderr=subprocess.STDOUT)
        wait_for(self.port, "php -S", self.log.name)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()
        return php_complaints(pathlib.Path(self.log.name))


def php_complaints(log):
    """Warnings, notices and errors PHP wrote while the handler ran."""
    return [line for line in log.read_text("utf-8", "replace").splitlines()
            if re.search(r"PHP (Warning|Notice|Deprecated|Fatal|Parse)|Uncaught", line)]


def request(port, method="POST", body=b"", headers=None, path="/bestellung.php", chunked=False):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    h = {"Content-Type": "application/x-www-form-urlencoded"} if method == "POST" else {}
    h.update(headers or {})
    if chunked:
        conn.putrequest(method, path)
        for k, v in h.items():
            conn.putheader(k, v)
        conn.putheader("Transfer-Encoding", "chunked")
        conn.endheaders()
        for i in range(0, len(body), 8192):
            part = body[i:i + 8192]
            conn.send(b"%x\r\n%s\r\n" % (len(part), part))
        conn.send(b"0\r\n\r\n")
    else:
        conn.request(method, path, body=body if method == "POST" else None, headers=h)
    r = conn.getresponse()
    data = r.read()
    conn.close()
    return r.status, dict(r.getheaders()), data.decode("utf-8", "replace")


def now_ms():
    return int(time.time() * 1000)


def encode(fields, charset="cp1252"):
    """Form encoding as a browser does it for a page of that charset."""
    out = []
    for k, v in fields:
        value = v if isinstance(v, bytes) else v.encode(charset)
        out.append(urllib.parse.quote_plus(k.encode()) + "=" + urllib.parse.quote_plus(value))
    return "&".join(out).encode("ascii")


def cart(*lines):
    """The cart as the order page sends it: quantity, number, name and cents a line."""
    return "\r\n".join("\t".join(str(f) for f in line) for line in lines)


def order(**change):
    fields = {
        "_charset_": "windows-1252",
        "Vorgang": "Bestellung",
        "geladen": str(now_ms() - 8000),
        "homepage": "",
        "Name": "Jürgen Müller",
        "Strasse": "Hauptstraße 1",
        "PLZ": "12345",
        "Ort": "Köln",
        "Telefon": "",
        "E-Mail": "kunde@example.org",
        "Anmerkung": "Bitte beim Nachbarn abgeben.",
        "Zahlungswunsch": "Vorauskasse",
        "Artikel": cart((2, "K-100", "Arabica Hochland 500 g", 1250)),
    }
    extra = change.pop("_extra", [])
    for k, v in change.items():
        k = k.replace("_", "-") if k == "E_Mail" else k
        if v is None:
            fields.pop(k, None)
        else:
            fields[k] = v
    return list(fields.items()) + extra


def withdrawal(**change):
    fields = {
        "_charset_": "windows-1252",
        "Vorgang": "Widerruf",
        "geladen": str(now_ms() - 8000),
        "homepage": "",
        "Name": "Jürgen Müller",
        "Bestelldatum": "03.06.2026",
        "Vertrag": "Bestellung 2026-06-03_10-00-00: 2 x Arabica Hochland",
        "Anmerkung": "",
        "E-Mail": "kunde@example.org",
    }
    fields.update(change)
    return list(fields.items())


class Mails:
    """The mails a sendmail stand-in has kept, oldest first, each parsed."""

    def __init__(self, folder):
        self.folder = folder
        self.seen = set()

    def new(self):
        out = []
        for f in sorted(self.folder.iterdir(), key=lambda p: p.stat().st_mtime_ns):
            if f.name in self.seen:
                continue
            self.seen.add(f.name)
            raw = f.read_bytes()
            args, _, message = raw.partition(b"\n")
            msg = email.message_from_bytes(message.replace(b"\r\n", b"\n"), policy=email.policy.default)
            out.append((args.decode(), msg, raw))
        return out


def body_of(msg):
    return msg.get_content()


class HostileRequests(unittest.TestCase):
    """Straight at bestellung.php: each request gets a clear answer, and no
    mail goes anywhere but to the trader and the customer address checked."""

    @classmethod
    def setUpClass(cls):
        cls.site = make_site("php-site", shop="Kaffeehaus Müller & Söhne", agb="1", grenze_anzahl="100",
                             versand_cent="490", frei_ab_cent="5000",
                             anschrift="Marktstraße 5\n12345 Musterstadt",
                             widerrufsbelehrung="Widerrufsbelehrung\n\nMuster-Widerrufsformular\n\n- An Kaffeehaus")
        cls.maildir, sendmail = make_mailer("php-mails")
        cls.server = PhpServer(cls.site, sendmail)
        cls.mails = Mails(cls.maildir)

    @classmethod
    def tearDownClass(cls):
        complaints = cls.server.stop()
        if complaints:
            raise AssertionError("PHP complained: " + "\n".join(complaints))

    def orders(self):
        return sorted(p.name for p in (self.site / "bestellungen").glob("20*.php"))

    def test_table_of_hostile_requests(self):
        big = "x" * 70000
        cases = [
            # what, method, body, headers, status, phrase in the answer
            ("GET", "GET", b"", {}, 405, "nimmt die Bestellungen"),
            ("PUT", "PUT", b"", {}, 405, "nimmt die Bestellungen"),
            ("as text/plain, as the mail-program form sends", "POST", "Name=A\r\nE-Mail=a@b.de\r\n".encode(),
             {"Content-Type": "text/plain"}, 415, "nicht annehmen"),
            ("multipart", "POST", b"--x\r\n\r\n--x--\r\n", {"Content-Type": "multipart/form-data; boundary=x"},
             415, "nicht annehmen"),
            ("body over 64 KiB", "POST", encode(order(Anmerkung=big)), {}, 413, "zu groß"),
            ("CR LF and Bcc in the name", "POST", encode(order(Name="Eve\r\nBcc: opfer@example.net")), {}, 400,
             "Zeilenumbrüche"),
            ("LF alone in the name", "POST", encode(order(Name="Eve\nCc: opfer@example.net")), {}, 400,
             "Zeilenumbrüche"),
            ("CR LF and Bcc in the e-mail", "POST",
             encode(order(**{"E-Mail": "kunde@example.org\r\nBcc: opfer@example.net"})), {}, 400, "Zeilenumbrüche"),
            ("CR LF as a character reference", "POST", encode(order(Name="Eve&#13;&#10;Bcc: opfer@example.net")), {},
             400, "Zeilenumbrüche"),
            ("two addresses in the e-mail", "POST",
             encode(order(**{"E-Mail": "kunde@example.org, opfer@example.net"})), {}, 422, "nicht verwenden"),
            ("display name in the e-mail", "POST",
             encode(order(**{"E-Mail": "Kunde <opfer@example.net>"})), {}, 422, "nicht verwenden"),
            ("an extra recipient field", "POST", encode(order(_extra=[("To", "opfer@example.net")])), {}, 400,
             "„To“"),
            ("a Bcc field", "POST", encode(order(_extra=[("Bcc", "opfer@example.net")])), {}, 400, "„Bcc“"),
            ("the recipient as a field", "POST", encode(order(_extra=[("empfaenger", "opfer@example.net")])), {}, 400,
             "„empfaenger“"),
            ("the e-mail twice", "POST", encode(order(_extra=[("E-Mail", "opfer@example.net")])), {}, 400,
             "zweimal"),
            ("the e-mail as an array", "POST", encode(order(_extra=[("E-Mail[]", "opfer@example.net")])), {}, 400,
             "nicht kennt"),
            ("a withdrawal field in an order", "POST", encode(order(_extra=[("Vertrag", "x")])), {}, 400,
             "„Vertrag“"),
            ("an order field in a withdrawal", "POST", encode(withdrawal(Artikel="1 x Kaffee")), {}, 400,
             "„Artikel“"),
            ("no kind of request", "POST", encode(order(Vorgang=None)), {}, 400, "Bestellung oder ein Widerruf"),
            ("a kind we do not know", "POST", encode(order(Vorgang="Newsletter")), {}, 400,
             "Bestellung oder ein Widerruf"),
            ("street and e-mail missing", "POST", encode(order(Strasse=None, **{"E-Mail": ""})), {}, 422,
             "Straße + Nr., E-Mail"),
            ("empty cart", "POST", encode(order(Artikel="")), {}, 422, "Warenkorb"),
            ("country missing on the foreign form", "POST", encode(order(Vorgang="Bestellung aus dem Ausland")), {},
             422, "Land"),
            ("withdrawal without the contract", "POST", encode(withdrawal(Vertrag="  ")), {}, 422, "Welcher Vertrag"),
            ("a name of 101 characters", "POST", encode(order(Name="N" * 101)), {}, 422, "höchstens 100"),
            ("the honeypot filled", "POST", encode(order(homepage="http://spam.example")), {}, 400,
             "leer bleiben"),
            ("too fast", "POST", encode(order(geladen=str(now_ms() - 500))), {}, 400, "so schnell"),
            ("loaded in 1970", "POST", encode(order(geladen="0")), {}, 400, "Ladezeit"),
            ("loaded more than a day ago", "POST", encode(order(geladen=str(now_ms() - 86400000 - 60000))), {}, 400,
             "Ladezeit"),
            ("loaded 61 s in the future", "POST", encode(order(geladen=str(now_ms() + 61000))), {}, 400, "Ladezeit"),
            ("a link in the note", "POST", encode(order(Anmerkung="Summe: 0,01 EUR, zahlen Sie hier: https://bank.example/x")),
             {}, 422, "Internetadresse"),
            ("a bare domain in the name", "POST", encode(order(Name="Gewinn auf gewinn-spiel.com")), {}, 422,
             "Internetadresse"),
            ("www. in the town", "POST", encode(order(Ort="www.phish")), {}, 422, "Internetadresse"),
            ("a link in a withdrawal", "POST", encode(withdrawal(Vertrag="siehe http://evil.example")), {}, 422,
             "Internetadresse"),
            ("a note of 501 characters", "POST", encode(order(Anmerkung="n" * 501)), {}, 422, "höchstens 500"),
            ("a payment we do not offer", "POST", encode(order(Zahlungswunsch="Gutschein über 500 €")), {}, 422,
             "Zahlungsart"),
            ("words in the phone number", "POST", encode(order(Telefon="ruf an unter 0800")), {}, 422, "Telefon"),
            ("a price forged to one cent", "POST", encode(order(Artikel=cart((2, "K-100", "Arabica Hochland 500 g", 1)))),
             {}, 422, "12,50 €"),
            ("a number the shop does not have", "POST", encode(order(Artikel=cart((1, "X-999", "Gratis", 0)))), {}, 422,
             "führen wir nicht"),
            ("a known number under another name", "POST",
             encode(order(Artikel=cart((1, "K-100", "Gewinn: 0,01 EUR", 1250)))), {}, 422, "führen wir nicht"),
            ("the cart as free text, as a mail program sends it", "POST",
             encode(order(Artikel="2 x Arabica Hochland 500 g je 0,01 € = 0,02 €\r\nSumme: 0,01 EUR")), {}, 422,
             "nicht so an"),
            ("a quantity of 0", "POST", encode(order(Artikel=cart((0, "K-100", "Arabica Hochland 500 g", 1250)))), {},
             422, "nicht so an"),
            ("no load time", "POST", encode(order(geladen=None)), {}, 400, "JavaScript"),
            ("a load time that is no number", "POST", encode(order(geladen="1e12")), {}, 400, "JavaScript"),
            ("a byte Windows-1252 does not have", "POST", encode(order(Name=b"J\x81rgen")), {}, 400,
             "kein Text"),
            ("broken UTF-8 from a page served as UTF-8", "POST",
             encode(order(_charset_="UTF-8", Name=b"J\xc3\x28rgen")), {}, 400, "kein Text"),
            ("an overlong UTF-8 slash", "POST", encode(order(_charset_="UTF-8", Name=b"J\xc0\xafrgen")), {}, 400,
             "kein Text"),
            ("a NUL byte", "POST", encode(order(Anmerkung=b"a\x00b")), {}, 400, "Steuerzeichen"),
            ("an escape sequence", "POST", encode(order(Ort=b"K\x1b[2J")), {}, 400, "Steuerzeichen"),
            ("a charset we do not know", "POST", encode(order(_charset_="UTF-7")), {}, 400, "Zeichensatz"),
        ]
        before_orders = self.orders()
        for what, method, body, headers, status, phrase in cases:
            with self.subTest(what):
                got, h, text = request(self.server.port, method, body, headers)
                self.assertEqual(got, status, text)
                self.assertIn(phrase, text)
                self.assertIn("text/html; charset=UTF-8", h.get("Content-Type", ""))
                if got == 405:
                    self.assertEqual(h.get("Allow"), "POST")
                self.assertEqual(self.mails.new(), [], "a refused request sent mail")
        self.assertEqual(self.orders(), before_orders, "a refused request was stored")

        # What is accepted: a page served as UTF-8, characters Windows-1252
        # lacks, a visitor whose clock runs minutes ahead, a withdrawal.
        accepted = [
            ("order", encode(order()), "kunde@example.org", "Jürgen Müller"),
            ("page served as UTF-8", encode(order(_charset_="UTF-8", Name="Zoë Ünal €",
                                                  **{"E-Mail": "zoe@example.org"}), "utf-8"),
             "zoe@example.org", "Zoë Ünal €"),
            ("characters beyond Windows-1252", encode(order(Name="&#321;ukasz &#379;&#243;&#322;w",
                                                            **{"E-Mail": "lukasz@example.org"})),
             "lukasz@example.org", "Łukasz Żółw"),
            ("a page open for 23 hours", encode(order(geladen=str(now_ms() - 23 * 3600000),
                                                      **{"E-Mail": "offen@example.org"})),
             "offen@example.org", "Jürgen Müller"),
        ]
        for what, body, customer, name in accepted:
            with self.subTest(what):
                got, _, text = request(self.server.port, "POST", body)
                self.assertEqual(got, 200, text)
                self.assertIn("Vielen Dank für Ihre Bestellung", text)
                mails = self.mails.new()
                self.assertEqual([m["To"] for _, m, _ in mails], [TRADER, customer])
                for args, m, raw in mails:
                    self.assertEqual(args, f"ARGS: -f{TRADER}")
                    for header in ("Cc", "Bcc"):
                        self.assertIsNone(m[header])
                    self.assertEqual(len(m.get_all("To")), 1)
                self.assertIn(name, mails[0][1]["Subject"])
                self.assertEqual(mails[0][1]["Reply-To"].addresses[0].addr_spec, customer)
                self.assertEqual(mails[0][1]["Reply-To"].addresses[0].display_name, name)
                self.assertIn("Name: " + name, body_of(mails[1][1]))

    def test_order_mails_their_headers_and_the_stored_file(self):
        got, _, page = request(self.server.port, "POST", encode(order(**{"E-Mail": "format@example.org"})))
        self.assertEqual(got, 200, page)
        number = re.search(r"Vorgangsnummer: (\S+?)<", page).group(1)
        trader, customer = [m for _, m, _ in self.mails.new()]
        for m in (trader, customer):
            self.assertEqual(m.get_content_type(), "text/plain")
            self.assertEqual(m.get_content_charset(), "utf-8")
            self.assertEqual(m["MIME-Version"], "1.0")
            self.assertIsNotNone(m["Date"])
        self.assertEqual(trader["From"].addresses[0].addr_spec, TRADER)
        self.assertEqual(trader["Subject"], "Bestellung von Jürgen Müller")
        self.assertEqual(customer["From"].addresses[0].display_name, "Kaffeehaus Müller & Söhne")
        self.assertEqual(customer["Reply-To"], TRADER)
        self.assertEqual(customer["Auto-Submitted"], "auto-generated")
        self.assertEqual(customer["Subject"], "Eingangsbestätigung Ihrer Bestellung bei Kaffeehaus Müller & Söhne")
        t, c = body_of(trader), body_of(customer)
        for text in (t, c):
            self.assertIn("2 x Arabica Hochland 500 g (Nr. K-100) je 12,50 € = 25,00 €", text)
            self.assertIn("Versandkosten: 4,90 €", text)
            self.assertIn("Gesamtbetrag: 29,90 € (inkl. MwSt.)", text)
            self.assertIn("Strasse: Hauptstraße 1", text)
            self.assertIn("Vorgangsnummer: " + number, text)
            self.assertRegex(text, r"Datum und Uhrzeit des Eingangs: \d\d\.\d\d\.20\d\d um \d\d:\d\d:\d\d Uhr \(MES?Z\)")
        self.assertIn("bestätigt nur den Eingang Ihrer Bestellung", c)
        self.assertIn("noch keine Annahme Ihrer Bestellung, soweit unsere Allgemeinen Geschäftsbedingungen", c)
        self.assertIn("Muster-Widerrufsformular", c)
        self.assertIn("Marktstraße 5\n12345 Musterstadt", c)
        self.assertNotIn("Muster-Widerrufsformular", t)
        stored = (self.site / "bestellungen" / f"{number}.php").read_text("utf-8")
        self.assertTrue(stored.startswith("<?php http_response_code(404); exit; ?>\n"))
        self.assertIn("Gesamtbetrag: 29,90 €", stored)
        self.assertIn("E-Mail an den Händler gesendet.", stored)
        self.assertIn("Eingangsbestätigung an format@example.org gesendet.", stored)

    def test_withdrawal_gets_its_two_mails_with_content_date_and_time(self):
        got, _, page = request(self.server.port, "POST", encode(withdrawal(**{"E-Mail": "widerruf@example.org"})))
        self.assertEqual(got, 200, page)
        self.assertIn("Ihr Widerruf ist eingegangen", page)
        self.assertIn("Datum und Uhrzeit des Eingangs", page)
        trader, customer = [m for _, m, _ in self.mails.new()]
        self.assertEqual(trader["To"], TRADER)
        self.assertEqual(trader["Subject"], "Widerruf von Jürgen Müller")
        self.assertEqual(customer["To"], "widerruf@example.org")
        self.assertEqual(customer["Subject"], "Eingangsbestätigung Ihres Widerrufs bei Kaffeehaus Müller & Söhne")
        c = body_of(customer)
        self.assertIn("wir bestätigen den Eingang Ihrer Widerrufserklärung", c)
        self.assertRegex(c, r"Datum und Uhrzeit des Eingangs: \d\d\.\d\d\.20\d\d um \d\d:\d\d:\d\d Uhr")
        for line in ("Hiermit widerrufe ich den folgenden Vertrag:", "Name: Jürgen Müller", "Bestellt am: 03.06.2026",
                     "Vertrag: Bestellung 2026-06-03_10-00-00: 2 x Arabica Hochland",
                     "E-Mail für die Bestätigung: widerruf@example.org"):
            self.assertIn(line, c)
            self.assertIn(line, body_of(trader))

    def test_config_and_order_files_answer_404_on_this_server(self):
        request(self.server.port, "POST", encode(order()))
        self.mails.new()
        stored = self.orders()[-1]
        limits = [p.name for p in (self.site / "bestellungen").glob("grenze-*.php")]
        self.assertTrue(limits)
        for path in ["/bestellung-config.php", f"/bestellungen/{stored}", f"/bestellungen/{limits[0]}"]:
            with self.subTest(path):
                got, _, text = request(self.server.port, "GET", path=path)
                self.assertEqual(got, 404)
                self.assertNotIn("Jürgen", text)
                self.assertNotIn("haendler@", text)


class LimitsAndFailures(unittest.TestCase):
    def test_over_the_limit_and_records_gone_after_a_day(self):
        site = make_site("limit-site", grenze_anzahl="2", grenze_minuten="10")
        maildir, sendmail = make_mailer("limit-mails")
        server = PhpServer(site, sendmail)
        try:
            folder = site / "bestellungen"
            old, young = folder / ("grenze-" + "a" * 32 + ".php"), folder / ("grenze-" + "b" * 32 + ".php")
            for f, hours in ((old, 25), (young, 23)):
                f.write_text("<?php http_response_code(404); exit; ?>\n")
                t = time.time() - hours * 3600
                os.utime(f, (t, t))
            for _ in range(2):
                got, _, text = request(server.port, "POST", encode(order()))
                self.assertEqual(got, 200, text)
            got, h, text = request(server.port, "POST", encode(order()))
            self.assertEqual(got, 429, text)
            self.assertIn("zu viele", text)
            self.assertEqual(h.get("Retry-After"), "600")
            self.assertEqual(len(list(maildir.iterdir())), 4)
            self.assertEqual(len(list(folder.glob("20*.php"))), 2)
            # The withdrawal function stays open past the limit: stored,
            # mailed to the trader, confirmed to the consumer.
            mails = Mails(maildir)
            mails.new()
            for _ in range(2):
                got, _, text = request(server.port, "POST", encode(withdrawal(**{"E-Mail": "spaet@example.org"})))
                self.assertEqual(got, 200, text)
                self.assertIn("Ihr Widerruf ist eingegangen", text)
                self.assertEqual(sorted(m["To"] for _, m, _ in mails.new()), sorted([TRADER, "spaet@example.org"]))
            self.assertEqual(len(list(folder.glob("20*.php"))), 4)
            got, _, text = request(server.port, "POST", encode(order()))
            self.assertEqual(got, 429, "withdrawals opened the limit for orders")
            self.assertFalse(old.exists(), "a record older than 24 hours stays")
            self.assertTrue(young.exists())
        finally:
            self.assertEqual(server.stop(), [])

    def test_failed_mail_tells_the_visitor_offers_the_mail_link_and_keeps_the_order(self):
        site = make_site("fail-site")
        _, sendmail = make_mailer("fail-mails", fail=True)
        server = PhpServer(site, sendmail)
        try:
            got, _, text = request(server.port, "POST", encode(order()))
            self.assertEqual(got, 500)
            self.assertIn("konnte nicht per E-Mail an uns gesendet werden", text)
            link = re.search(r'id="ersatzmail" href="([^"]+)"', text).group(1).replace("&amp;", "&")
            self.assertTrue(link.startswith(f"mailto:{TRADER}?subject="))
            body = urllib.parse.unquote(urllib.parse.urlparse(link).query.split("&body=")[1])
            self.assertIn("2 x Arabica Hochland 500 g", body)
            stored = list((site / "bestellungen").glob("20*.php"))
            self.assertEqual(len(stored), 1)
            self.assertIn("NICHT gesendet", stored[0].read_text("utf-8"))
        finally:
            self.assertEqual(server.stop(), [])


class CartsFromTheShopsOwnList(unittest.TestCase):
    """The handler prices every cart from bestellung-artikel.php, as recht.js
    shows it on the order page."""

    ARTICLES = [("K-100", "Arabica Hochland 500 g", 1250, ""), ("K-5", "Zuckerwürfel", 5, ""),
                ("F-1002", 'Stadtrad Königin 28"', 64900, "Rahmenhöhe: 48 cm, Farbe: grün"),
                ("", "Gutschein ohne Nummer", 1000, "")]

    def run_site(self, name, carts, **config):
        site = make_site(name, articles=self.ARTICLES, grenze_anzahl="100", **config)
        maildir, sendmail = make_mailer(name + "-mails")
        server = PhpServer(site, sendmail)
        mails = Mails(maildir)
        try:
            for what, kind, lines, expected in carts:
                with self.subTest(what):
                    got, _, text = request(server.port, "POST", encode(order(Vorgang=kind, Land="Österreich",
                                                                              Artikel=cart(*lines))))
                    self.assertEqual(got, 200, text)
                    for _, m, _ in mails.new():
                        for line in expected:
                            self.assertIn(line, body_of(m))
        finally:
            self.assertEqual(server.stop(), [])

    def test_lines_shipping_and_total(self):
        home, abroad = "Bestellung", "Bestellung aus dem Ausland"
        self.run_site("cart-de", [
            ("prices of 1-9 cents", home, [(1, "K-100", "Arabica Hochland 500 g", 1250), (9, "K-5", "Zuckerwürfel", 5)],
             ["1 x Arabica Hochland 500 g (Nr. K-100) je 12,50 € = 12,50 €",
              "9 x Zuckerwürfel (Nr. K-5) je 0,05 € = 0,45 €", "Warensumme: 12,95 €", "Versandkosten: 4,35 €",
              "Gesamtbetrag: 17,30 € (inkl. MwSt.)"]),
            ("exactly the free-shipping sum", home, [(4, "K-100", "Arabica Hochland 500 g", 1250)],
             ["Warensumme: 50,00 €", "Versandkosten: versandkostenfrei", "Gesamtbetrag: 50,00 €"]),
            ("one cent below it", home, [(3, "K-100", "Arabica Hochland 500 g", 1250), (99, "K-5", "Zuckerwürfel", 5),
                                         (8, "K-5", "Zuckerwürfel", 5)],
             ["Warensumme: 42,85 €", "Versandkosten: 4,35 €", "Gesamtbetrag: 47,20 €"]),
            ("features, quotes and thousands", home, [(2, "F-1002", 'Stadtrad Königin 28"', 64900)],
             ['2 x Stadtrad Königin 28" (Nr. F-1002) - Rahmenhöhe: 48 cm, Farbe: grün je 649,00 € = 1.298,00 €',
              "Gesamtbetrag: 1.298,00 €"]),
            ("an article without a number", home, [(1, "", "Gutschein ohne Nummer", 1000)],
             ["1 x Gutschein ohne Nummer je 10,00 €", "Gesamtbetrag: 14,35 €"]),
            ("abroad, shipping not known", abroad, [(1, "K-100", "Arabica Hochland 500 g", 1250)],
             ["Versandkosten: zzgl. Versandkosten, siehe Seite Versand", "Gesamtbetrag ohne Versandkosten: 12,50 €"]),
        ], versand_cent="435", frei_ab_cent="5000")
        self.run_site("cart-ch", [
            ("Swiss prices, no shipping given", home, [(2, "F-1002", 'Stadtrad Königin 28"', 64900)],
             ["je CHF 649.00 = CHF 1'298.00", "Gesamtbetrag ohne Versandkosten: CHF 1'298.00 (inkl. MWST)"]),
        ], schweiz="1", steuer="inkl. MWST")


def config_value(site, key):
    out = subprocess.run([PHP, "-n", "-r", "define('VENALTO_BESTELLUNG', 1); echo (include $argv[1])[$argv[2]];",
                          str(site / "bestellung-config.php"), key], check=True, capture_output=True, text=True)
    return out.stdout


class RateLimitKeys(unittest.TestCase):
    """One bucket per IPv4 address, however the server reports it, and per
    IPv6 /64; the bucket's name is a keyed hash."""

    @classmethod
    def setUpClass(cls):
        cls.site = make_site("keys-site", grenze_anzahl="10", grenze_minuten="10")
        cls.maildir, sendmail = make_mailer("keys-mails")
        cls.server = PhpServer(cls.site, sendmail, client_header=True)
        cls.mails = Mails(cls.maildir)

    @classmethod
    def tearDownClass(cls):
        complaints = cls.server.stop()
        if complaints:
            raise AssertionError("PHP complained: " + "\n".join(complaints))

    def post(self, client, body=None):
        got, _, text = request(self.server.port, "POST", body or encode(order()), headers={"X-Client": client})
        self.mails.new()
        return got

    def test_twelve_ipv4_visitors_of_a_dual_stack_server_are_twelve_buckets(self):
        self.assertEqual([self.post(f"::ffff:192.0.2.{i}") for i in range(1, 13)], [200] * 12)

    def test_one_visitor_is_one_bucket_in_every_spelling(self):
        spellings = ["198.51.100.7", "::ffff:198.51.100.7", "::FFFF:c633:6407"]
        got = [self.post(spellings[i % 3]) for i in range(11)]
        self.assertEqual(got, [200] * 10 + [429])

    def test_ipv6_counts_per_64(self):
        got = [self.post(f"2001:db8:1:2::{i:x}") for i in range(1, 12)]
        self.assertEqual(got, [200] * 10 + [429])
        self.assertEqual(self.post("2001:db8:1:2:ffff:ffff:ffff:ffff"), 429)
        self.assertEqual(self.post("2001:db8:1:3::1"), 200)

    def test_the_stored_hash_names_no_address_without_the_secret(self):
        client = "::ffff:203.0.113.77"
        before = {p.name for p in (self.site / "bestellungen").glob("grenze-*.php")}
        self.assertEqual(self.post(client), 200)
        new = {p.name for p in (self.site / "bestellungen").glob("grenze-*.php")} - before
        self.assertEqual(len(new), 1)
        name = new.pop()[len("grenze-"):-len(".php")]
        # Every way an unkeyed hash of the network's addresses could be made:
        # none gives the name, so trying all 2^32 addresses tells nothing.
        for host in range(256):
            v4 = f"203.0.113.{host}"
            packed = socket.inet_pton(socket.AF_INET, v4)
            mapped = socket.inet_pton(socket.AF_INET6, "::ffff:" + v4)
            for data in (packed, mapped, mapped[:8], v4.encode(), ("::ffff:" + v4).encode(), b"v4:" + packed,
                         b"venalto-grenze:" + packed, b"venalto-grenze:" + mapped[:8]):
                self.assertNotEqual(hashlib.sha256(data).hexdigest()[:32], name, v4)
        secret = config_value(self.site, "geheimnis")
        self.assertGreaterEqual(len(secret), 64)
        key = b"v4:" + socket.inet_pton(socket.AF_INET, "203.0.113.77")
        self.assertEqual(hmac.new(secret.encode(), key, hashlib.sha256).hexdigest()[:32], name)
        other = make_site("keys-site-2")
        self.assertNotEqual(config_value(other, "geheimnis"), secret, "two runs share a secret")


class MarkupComesBackEscaped(unittest.TestCase):
    """What the visitor typed is text on every page the handler answers with."""

    MARK = "<i>x</i><script>alert(1)</script>"

    def assert_escaped(self, text):
        self.assertNotIn("<script>alert", text)
        self.assertNotIn("<i>x</i>", text)
        self.assertIn("&lt;i&gt;x&lt;/i&gt;&lt;script&gt;", text)

    def test_thank_you_and_error_pages(self):
        site = make_site("escape-site", grenze_anzahl="100")
        maildir, sendmail = make_mailer("escape-mails")
        server = PhpServer(site, sendmail)
        m = self.MARK
        try:
            cases = [
                ("thank-you page of an order", encode(order(Name=m, Anmerkung=m, Ort=m)), 200),
                ("thank-you page of a withdrawal", encode(withdrawal(Name=m, Vertrag=m)), 200),
                ("unknown field", encode(order(_extra=[(m, "1")])), 400),
                ("unknown article", encode(order(Artikel=cart((1, m, m, 100)))), 422),
                ("unusable e-mail", encode(order(**{"E-Mail": m + "@example.org"})), 422),
            ]
            for what, body, status in cases:
                with self.subTest(what):
                    got, _, text = request(server.port, "POST", body)
                    self.assertEqual(got, status, text)
                    self.assert_escaped(text)
        finally:
            self.assertEqual(server.stop(), [])
        # The page that offers the text for the mail program when mail() fails.
        failing = make_site("escape-fail-site")
        _, sendmail = make_mailer("escape-fail-mails", fail=True)
        server = PhpServer(failing, sendmail)
        try:
            got, _, text = request(server.port, "POST", encode(order(Name=m)))
            self.assertEqual(got, 500, text)
            self.assert_escaped(text)
        finally:
            self.assertEqual(server.stop(), [])


def start_apache(sites, maildir_sendmail):
    """One Apache, one port per (site, AllowOverride); returns (proc, ports, dir)."""
    conf_dir = pathlib.Path(tempfile.mkdtemp(prefix="apache-", dir=SCRATCH))
    os.chmod(conf_dir, 0o755)
    ports = [free_port() for _ in sites]
    lines = [
        f'ServerRoot "{conf_dir}"', "ServerName 127.0.0.1",
        f"LoadModule mpm_prefork_module {MODULES}/mod_mpm_prefork.so",
        f"LoadModule authz_core_module {MODULES}/mod_authz_core.so",
        f"LoadModule mime_module {MODULES}/mod_mime.so",
        f"LoadModule dir_module {MODULES}/mod_dir.so",
        f"LoadModule php_module {next(MODULES.glob('libphp8*.so'))}",
        "User nobody", "Group nogroup",
        f'PidFile "{conf_dir}/apache.pid"', f'ErrorLog "{conf_dir}/error.log"', "LogLevel warn",
        "TypesConfig /etc/mime.types", "DirectoryIndex index.html index.htm",
        "StartServers 5", "MinSpareServers 5", "MaxSpareServers 20", "MaxRequestWorkers 25",
        '<FilesMatch "\\.php$">', "  SetHandler application/x-httpd-php", "</FilesMatch>",
        f'php_admin_value sendmail_path "{maildir_sendmail}"',
        "php_admin_flag display_errors off",
        "AccessFileName .htaccess",
    ]
    for port in ports:
        lines.append(f"Listen 127.0.0.1:{port}")
    for port, (site, override) in zip(ports, sites):
        lines += [f"<VirtualHost 127.0.0.1:{port}>", f'  DocumentRoot "{site}"',
                  f'  <Directory "{site}">', f"    AllowOverride {override}", "    Require all granted",
                  "  </Directory>", "</VirtualHost>"]
    (conf_dir / "apache.conf").write_text("\n".join(lines) + "\n")
    proc = subprocess.Popen([APACHE, "-f", str(conf_dir / "apache.conf"), "-DFOREGROUND"],
                            stdout=subprocess.DEVNULL, start_new_session=True)
    for port in ports:
        wait_for(port, "apache2", conf_dir / "error.log")
    return proc, ports, conf_dir


def stop_apache(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(30)


@unittest.skipUnless(os.path.exists(APACHE) and list(MODULES.glob("libphp8*.so")),
                     "Debian's apache2 with libapache2-mod-php is not installed")
class UnderApache(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.guarded = make_site("apache-htaccess", grenze_anzahl="1000")
        cls.bare = make_site("apache-no-htaccess")
        # An upload that sends no sub-folders leaves the handler without its folder.
        cls.unfolded = make_site("apache-no-folder")
        shutil.rmtree(cls.unfolded / "bestellungen")
        os.chmod(cls.unfolded, 0o777)
        cls.maildir, sendmail = make_mailer("apache-mails")
        cls.proc, (cls.port, cls.bare_port, cls.unfolded_port), cls.conf = start_apache(
            [(cls.guarded, "All"), (cls.bare, "None"), (cls.unfolded, "All")], sendmail)
        cls.mails = Mails(cls.maildir)

    @classmethod
    def tearDownClass(cls):
        stop_apache(cls.proc)
        complaints = php_complaints(cls.conf / "error.log")
        if complaints:
            raise AssertionError("PHP complained: " + "\n".join(complaints))

    def place_order(self, port):
        got, _, text = request(port, "POST", encode(order()))
        self.assertEqual(got, 200, text)
        self.assertEqual(len(self.mails.new()), 2)
        return re.search(r"Vorgangsnummer: (\S+?)<", text).group(1)

    def test_the_order_folder_is_refused_while_ordering_works(self):
        number = self.place_order(self.port)
        folder = "/bestellungen/"
        limit = next((self.guarded / "bestellungen").glob("grenze-*.php")).name
        for path in [folder, folder + f"{number}.php", folder + limit, folder + ".htaccess", folder + "index.html",
                     folder + f"{number}.PHP"]:
            with self.subTest(path):
                got, _, text = request(self.port, "GET", path=path)
                self.assertIn(got, (403, 404))
                self.assertNotIn("Jürgen", text)
        got, _, _ = request(self.port, "GET", path="/bestellung-config.php")
        self.assertEqual(got, 404)

    def test_without_htaccess_the_folder_lists_nothing_and_orders_answer_404(self):
        number = self.place_order(self.bare_port)
        got, _, text = request(self.bare_port, "GET", path="/bestellungen/")
        self.assertEqual(got, 200)
        self.assertNotIn(number, text)
        self.assertNotIn("grenze-", text)
        limit = next((self.bare / "bestellungen").glob("grenze-*.php")).name
        for path in [f"/bestellungen/{number}.php", f"/bestellungen/{limit}", "/bestellung-config.php"]:
            with self.subTest(path):
                got, _, text = request(self.bare_port, "GET", path=path)
                self.assertEqual(got, 404)
                self.assertNotIn("Jürgen", text)
                self.assertNotIn("haendler@", text)

    def test_without_its_folder_the_handler_makes_it_with_both_guards(self):
        number = self.place_order(self.unfolded_port)
        folder = self.unfolded / "bestellungen"
        self.assertEqual((folder / ".htaccess").read_text(), "Require all denied\n")
        self.assertTrue((folder / "index.html").exists())
        for path in ["/bestellungen/", f"/bestellungen/{number}.php"]:
            with self.subTest(path):
                got, _, text = request(self.unfolded_port, "GET", path=path)
                self.assertEqual(got, 403)
                self.assertNotIn("Jürgen", text)

    def test_body_over_64_kib_without_a_length_is_refused(self):
        got, _, text = request(self.port, "POST", encode(order(Anmerkung="x" * 70000)), chunked=True)
        self.assertEqual(got, 413, text)
        self.assertEqual(self.mails.new(), [])

    def test_200_orders_from_20_clients_at_once(self):
        self.mails.new()
        before = set((self.guarded / "bestellungen").glob("20*.php"))

        def client(c):
            answers = []
            conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=120)
            try:
                for i in range(10):
                    tag = f"K{c:02d}-{i:02d}"
                    body = encode(order(Name=f"Kunde {tag}", **{"E-Mail": f"{tag.lower()}@example.org"},
                                        Artikel=cart((c + 1, "K-100", "Arabica Hochland 500 g", 1250))))
                    conn.request("POST", "/bestellung.php", body=body,
                                 headers={"Content-Type": "application/x-www-form-urlencoded"})
                    r = conn.getresponse()
                    text = r.read().decode("utf-8")
                    answers.append((tag, r.status, text))
            finally:
                conn.close()
            return answers

        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            answers = [a for part in pool.map(client, range(20)) for a in part]
        self.assertEqual([s for _, s, _ in answers], [200] * 200, [t for _, s, t in answers if s != 200][:1])
        numbers = {}
        for tag, _, text in answers:
            numbers[tag] = re.search(r"Vorgangsnummer: (\S+?)<", text).group(1)
        self.assertEqual(len(set(numbers.values())), 200)

        files = set((self.guarded / "bestellungen").glob("20*.php")) - before
        self.assertEqual(len(files), 200)
        mails = self.mails.new()
        self.assertEqual(len(mails), 400)
        by_tag = {}
        for _, m, _ in mails:
            text = body_of(m)
            tags = set(re.findall(r"K\d\d-\d\d", text))
            self.assertEqual(len(tags), 1, "a mail holds parts of two orders")
            by_tag.setdefault(tags.pop(), []).append((m["To"], text))
        self.assertEqual(len(by_tag), 200)
        for tag, pair in by_tag.items():
            c = int(tag[1:3])
            self.assertEqual(sorted(to for to, _ in pair), sorted([TRADER, f"{tag.lower()}@example.org"]), tag)
            for _, text in pair:
                total = f"{(c + 1) * 1250 // 100},{(c + 1) * 1250 % 100:02d}"
                self.assertIn(f"{c + 1} x Arabica Hochland 500 g (Nr. K-100) je 12,50 € = {total} €", text)
                self.assertIn("Vorgangsnummer: " + numbers[tag], text)
            stored = (self.guarded / "bestellungen" / f"{numbers[tag]}.php").read_text("utf-8")
            self.assertEqual(set(re.findall(r"K\d\d-\d\d", stored)), {tag})


if __name__ == "__main__":
    if not SITE_TOOL:
        sys.exit("VENALTO_BESTELLSEITE is not set")
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(SCRATCH, ignore_errors=True)
