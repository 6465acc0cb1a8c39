// Tokenises Zorbin lines with the editor grammar and checks the scopes of chosen tokens.
// Usage: node grammar_test.js GRAMMAR.json EXAMPLES_DIR
// Prints one "PASS name" or "FAIL name: why" line per case.
const fs = require('fs');
const path = require('path');
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const [grammarPath, examplesDir] = process.argv.slice(2);
const wasm = fs.readFileSync(path.join(path.dirname(require.resolve('vscode-oniguruma')), 'onig.wasm')).buffer;

// Each case: the lines of a script, then [line index, token text, scope it must carry].
// A scope of "-X" means the token must NOT carry scope X.
const CASES = [
  ['command_and_parameters', ['FileAppend, Hello %name%`n, *'], [
    [0, 'FileAppend', 'support.function.command'],
    [0, '%name%', 'variable.other.reference'],
    [0, '`n', 'constant.character.escape']]],
  ['legacy_assignment_is_not_a_command', ['count = 5'], [
    [0, 'count', '-support.function.command']]],
  ['expression_assignment', ['total := price * 2 + 0.5'], [
    [0, 'total', 'variable.other'], [0, ':=', 'keyword.operator.assignment'],
    [0, '0.5', 'constant.numeric']]],
  ['semicolon_after_blank_is_comment', ['x := 1 ; note', 'y = a;b'], [
    [0, '; note', 'comment.line.semicolon'], [1, 'a;b', '-comment.line.semicolon']]],
  ['block_comment_spans_lines', ['/*', 'FileAppend, no, *', '*/', 'Sleep, 10'], [
    [1, 'FileAppend, no, *', 'comment.block'], [3, 'Sleep', 'support.function.command']]],
  ['directive_with_parameter', ['#SingleInstance Force'], [
    [0, '#SingleInstance', 'keyword.other.directive']]],
  ['label_line', ['MyLabel:'], [[0, 'MyLabel', 'entity.name.label']]],
  ['hotkey_with_modifiers', ['^!j::', '~LButton & WheelUp::Send, x'], [
    [0, '^!j', 'entity.name.function.hotkey'],
    [1, '~LButton & WheelUp', 'entity.name.function.hotkey'],
    [1, 'Send', 'support.function.command']]],
  ['hotstring_with_options', [':*?B0:btw::by the way'], [
    [0, ':*?B0:', 'storage.modifier.hotstring-options'],
    [0, 'btw', 'entity.name.function.hotstring'],
    [0, 'by the way', 'string.unquoted.hotstring-replacement']]],
  ['quoted_string_with_doubled_quote', ['x := "say ""hi"""'], [
    [0, '""', 'constant.character.escape.quote'], [0, 'say ', 'string.quoted.double']]],
  ['flow_keywords', ['if (a > 1)', 'else', 'Loop, 3', '} else if x between 1 and 5'], [
    [0, 'if', 'keyword.control'], [1, 'else', 'keyword.control'], [2, 'Loop', 'keyword.control'],
    [3, 'between', 'keyword.operator.word']]],
  ['function_definition_and_call', ['Add(a, b = 10)', '{', 'return Add(1)'], [
    [0, 'Add', 'entity.name.function'], [2, 'Add', 'entity.name.function.call']]],
  ['continuation_section_is_text', ['text =', '(Join,', 'one, %two%', ')', 'Sleep, 1'], [
    [1, 'Join,', 'keyword.other.continuation-option'],
    [2, 'one, ', 'string.unquoted.continuation'], [2, '%two%', 'variable.other.reference'],
    [4, 'Sleep', 'support.function.command']]],
  ['forced_expression_parameter', ['FileAppend, % "a" . x, *'], [
    [0, '"', 'string.quoted.double'], [0, '.', 'keyword.operator']]],
  ['builtin_variable', ['n := A_Index + ErrorLevel'], [
    [0, 'A_Index', 'support.variable.builtin'], [0, 'ErrorLevel', 'support.variable.builtin']]],
];

function scopesOf(grammar, lines) {
  let rule = vsctm.INITIAL;
  const tokens = [];
  lines.forEach((line, n) => {
    const r = grammar.tokenizeLine(line, rule);
    for (const t of r.tokens)
      tokens.push({ line: n, text: line.substring(t.startIndex, t.endIndex), scopes: t.scopes });
    rule = r.ruleStack;
  });
  return { tokens, rule };
}

function checkCase(grammar, name, lines, expects) {
  const { tokens } = scopesOf(grammar, lines);
  for (const [line, text, scope] of expects) {
    // A token text may be split by the grammar: gather the tokens that make up `text`.
    const onLine = tokens.filter(t => t.line === line);
    const joined = onLine.map(t => t.text).join('');
    const at = joined.indexOf(text);
    if (at < 0) return `line ${line} has no "${text}"`;
    let pos = 0;
    const covering = onLine.filter(t => { const s = pos; pos += t.text.length; return s < at + text.length && pos > at; });
    const negate = scope.startsWith('-');
    const want = negate ? scope.slice(1) : scope;
    for (const t of covering) {
      const has = t.scopes.some(s => s.startsWith(want));
      if (has === negate)
        return `"${t.text}" on line ${line} has scopes ${t.scopes.join(' ')}; expected ${negate ? 'no ' : ''}${want}`;
    }
  }
  return null;
}

// The manual's examples: the grammar must come back to the top level after each example
// (no section, comment or string left open), and each example's commands and comments must be
// recognised as such.
function checkExample(grammar, file) {
  const lines = fs.readFileSync(file, 'utf8').replace(/\n$/, '').split('\n');
  // A script that changes its own delimiter, escape, comment or reference character is read
  // differently from what a static grammar can know.
  if (lines.some(l => /^\s*#(Delimiter|EscapeChar|CommentFlag|DerefChar)\b/i.test(l))) return null;
  const { tokens, rule } = scopesOf(grammar, lines);
  if (rule.depth > 1) return `the grammar is still inside a construct after the last line`;
  for (const t of tokens) {
    if (/^\s*;/.test(lines[t.line]) && !t.scopes.some(s => s.startsWith('comment')))
      return `comment line ${t.line} is not a comment`;
    if (t.text === 'FileAppend' && !t.scopes.some(s => s.startsWith('support.function.command')))
      return `FileAppend on line ${t.line} is not a command`;
  }
  return null;
}

function examplesUnder(dir) {
  if (!dir || !fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap(e => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? examplesUnder(p) : (p.endsWith('.zrb') ? [p] : []);
  });
}

oniguruma.loadWASM(wasm).then(() => {
  const registry = new vsctm.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: p => new oniguruma.OnigScanner(p),
      createOnigString: s => new oniguruma.OnigString(s),
    }),
    loadGrammar: async () => vsctm.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
  return registry.loadGrammar('source.zorbin');
}).then(grammar => {
  for (const [name, lines, expects] of CASES) {
    const why = checkCase(grammar, name, lines, expects);
    console.log(why ? `FAIL ${name}: ${why}` : `PASS ${name}`);
  }
  for (const file of examplesUnder(examplesDir)) {
    const why = checkExample(grammar, file);
    const name = 'example ' + path.relative(examplesDir, file);
    console.log(why ? `FAIL ${name}: ${why}` : `PASS ${name}`);
  }
}).catch(e => { console.log(`FAIL grammar: ${e.stack || e}`); process.exit(1); });
