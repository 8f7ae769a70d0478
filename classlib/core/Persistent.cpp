/*
 * Assign hands the copy to the source's AssignTo, whose default calls the destination's
 * AssignError, so two classes that do not know each other end in EConvertError.
 */
#include "classlib/core/Persistent.h"

#include "classlib/core/Exceptions.h"
#include "classlib/core/MessageArg.h"

void TPersistent::Assign(TPersistent* source)
{
    if (source)
        source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* dest) { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const
{
    String text = SysConst::SAssignError;
    // InsertArg fills the first placeholder left, so the source's name goes in first.
    text = InsertArg(text.c_str(), source ? source->ClassName() : String("nil"));
    throw EConvertError(InsertArg(text.c_str(), ClassName()));
}

String TPersistent::GetNamePath() const
{
    String path = ClassName();
    if (TPersistent* owner = GetOwner()) {
        String ownerPath = owner->GetNamePath();
        if (!ownerPath.empty())
            path = ownerPath + "." + path;
    }
    return path;
}

