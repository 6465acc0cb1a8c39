function add(a, b) { return a + b; }
var N = WScript.Arguments(0) - 0, t = 0;
for (var k = 1; k <= N; k++) t = add(t, k);
WScript.Echo(t);
