#pragma once
// A text form of the line list as the loader built it, for tests: one row per ScriptLine,
// in list order, ending in "\n".
//
//   <physical line>: <command> #<id>[ load=<value>] [| <argument>]...
//
// <command> is the command's name, "(expression)" for the bare expression line,
// "(if-expression)" for the expression IF and "(none)" for row 0. <value> is the line's
// LoadValue: a number, or for the lines whose LoadValue points at a record,
// "var:<name>" (StringSplit), "group:<name>" (the Group commands) or "label:<name>"
// (OnExit, Hotkey, SetTimer). Each argument is
//
//   <kind>[ expr] <text>[ refs=<n>][ int=<value>]
//
// with <kind> "text", "in" (input variable) or "out" (output variable), "expr" when it
// is compiled as an expression, <text> the argument's text in double quotes (control
// characters written \n, \t, \r, \a, \b, \f, \v, others \xNN) or, for a variable named
// at load time, the variable's name without quotes; refs= counts the references of its
// list, int= is the integer cell of a numeric literal.
#include <string>

struct ScriptLine;

std::wstring DumpLine(const ScriptLine& line);
std::wstring DumpLines();
