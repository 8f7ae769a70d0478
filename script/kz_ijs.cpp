// Registers the JScript language at start-up.
#include "classlib/core/Units.h"
#include "script/kz_itools.h"

namespace {

#include "kz_grammar_js.inc"

void RegisterLanguage() { RegisterScriptLanguage("JScript", kzGrammarText); }

} // namespace

// Start-up order of the four languages: JScript, DoradEruriv, R++Urodav, ZivavaVazivi.
extern const TUnitRegistration kz_ijsUnit;
const TUnitRegistration kz_ijsUnit("kz_ijs", urScript + 1, &RegisterLanguage, nullptr);
