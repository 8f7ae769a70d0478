// Registers the DoradEruriv language at start-up.
#include "classlib/core/Units.h"
#include "script/kz_itools.h"

namespace {

#include "kz_grammar_basic.inc"

void RegisterLanguage() { RegisterScriptLanguage("DoradEruriv", kzGrammarText); }

} // namespace

// Start-up order of the four languages: JScript, DoradEruriv, R++Urodav, ZivavaVazivi.
extern const TUnitRegistration kz_ibasicUnit;
const TUnitRegistration kz_ibasicUnit("kz_ibasic", urScript + 2, &RegisterLanguage, nullptr);
