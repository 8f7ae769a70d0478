#pragma once
// Objects that can be copied onto one another and written to a form text.
// Kept apart from the components so that light classes (string lists) can
// derive from it without the weight of the property machinery.
#include "Object.h"

class TFiler;

class TPersistent : public TObject {
    XMLT_CLASS(TPersistent, TObject)

    // Copies Source into this object; the default asks Source to AssignTo
    // this one and raises EConvertError "Cannot assign a %s to a %s" when
    // neither side knows the other.
    virtual void Assign(TPersistent* source);
    virtual void AssignTo(TPersistent* dest);
    // The object that owns this one for naming and streaming (nil here).
    virtual TPersistent* GetOwner() const { return nullptr; }
    // "Form1.Table1", "Form1.Grid1.Columns[2]": the path a designer or a
    // message names the object by.
    virtual String GetNamePath() const;
    // Declares the values a form text holds for this object besides its
    // published properties (TFiler::DefineProperty); a descendant calls the
    // inherited one first. Public because the filer calls it from outside.
    virtual void DefineProperties(TFiler*) {}

protected:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
