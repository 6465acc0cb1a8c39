var N = WScript.Arguments(0) - 0, total = 0;
var text = "Order 4711 shipped to Jane Doe, 12 Quick Lane, Springfield; quick delivery expected by Friday noon!!";
for (var k = 0; k < N; k++) {
    var part = text.substr(6, 40);
    var pos = text.indexOf("Friday") + 1;
    var fixed = part.replace("Quick", "Slow");
    total = total + pos + fixed.length;
}
WScript.Echo(total);
