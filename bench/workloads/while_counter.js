var N = WScript.Arguments(0) - 0, i = 0, sum = 0;
while (i < N) {
    i = i + 1;
    sum = sum + i * 2;
}
WScript.Echo(sum);
