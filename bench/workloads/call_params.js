function clamp(value, limit) {
    if (value > limit)
        return limit;
    return value;
}
var N = WScript.Arguments(0) - 0, total = 0;
for (var i = 1; i <= N; i++) total = total + clamp(i, 1000);
WScript.Echo(total);
