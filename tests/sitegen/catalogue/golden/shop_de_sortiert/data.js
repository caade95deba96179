dataBASE = new Array(
new dbRecs(
"1.htm",
"Kaffee",
" *** Nummer: K-2"),
new dbRecs(
"1.htm",
"Kaffee",
"Mokka *** Nummer: M 7"),
new dbRecs(
"1.htm",
"Kaffee",
"Zebra Bohnen *** Nummer: K-1"),
new dbRecs(
"2.htm",
"kaffee",
"Apfel *** Nummer: "),
new dbRecs(
"3.htm",
"Kaffee",
" *** Nummer: K-2"),
new dbRecs(
"3.htm",
"Kaffee",
"Mokka *** Nummer: M 7"),
new dbRecs(
"3.htm",
"Kaffee",
"Zebra Bohnen *** Nummer: K-1"),
new dbRecs(
"4.htm",
"Tee",
"19\" Monitor *** Nummer: A&B 1"),
new dbRecs(
"info.htm",
"InfoSeite",
"Hier finden Sie weitere Informationen"));
