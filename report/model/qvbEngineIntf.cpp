#include "report/model/qvbEngineIntf.h"
#include "report/model/qvbPreviewIntf.h"

namespace {
TqvbEngineFactory& EngineFactory()
{
    static TqvbEngineFactory f;
    return f;
}

TqvbPreviewPagesFactory& PagesFactory()
{
    static TqvbPreviewPagesFactory f;
    return f;
}
} // namespace

void SetReportEngineFactories(const TqvbEngineFactory& engine, const TqvbPreviewPagesFactory& pages)
{
    EngineFactory() = engine;
    PagesFactory() = pages;
}

TqvbCustomEngine* CreateReportEngine(TqvbReport* report)
{
    return EngineFactory() ? EngineFactory()(report) : nullptr;
}

TqvbCustomPreviewPages* CreateReportPreviewPages(TqvbReport* report)
{
    return PagesFactory() ? PagesFactory()(report) : nullptr;
}

// Preview factories ---------------------------------------------------------------------------

namespace {
TqvbPreviewFormFactory& FormFactory()
{
    static TqvbPreviewFormFactory f;
    return f;
}

TqvbProgressFactory& ProgressFactory()
{
    static TqvbProgressFactory f;
    return f;
}
} // namespace

void SetReportPreviewFactories(const TqvbPreviewFormFactory& form, const TqvbProgressFactory& progress)
{
    FormFactory() = form;
    ProgressFactory() = progress;
}

TqvbCustomPreviewForm* CreateReportPreviewForm(TComponent* owner)
{
    return FormFactory() ? FormFactory()(owner) : nullptr;
}

TqvbCustomProgress* CreateReportProgress(TComponent* owner)
{
    return ProgressFactory() ? ProgressFactory()(owner) : nullptr;
}
