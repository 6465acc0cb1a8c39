var N = WScript.Arguments(0) - 0, items = {}, sum = 0, i;
for (i = 1; i <= N; i++) items["item" + i] = i * 3;
for (i = 1; i <= N; i++) sum = sum + items["item" + i];
WScript.Echo(sum);
