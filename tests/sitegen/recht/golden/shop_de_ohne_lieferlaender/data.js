dataBASE = new Array(
new dbRecs(
"1.htm",
"Fahrräder",
"Trekkingrad \"Alltag\" *** Nummer: F-1 *** 1.299,00 €"),
new dbRecs(
"1.htm",
"Fahrräder",
"Kette *** Nummer: E-2 *** 9,80 €"),
new dbRecs(
"2.htm",
"Pflege",
"Kettenöl 100 ml *** Nummer: P-3 *** 6,90 €"),
new dbRecs(
"info.htm",
"InfoSeite",
"Hier finden Sie weitere Informationen"));
