var N = WScript.Arguments(0) - 0, sum = 0, total = 0, i = 0;
for (var k = 1; k <= N; k++) sum += k;
while ((i = i + 1) <= N) total += i;
WScript.Echo(sum + " " + total);
