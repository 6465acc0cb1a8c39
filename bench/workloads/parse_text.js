var N = WScript.Arguments(0) - 0, text = "", count = 0;
for (var i = 1; i <= N; i++) text += "record " + i + ": the quick brown fox jumps over the lazy dog\n";
var fields = text.split("\n");
for (var k = 0; k < fields.length; k++) count += fields[k].length;
WScript.Echo(count);
