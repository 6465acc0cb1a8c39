var N = WScript.Arguments(0) - 0, log = "";
for (var i = 1; i <= N; i++) log += "entry " + i + ";";
WScript.Echo(log.length);
