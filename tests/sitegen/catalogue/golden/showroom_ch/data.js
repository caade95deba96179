dataBASE = new Array(
new dbRecs(
"1.htm",
"Kaffee",
"Bohne *** Nummer: B1"),
new dbRecs(
"info.htm",
"InfoSeite",
"Hier finden Sie weitere Informationen"));
