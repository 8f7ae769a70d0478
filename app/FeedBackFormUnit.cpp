/*
 * Publishes the dialog's two controls by name for its form text.
 */
#include "FeedBackFormUnit.h"

#include "classlib/controls/StdCtrls.h"

void TFeedBackForm::Publish(TPublisher& p)
{
    p.Field("Label1", &TFeedBackForm::Label1);
    p.Field("Edit1", &TFeedBackForm::Edit1);
}
