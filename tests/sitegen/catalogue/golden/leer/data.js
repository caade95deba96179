dataBASE = new Array(
new dbRecs(
"info.htm",
"InfoSeite",
"Hier finden Sie weitere Informationen"));
