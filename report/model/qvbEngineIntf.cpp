#include "report/model/qvbEngineIntf.h"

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
