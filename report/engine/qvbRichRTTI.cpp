/*
 * Makes the rich-text classes known to report scripts. Unit registration puts a factory function
 * on the shared module list; calling that factory with a script builds a module whose constructor
 * adds the classes to it and whose getter then answers reads of RichEdit. Finalization takes the
 * factory off the list again.
 */
#include "qvbRichRTTI.h"

#include <algorithm>

#include "classlib/core/Units.h"
#include "classlib/core/Variant.h"
#include "qvbRich.h"
#include "qvbRichEdit.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_irttitools.h"

namespace {

class RichTextBindings : public TkzRTTIModule {
public:
    explicit RichTextBindings(TkzScript* script) : TkzRTTIModule(script)
    {
        script->AddClass(TVkRichEdit::StaticClass(), "TWinControl");
        // The type of the control's published Lines.
        script->AddClass(TRichEditStrings::StaticClass(), "TStrings");
        TkzClassVariable* c = script->AddClass(TqvbRichView::StaticClass(), "TqvbView");
        // Read-only: there is no setter, so the engine refuses assignments.
        c->AddProperty("RichEdit", "TvkRichEdit",
                       TkzGetPropertyEvent(this, &RichTextBindings::RichViewPropertyGetter));
    }

private:
    // The object's hidden control; 0 for anything else. The engine passes
    // member names in upper case.
    Variant RichViewPropertyGetter(TObject* instance, TClass cls, const String& name)
    {
        // The class is tested first, so the cast in kzSelf runs only for a rich view.
        if (cls == TqvbRichView::StaticClass() && kzIs(name, "RICHEDIT"))
            return Variant::FromObject(kzSelf<TqvbRichView>(instance, name)->RichEdit());
        return Variant(0);
    }
};

// The caller receives the new module; no pointer to it is kept here.
TkzRTTIModule* CreateRichTextBindings(TkzScript* script)
{
    return new RichTextBindings(script);
}

void FinalizeRichRTTI()
{
    // Without a list, or with the factory absent from it, nothing changes; other modules keep
    // their order.
    if (std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList())
        list->erase(std::remove(list->begin(), list->end(), &CreateRichTextBindings), list->end());
}

const TUnitRegistration richRTTIUnit("qvbRichRTTI", urReport + 23, &RegisterRichTextScriptBindings,
                                     &FinalizeRichRTTI, {"qvbClassRTTI"});

} // namespace

void RegisterRichTextScriptBindings()
{
    // The factory's address is its identity in the list, so FinalizeRichRTTI must look for the
    // same function.
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    if (list && std::find(list->begin(), list->end(), &CreateRichTextBindings) == list->end())
        list->push_back(&CreateRichTextBindings);
}
