/*
 * Holds the script engine's message texts and fills them from one table that pairs the address of
 * each text with its wording. Start-up walks the table and assigns, shutdown walks it again and
 * clears, so a text has no words before the unit starts or after it ends. The code that reports a
 * message reads the global at that moment, and therefore shows whatever wording was assigned last.
 */
#include "script/kz_iconst.h"

#include "classlib/core/Units.h"

String SLangNotFound;
String SInvalidLanguage;
String SIdRedeclared;
String SUnknownType;
String SIncompatibleTypes;
String SIdUndeclared;
String SClassRequired;
String SIndexRequired;
String SStringError;
String SClassError;
String SArrayRequired;
String SArrayDimensions;
String SVarRequired;
String SNotEnoughParams;
String STooManyParams;
String SLeftCantAssigned;
String SForError;
String SEventError;
String SSyntaxError;
String SOutsideLoop;
String SRoutineInStatement;
String SNestingTooDeep;
String SUnitCycle;
String SCallsTooDeep;
String SScriptCancelled;
String SNotCompiled;
String SNoMembers;
String SXMLItemCycle;
String SXMLTooDeep;
String SXMLTooLarge;
String SNoIntegerValue;
String SFreeInOwnEvent;
String SHostObjectFree;
String SXMLDocumentRoot;
String SValueElementWrite;
String SNestedElementWrite;

namespace {

// Both members are plain pointers, so the table is constant data: taking the address of a global
// String does not need that String to be constructed yet.
struct Message {
    String* text;
    const char* value;
};

// Each text defined above has one row here; a new message without a row would stay empty after
// start-up. A replacement wording has to keep the placeholders of its row, because callers pass
// matching arguments: SNoMembers goes through Format with one type name for its %s.
const Message messages[] = {
    {&SLangNotFound, "Language '%s' not found"},
    {&SInvalidLanguage, "Invalid language definition"},
    {&SIdRedeclared, "Identifier redeclared: "},
    {&SUnknownType, "Unknown type: "},
    {&SIncompatibleTypes, "Incompatible types"},
    {&SIdUndeclared, "Undeclared identifier: "},
    {&SClassRequired, "Class type required"},
    {&SIndexRequired, "Index required"},
    {&SStringError, "Strings doesn't have properties or methods"},
    {&SClassError, "Class %s does not have a default property"},
    {&SArrayRequired, "Array type required"},
    {&SVarRequired, "Variable required"},
    {&SNotEnoughParams, "Not enough actual parameters"},
    {&STooManyParams, "Too many actual parameters"},
    {&SLeftCantAssigned, "Left side cannot be assigned to"},
    {&SForError, "For loop variable must be numeric variable"},
    {&SEventError, "Event handler must be a procedure"},
    {&SSyntaxError, "Syntax error"},
    {&SOutsideLoop, "%s outside of a loop"},
    {&SRoutineInStatement, "Routine declarations are not allowed inside statements: "},
    {&SNestingTooDeep, "Program nested too deeply"},
    {&SUnitCycle, "Circular unit reference: "},
    {&SCallsTooDeep, "Script routines nested too deeply"},
    {&SScriptCancelled, "Script run cancelled"},
    {&SNotCompiled, "The script is not compiled"},
    {&SNoMembers, "%s doesn't have properties or methods"},
    {&SXMLItemCycle, "Элемент XML нельзя вложить в него самого или в его потомка"},
    {&SXMLTooDeep, "Дерево XML вложено слишком глубоко"},
    {&SXMLTooLarge, "Документ XML больше %d МБ: дальше он не читается"},
    {&SNoIntegerValue, "Число %s не имеет целого значения"},
    {&SFreeInOwnEvent, "Объект %s нельзя освободить, пока выполняется его обработчик события"},
    {&SHostObjectFree,
     "Объект %s принадлежит программе или содержит ее объекты: сценарий не может его освободить"},
    {&SXMLDocumentRoot, "Корневой элемент документа XML принадлежит документу: его нельзя освободить или перенести"},
    {&SArrayDimensions, "Arrays have at most 3 dimensions"},
    {&SValueElementWrite,
     "Элемент значения, которое дает %s, изменить нельзя: сохраните значение в переменной и измените ее"},
    {&SNestedElementWrite,
     "Элемент элемента массива изменить нельзя: сохраните элемент в переменной, измените ее и запишите элемент обратно"},
};

// Assigns without looking at the old value, so a host's replacement made before this runs is lost.
void InitializeMessages()
{
    for (const Message& m : messages)
        *m.text = m.value;
}

// Empties whatever each text holds by then, a host's replacement included.
void FinalizeMessages()
{
    for (const Message& m : messages)
        m.text->clear();
}

} // namespace

// Constructing this object hands both functions to the unit list.
const TUnitRegistration kz_iconstUnit("kz_iconst", urScript, &InitializeMessages, &FinalizeMessages);
