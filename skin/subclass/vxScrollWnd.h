#pragma once
// The wrapper that gives a window skinned scroll bars in its non-client area.
#include "vxSBUtils.h"

class TvxScrollWnd : public TvxMainWnd {
    XMLT_CLASS(TvxScrollWnd, TvxMainWnd)
    using TvxMainWnd::TvxMainWnd;
};
