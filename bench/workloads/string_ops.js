var text = "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs, then sleep well.";
var N = WScript.Arguments(0) - 0, n = 0;
for (var k = 0; k < N; k++) n += text.substr(4, 20).length + (text.indexOf("liquor") + 1);
WScript.Echo(n);
