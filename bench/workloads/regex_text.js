var N = WScript.Arguments(0) - 0;
var lines = [], parts = [];
for (var i = 1; i <= N; i++) {
    var line = "id " + i + ": user" + i + "@example.com paid " + (i % 100) + ".50 on 2026-12-21; ok";
    lines.push(line);
    parts.push(line + "\n");
}
var text = parts.join("");
var count = 0, rx = /(\w+)@(\w+)\.com/;
for (var j = 0; j < lines.length; j++) { var m = rx.exec(lines[j]); if (m) count += m[1].length; }
var n = 0;
var out = text.replace(/(\d{4})-(\d\d)-(\d\d)/g, function (all, y, mo, d) { n++; return d + "." + mo + "." + y; });
WScript.Echo(count + " " + n + " " + out.length);
