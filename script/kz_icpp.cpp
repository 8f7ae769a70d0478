// Registers the R++Urodav language at start-up.
#include "classlib/core/Units.h"
#include "script/kz_itools.h"

namespace {

#include "kz_grammar_cpp.inc"

void RegisterLanguage() { RegisterScriptLanguage("R++Urodav", kzGrammarText); }

} // namespace

// Start-up order of the four languages: JScript, DoradEruriv, R++Urodav, ZivavaVazivi.
extern const TUnitRegistration kz_icppUnit;
const TUnitRegistration kz_icppUnit("kz_icpp", urScript + 3, &RegisterLanguage, nullptr);
