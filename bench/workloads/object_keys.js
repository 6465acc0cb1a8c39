var N = WScript.Arguments(0) - 0;
function pad(i) { var s = "0000000" + i; return s.substr(s.length - 7); }
var obj = {}, i, s = 0;
for (i = 1; i <= N; i++) obj[i] = i;
for (i = 1; i <= N; i++) obj["k" + pad(i)] = i;
for (i = 1; i <= N; i++) s += obj[i] + obj["k" + pad(i)];
for (i = N; i >= 1; i--) { s -= obj[i]; delete obj[i]; }
for (var k in obj) s -= obj[k];
var list = {};
for (i = 1; i <= N; i++) list[i] = {name: "user" + i, age: i % 90, address: {city: "c" + (i % 50), zip: i}};
var walk = 0;
for (i = 1; i <= N; i++) { var r = list[i]; walk += r.age + r.name.length + r.address.zip; }
WScript.Echo(s + " " + walk);
