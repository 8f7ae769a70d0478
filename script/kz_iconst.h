#pragma once
// The compiler's messages. They are global texts so that a host can replace
// them (the report library sets them from its language resources); they are
// set when the unit starts and cleared when it ends.
#include "classlib/core/Types.h"

extern String SLangNotFound;
extern String SInvalidLanguage;
extern String SIdRedeclared;
extern String SUnknownType;
extern String SIncompatibleTypes;
extern String SIdUndeclared;
extern String SClassRequired;
extern String SIndexRequired;
extern String SStringError;
extern String SClassError;
extern String SArrayRequired;
extern String SVarRequired;
extern String SNotEnoughParams;
extern String STooManyParams;
extern String SLeftCantAssigned;
extern String SForError;
extern String SEventError;
// Reported where the walk stops short of the end of the text and no rule
// recorded a message of its own there.
extern String SSyntaxError;
// A break or continue with no loop (or switch branch) to end; %s is the word.
extern String SOutsideLoop;
// A routine declared inside a statement; its name follows.
extern String SRoutineInStatement;
// Reported where constructs nest deeper than the parser's stack allows.
extern String SNestingTooDeep;
// A used unit that uses itself, through others or directly; its name follows.
extern String SUnitCycle;
// Raised where script routines call each other deeper than the machine
// stack allows; the program goes on running.
extern String SCallsTooDeep;
// Raised out of a run stopped by its cancel flag.
extern String SScriptCancelled;
// Raised by Execute when the last compile failed.
extern String SNotCompiled;
// An array declared with more dimensions than its elements can be reached
// through (three).
extern String SArrayDimensions;
// Raised at run time where a late-bound member follows a value that has
// none (Null, Empty); %s is the value's type.
extern String SNoMembers;
// An XML item given to its own subtree (AddItem, InsertItem).
extern String SXMLItemCycle;
// An XML tree nested deeper than the reader takes, given to the writer.
extern String SXMLTooDeep;
// A document read from a stream past the bound of one value (kzMaxValueBytes);
// %d is the bound in megabytes.
extern String SXMLTooLarge;
// Round or Trunc of a number with no 64-bit integer (NaN, infinite, past
// the range); %s is the number.
extern String SNoIntegerValue;
// Free of an object while its own event handler, or one of an object it
// owns or holds, still runs; %s is the class name.
extern String SFreeInOwnEvent;
// Free of an object of the host (registered by it, or owning or holding
// one it registered); %s is the class name.
extern String SHostObjectFree;
// A document's root given to another tree or freed on its own: the
// document frees it.
extern String SXMLDocumentRoot;
// An element or character written into the value a routine, a method or a
// read-only member gave: nothing keeps that value. %s names what gave it.
extern String SValueElementWrite;
// An element written into an element of a Variant array's element: one
// helper keeps only the inner indexes, so the outer element is not found.
extern String SNestedElementWrite;
