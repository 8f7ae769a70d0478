// Registers the ZivavaVazivi language at start-up.
#include "classlib/core/Units.h"
#include "script/kz_itools.h"

namespace {

#include "kz_grammar_pascal.inc"

void RegisterLanguage() { RegisterScriptLanguage("ZivavaVazivi", kzGrammarText); }

} // namespace

// Start-up order of the four languages: JScript, DoradEruriv, R++Urodav, ZivavaVazivi.
extern const TUnitRegistration kz_ipascalUnit;
const TUnitRegistration kz_ipascalUnit("kz_ipascal", urScript + 4, &RegisterLanguage, nullptr);
