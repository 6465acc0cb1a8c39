var text = "The quick brown fox jumps over the lazy dog", N = WScript.Arguments(0) - 0, count = 0;
for (var k = 0; k < N; k++) {
    var out = text.replace("fox", "cat"), pos = out.indexOf("lazy"), word = out.substr(4, 5);
    if (word.indexOf("quick") >= 0) count += 1;
    count += pos;
}
WScript.Echo(count);
