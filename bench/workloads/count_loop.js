var N = WScript.Arguments(0) - 0, total = 0;
for (var i = 1; i <= N; i++) {
    total = total + i;
}
WScript.Echo(total);
