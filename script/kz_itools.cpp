#include "script/kz_itools.h"

#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "script/kz_iconst.h"

namespace {

TStringList* languages = nullptr;

int IndexOfLanguage(const String& name)
{
    if (!languages)
        return -1;
    for (int i = 0; i < languages->Count(); ++i)
        if (AnsiSameText(languages->Names(i), name))
            return i;
    return -1;
}

void InitializeTools() { languages = new TStringList; }

void FinalizeTools()
{
    delete languages;
    languages = nullptr;
}

} // namespace

const TUnitRegistration kz_itoolsUnit("kz_itools", urScript, &InitializeTools, &FinalizeTools);

// The language units are referenced from nowhere else: naming their
// registrations here keeps the linker from dropping them.
extern const TUnitRegistration kz_ijsUnit, kz_ibasicUnit, kz_icppUnit, kz_ipascalUnit;
extern const TUnitRegistration* const kz_languageUnits[4];
const TUnitRegistration* const kz_languageUnits[4] = {&kz_ijsUnit, &kz_ibasicUnit, &kz_icppUnit, &kz_ipascalUnit};

TStringList* ScriptLanguages() { return languages; }

void RegisterScriptLanguage(const String& name, const String& grammar)
{
    if (!languages)
        return;
    int i = IndexOfLanguage(name);
    if (i >= 0)
        languages->SetStrings(i, name + "=" + grammar);
    else
        languages->Add(name + "=" + grammar);
}

String GetLanguageGrammar(const String& name)
{
    int i = IndexOfLanguage(name);
    if (i < 0)
        throw Exception(Format(SLangNotFound, name));
    return languages->ValueFromIndex(i);
}
