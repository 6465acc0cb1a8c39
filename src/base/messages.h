/*
 * Expands one list of identifier and text pairs three times: into the enumerators of Msg, into a
 * table of the plain texts, and into a table of the same texts with the closing sentence joined
 * on. All three come from the same rows in the same order, so an enumerator's value is also the
 * index of its text in both tables. MessageText and ThreadExitText rely on that and are plain
 * array reads. Nothing is allocated or formatted here: a text with placeholders comes back with
 * them still in it. The tables are compile-time constants, so they need no set-up before use.
 */
#pragma once
// Every fixed text the program shows a user (load errors, run-time errors, dialogs), named by
// identifier, so that one message is written once and a reader finds them all here. Tests
// compare these texts exactly: change one only on purpose.
//
// A run-time error that ends the thread shows its message followed by ThreadExitSentence;
// ThreadExitText(id) is that combined text, built at compile time.
#include <cstdint>

// A row is X(identifier, text), and whoever expands the list passes as X the macro that says what
// a row becomes. The text has to be a wide string literal, or several side by side as in
// HotkeyRateWarning, because the exit table joins another literal to it. Identifiers must be
// unique, since they become enumerators; texts need not be. The rows form one logical line held
// together by backslashes, so a note among them must be a block comment: a line comment would
// swallow the rows after it. A row can go in at any position, because the enumerators and both
// tables shift together.
#define ZRB_MESSAGES(X)                                                                                  \
    /* Memory */                                                                                         \
    X(OutOfMemory, L"Out of memory.")                                                                    \
    X(MemoryLimitReached, L"Memory limit reached (see #MaxMem in the help file).")                     \
    /* Parameters */                                                                                     \
    X(Param1Invalid, L"Parameter #1 invalid")                                                            \
    X(Param2Invalid, L"Parameter #2 invalid")                                                            \
    X(Param3Invalid, L"Parameter #3 invalid")                                                            \
    X(Param4Invalid, L"Parameter #4 invalid")                                                            \
    X(Param1Required, L"Parameter #1 required")                                                          \
    X(Param2Required, L"Parameter #2 required")                                                          \
    X(TitleMatchModeInvalid, L"Requires 1/2/3/Slow/Fast")                                                \
    X(NotAnOutputVariable, L"Not allowed as an output variable.")                                        \
    X(BlankParameter, L"Blank parameter")                                                                \
    /* Lines and blocks */                                                                               \
    X(UnrecognizedAction, L"This line does not contain a recognized action.")                            \
    X(ContinuationTooLong, L"Continuation section too long.")                                            \
    X(ElseWithoutIf, L"ELSE with no matching IF")                                                        \
    X(InappropriateBeneathIf, L"Inappropriate line beneath IF or LOOP.")                                 \
    X(InappropriateBeneathElse, L"Inappropriate line beneath ELSE.")                                     \
    X(ImproperLineBelow, L"Improper line below this.")                                                   \
    X(NestingTooDeep, L"Nesting too deep.")                                                              \
    X(MissingOpenBrace, L"Missing \"{\"")                                                                \
    X(MissingCloseBrace, L"Missing \"}\"")                                                               \
    X(ReturnBeforeBlockEnd, L"A \"return\" must be encountered prior to this \"}\".")                  \
    X(BreakOutsideLoop, L"Break/Continue must be enclosed by a Loop.")                                   \
    X(BetweenWithoutAnd, L"BETWEEN requires the word AND.")                                              \
    X(IfWinWithoutHash, L"IfWin should be #IfWin.")                                                      \
    X(LinkFault, L"Q") /* a link the loader guarantees is missing: a fault in the loader */              \
    /* Included files */                                                                                 \
    X(IncludeCannotOpen, L"#Include file \"%s\" cannot be opened.") /* a format: %s is the file */          \
    X(IncludeNestingTooDeep, L"#Include nesting too deep.")                                              \
    X(TooManyIncludeFiles, L"Too many #Include files.")                                                  \
    /* Labels and jumps */                                                                               \
    X(TargetLabelMissing, L"Target label does not exist.")                                               \
    /* Script windows */                                                                                 \
    X(GuiMaxWindowNumber, L"Max window number is 99.")                                                   \
    X(GuiCannotCreateWindow, L"Could not create window.")                                                \
    X(GuiCannotCreateFont, L"Can't create font.")                                                        \
    X(GuiTooManyControls, L"Too many controls.")                                                         \
    X(GuiTooManyStatusBars, L"Too many status bars.")                                                    \
    X(GuiCannotCreateControl, L"Can't create control.")                                                  \
    X(GuiVarNotGlobal, L"A control's variable must be global or static.")                                \
    X(GuiVarInUse, L"The same variable cannot be used for more than one control.")                       \
    X(GuiNoSubroutineForType, L"This control type should not have an associated subroutine.")            \
    X(GuiInvalidOwner, L"Invalid or nonexistent owner window.")                                          \
    X(GuiTooManyTabControls, L"Too many tab controls.")                                                 \
    X(GuiTabNameMissing, L"Tab name doesn't exist yet.")                                               \
    X(GuiTooManyFonts, L"Too many fonts.")                                                               \
    /* Script menus */                                                                                   \
    X(MenuTrayOnly, L"Supported only for the tray menu")                                                 \
    X(MenuCantLoadIcon, L"Can't load icon.")                                                             \
    X(MenuTrayNotDeletable, L"Tray menu must not be deleted.")                                           \
    X(MenuInUse, L"Can't delete menu (in use?).")                                                        \
    X(MenuMissing, L"Menu does not exist.")                                                              \
    X(MenuNameTooLong, L"Menu name too long.")                                                           \
    X(MenuItemNameBlank, L"Parameter #3 must not be blank in this case.")                                \
    X(SubmenuMissing, L"Submenu does not exist.")                                                        \
    X(SubmenuHoldsParent, L"Submenu must not contain its parent menu.")                                  \
    X(TooManyMenuItems, L"Too many menu items.")                                                         \
    X(MenuItemNameTooLong, L"Menu item name too long.")                                                  \
    X(MenuItemNameInUse, L"Menu item name already in use (or too long).")                                \
    X(MenuItemMissing, L"Nonexistent menu item.")                                                        \
    /* Windows and controls */                                                                           \
    X(InvalidMouseButton, L"Invalid mouse button")                                                       \
    X(JumpIntoBlock, L"A Goto/Gosub must not jump into a block that doesn't enclose it.")               \
    X(DuplicateLabel, L"Duplicate label.")                                                               \
    X(LabelAtFunction, L"A label must not point to a function.")                                         \
    X(LabelAtElse, L"A label must not point to an ELSE.")                                                \
    X(LabelAtBlockEnd, L"A label must not point to the end of a block. For loops, use Continue vs. Goto.") \
    /* Hotkeys */                                                                                        \
    X(InvalidHotkey, L"Invalid hotkey.")                                                                 \
    X(DuplicateHotkey, L"Duplicate hotkey.")                                                             \
    X(HotstringWithoutAbbreviation, L"This hotstring is missing its abbreviation.")                     \
    X(HotstringTooLong, L"Hotstring max abbreviation length is 40.")                                   \
    X(HotkeyInsideFunction, L"Hotkeys/hotstrings are not allowed inside functions.")                     \
    X(MaxHotkeys, L"Max hotkeys.")                                                                       \
    X(NonexistentHotkey, L"Nonexistent hotkey.")                                                         \
    X(NonexistentHotkeyVariant, L"Nonexistent hotkey variant (IfWin).")                                  \
    /* (these four are formats: %s is the hotkey's name) */                                              \
    X(InvalidKeyName, L"\"%s\" is not a valid key name.")                                                 \
    X(NotAllowedAsPrefix, L"\"%s\" is not allowed as a prefix key.")                                      \
    X(AltTabNeedsSide, L"The AltTab hotkey \"%s\" must specify which key (L or R).")                      \
    X(AltTabNeedsOneModifier, L"The AltTab hotkey \"%s\" must have exactly one modifier/prefix.")         \
    X(HotkeyRateWarning, L"%u hotkeys have been received in the last %ums.\n\nDo you want to continue?\n" \
                         L"(see #MaxHotkeysPerInterval in the help file)")                               \
    X(HookNotActivated, L"Warning: The keyboard and/or mouse hook could not be activated; some parts of " \
                        L"the script will not function.")                                                \
    /* Variables and references */                                                                       \
    X(VariableNameTooLong, L"Variable name too long.")                                                   \
    X(TooManyRefs, L"Too many var/func refs.")                                                           \
    X(MissingEndingPercent, L"This parameter contains a variable name missing its ending percent sign.") \
    X(InvalidEscapedPercent, L"Invalid `%.")                                                             \
    X(EmptyVariableReference, L"Empty variable reference (%%).")                                         \
    X(EscapeCommasAndPercents, L"Literal commas and percent signs must be escaped (e.g. `%)")            \
    X(DynamicNameTooLong, L"This dynamically built variable name is too long.  If this variable was not " \
                          L"intended to be dynamic, remove the % symbols from it.")                      \
    X(DynamicNameBlank, L"This dynamic variable is blank. If this variable was not intended to be dynamic, " \
                        L"remove the % symbols from it.")                                                \
    /* Declarations and functions */                                                                     \
    X(GlobalsNotAllowedHere, L"Global variables must not be declared in this function.")                 \
    X(LocalsNotAllowedHere, L"Local variables must not be declared in this function.")                   \
    X(BuiltInDeclared, L"Built-in variables must not be declared.")                                      \
    X(ParameterDeclared, L"Parameters must not be declared.")                                            \
    X(DuplicateDeclaration, L"Duplicate declaration.")                                                   \
    X(TooManyDeclarations, L"Too many declarations.")                                                    \
    X(UnsupportedStaticInitializer, L"Unsupported static initializer.")                                  \
    X(TooManyParams, L"Too many params.")                                                                \
    X(DuplicateParameter, L"Duplicate parameter.")                                                       \
    X(IllegalParameterName, L"Illegal parameter name.")                                                  \
    X(ParameterDefaultRequired, L"Parameter default required.")                                          \
    X(UnsupportedParameterDefault, L"Unsupported parameter default.")                                    \
    X(FunctionNameTooLong, L"Function name too long.")                                                   \
    X(DuplicateFunction, L"Duplicate function definition.")                                              \
    X(NestedFunction, L"Functions cannot contain functions.")                                            \
    X(NonexistentFunction, L"Call to nonexistent function.")                                             \
    X(TooManyParamsPassed, L"Too many parameters passed to function.")                                   \
    X(TooFewParamsPassed, L"Too few parameters passed to function.")                                     \
    X(ByRefNeedsVariable, L"Caller must pass a variable to this ByRef parameter.")                       \
    X(RecursionLimit, L"Function recursion limit exceeded.")                                             \
    /* Expressions */                                                                                    \
    X(ExpressionTooLong, L"Expression too long")                                                         \
    X(MissingCloseQuote, L"Missing close-quote")                                                         \
    X(MissingOpenParen, L"Missing \"(\"")                                                                \
    X(MissingCloseParen, L"Missing \")\"")                                                               \
    X(MissingOpenBracket, L"Missing \"[\"")                                                              \
    X(MissingCloseBracket, L"Missing \"]\"")                                                             \
    X(MissingParenBeforeColon, L"Missing \")\" before \":\"")                                            \
    X(MissingBracketBeforeColon, L"Missing \"]\" before \":\"")                                          \
    X(ColonWithoutQuestion, L"A \":\" is missing its \"?\"")                                             \
    X(MismatchedBrackets, L"Mismatched [] or ()")                                                        \
    X(MissingComma, L"Missing comma")                                                                    \
    X(UnsupportedDot, L"Unsupported use of \".\"")                                                       \
    X(UnsupportedBracket, L"Unsupported use of \"[\"")                                                   \
    X(IllegalInExpression, L"The leftmost character above is illegal in an expression.")                 \
    X(InvalidDottedIdentifier, L"Invalid character in dotted identifier.")                               \
    X(NameParameterBeforeList, L"Exactly one [name_parameter] must precede the (parameter list).")       \
    /* Commands not available yet */                                                                     \
    X(NotAvailableSuffix, L" is not available yet.") /* after a command's or function's name */          \
    X(UnnamedLine, L"This line") /* stands for the name of a line that has none */                      \
    /* Clipboard, window groups */                                                                       \
    X(ClipboardOpenFailed, L"Can't open clipboard for reading.")                                         \
    X(ClipboardWriteFailed, L"Can't open clipboard for writing.")                                        \
    X(GroupNameTooLong, L"Group name too long.")                                                         \
    X(IllegalGroupName, L"Illegal group name.")                                                          \
    /* Dialogs */                                                                                        \
    X(MsgBoxLimitReached, L"The maximum number of MsgBoxes has been reached.")                          \
    X(MsgBoxDefaultText, L"Press OK to continue.")                                                       \
    X(ProductTitle, L"Zorbin v4.2.17.03.Q21") /* a dialog's title when the script has no name */        \
    X(SplashNumberInvalid, L"Max window number is 10.")                                                  \
    X(ToolTipNumberInvalid, L"Max window number is 20.")                                                 \
    /* Start-up, the main window, instances */                                                           \
    X(ExeCorrupted, L"EXE corrupted")                                                                    \
    X(ScriptNotInExe, L"Could not extract script from EXE.")                                             \
    X(ReloadFailed, L"The script could not be reloaded.")                                                \
    X(WindowClassFailed, L"RegClass")                                                                    \
    X(WindowCreationFailed, L"CreateWindow")                                                             \
    X(HelpLaunchFailed, L"Could not launch help file:")                                                  \
    X(WindowSpyLaunchFailed, L"Could not launch Window Spy:")                                            \
    X(MainWindowNotEnabled, L"Script info will not be shown because the \"Menu, Tray, MainWindow\"\r\n"  \
                            L"command option was not enabled in the original script.")                   \
    X(ReplaceOldInstance, L"An older instance of this script is already running.  Replace it with this instance?\n" \
                          L"Note: To avoid this message, see #SingleInstance in the help file.")         \
    X(KeepWaitingForOldInstance, L"Could not close the previous instance of this script.  Keep waiting?") \
    /* Run, RunWait, RunAs */                                                                            \
    X(LaunchStringTooLong, L"String too long.")                                                          \
    X(RunAsNoSystemVerbs, L"System verbs unsupported with RunAs.")                                       \
    X(RunAsNoAdvapi, L"RunAs: Missing advapi32.dll.")                                                    \
    X(RunAsNoLogonCall, L"CreateProcessWithLogonW.")                                                     \
    X(RunAsLaunchError, L"Launch Error (possibly related to RunAs).")                                    \
    X(LaunchFailed, L"Failed attempt to launch program or document:") /* then Action, Verb, Params */    \
    /* Dialog commands */                                                                                \
    X(InputBoxLimit, L"The maximum number of InputBoxes has been reached.")                              \
    X(InputBoxNotShown, L"The InputBox window could not be displayed.")                                  \
    X(FileDialogLimit, L"The maximum number of File Dialogs has been reached.")                          \
    X(FolderDialogLimit, L"The maximum number of Folder Dialogs has been reached.")                      \
    X(FileDialogAllFiles, L"All Files (*.*)") /* the filter every file dialog offers */                 \
    X(FileDialogTitle, L"Select File - ") /* then the script's name */                                   \
    X(FolderDialogTitle, L"Select Folder - ") /* then the script's name */                               \
    /* ErrorLevel texts of RegExMatch and RegExReplace (a format: the library's error number, */           \
    /* the offset in characters after the options, the library's message) */                             \
    X(RegexCompileError, L"Compile error %d at offset %d: %s")                                           \
    X(RegexUnknownCalloutFunction, L"unknown callout function")                                          \
    X(DllCallNeedsCapacity, L"This DllCall requires a prior VarSetCapacity. The program is now unstable and will exit.") \
    /* ErrorLevel texts of SoundGet and SoundSet */                                                     \
    X(MixerInvalidType, L"Invalid Control Type or Component Type")                                      \
    X(MixerCannotOpen, L"Can't Open Specified Mixer")                                                    \
    X(MixerNoSuchComponent, L"Mixer Doesn't Support This Component Type")                                \
    X(MixerTooFewComponents, L"Mixer Doesn't Have That Many of That Component Type")                     \
    X(MixerNoSuchControl, L"Component Doesn't Support This Control Type")                                \
    X(MixerCannotGetSetting, L"Can't Get Current Setting")                                               \
    X(MixerCannotChangeSetting, L"Can't Change Setting")                                                 \
    X(ErrorClosingLoad, L"The program will exit.")                                                       \
    X(ErrorClosingReload, L"The script was not reloaded; the old version will remain in effect.")

// The values start at 0 and rise by one per row: OutOfMemory is 0, MemoryLimitReached is 1,
// Param1Invalid is 2. A row inserted higher up therefore renumbers those below it, so a value
// means something only within one build and should be passed around by name, not saved as a
// number. The enumeration is scoped, so a Msg does not turn into an integer or a text by itself;
// the lookup functions make the cast. The 16-bit base leaves room for 65536 rows. There is no
// closing enumerator that gives the count, and no value that stands for "no message".
enum class Msg : uint16_t {
// Keeps the identifier of a row and drops its text: X(OutOfMemory, L"Out of memory.") becomes
// "OutOfMemory," in the enumerator list. The comma left after the last row is allowed there. No
// enumerator is given an explicit value, and none may be: a gap or a repeated number would make
// the identifiers after it pick the wrong text from both tables. The macro is needed only for the
// expansion that follows, and is undefined right after it so that the name does not reach the
// files that include this header.
#define ZRB_MESSAGE_ID(id, text) id,
    // The macro's name is passed without parentheses, so it is not expanded as an argument; it
    // takes effect only once it has replaced X in front of each row's parentheses. The notes
    // between the rows are gone by then, because comments become spaces before macros are
    // expanded. A row with a stray comma outside its quotes would hand over three arguments
    // instead of two, which does not compile, so a slip of that kind cannot quietly shift the
    // numbering.
    ZRB_MESSAGES(ZRB_MESSAGE_ID)
#undef ZRB_MESSAGE_ID
};

// A macro and not a constant, because only literals that stand next to each other are joined by
// the compiler; a named array could not be appended to a row's text. The two leading spaces set
// the sentence apart from the message, whether or not that ends in a full stop: Param1Invalid
// gives "Parameter #1 invalid  The current thread will exit." ThreadExitSentence is made from the
// same macro, so a change here reaches the joined texts and the separate sentence together. The
// macro must not end in a comma or a semicolon, since it is also used in the middle of an
// initializer list.
#define ZRB_THREAD_EXIT_SENTENCE L"  The current thread will exit."

namespace message_detail {
// Keeps the text of a row and drops the identifier; the comma after it makes each row one array
// element. A text written as two literals, such as HookNotActivated, has no comma between them, so
// it is still one element and the count stays equal to the number of enumerators. The identifier
// is not checked against anything here: position alone ties a text to its Msg, which is why the
// table has to be filled from the list and not by hand.
#define ZRB_MESSAGE_TEXT(id, text) text,
// Puts the closing sentence directly after the row's text with no operator between, so the
// compiler merges them into one literal; a text in two pieces simply becomes a join of three. A
// row whose text was a named constant or stood in parentheses would not compile here, even though
// the plain table would accept it. Each row gets this form, also those that are not errors, such
// as ProductTitle or FileDialogTitle, so having an exit text does not mean that a message ends a
// thread.
#define ZRB_MESSAGE_EXIT_TEXT(id, text) text ZRB_THREAD_EXIT_SENTENCE,
// The array takes its length from the list, with element 0 holding the text of OutOfMemory. Being
// inline, it is one object shared by all the files that include this header, not a copy in each.
// The elements point to string literals, which last as long as the program: a caller may keep such
// a pointer, but must not free it or write through it. Read the table through MessageText, so that
// the cast from Msg to an index stays in one place.
inline constexpr const wchar_t* Texts[] = {ZRB_MESSAGES(ZRB_MESSAGE_TEXT)};
// Has the same length and order as Texts, so one index names the same message in both: element 2
// is "Parameter #1 invalid" there and that text plus the closing sentence here. Storing the joined
// form costs a second set of literals, but reporting an error then needs no buffer to build it in,
// which matters for a message such as OutOfMemory. In a row that is a format the sentence comes
// after the placeholders and adds none, so both forms take the same arguments in the same order.
inline constexpr const wchar_t* ExitTexts[] = {ZRB_MESSAGES(ZRB_MESSAGE_EXIT_TEXT)};
#undef ZRB_MESSAGE_TEXT
#undef ZRB_MESSAGE_EXIT_TEXT
}  // namespace message_detail

// The sentence a run-time error that ends the thread closes with (after two spaces).
inline constexpr const wchar_t ThreadExitSentence[] = ZRB_THREAD_EXIT_SENTENCE;

// The cast is needed because a scoped enumerator is not an index by itself: MemoryLimitReached
// becomes 1 and picks the second text. The index is not checked against the table's length, so id
// must be one of the named enumerators and not a number cast to Msg. Rows marked as formats still
// need their arguments: RegexCompileError takes two integers and then a string. Other rows can
// hold bare percent signs, as InvalidEscapedPercent does, so their text must be shown as it is and
// not used as a format. With a constant id the lookup can be done at compile time.
constexpr const wchar_t* MessageText(Msg id) { return message_detail::Texts[static_cast<int>(id)]; }
// The message followed by ThreadExitSentence.
constexpr const wchar_t* ThreadExitText(Msg id) { return message_detail::ExitTexts[static_cast<int>(id)]; }
