#pragma once
// The frame adapter: a component placed on a class-library frame (or made
// by a provider's control adapter) that takes over the frame's WindowProc
// and, while a skin is active, paints the frame's background from a skin
// section like a skinned panel, with skinned scroll bars. It answers the
// internal skin message for the frame, so the frame's children ask it for
// the picture behind them. Without an active skin every message reaches
// the frame unchanged.
#include "classlib/controls/Messages.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "classlib/core/Component.h"

class TCustomFrame;
class TsCommonData;
class TvxMainWnd;
struct TMessage;

class TsFrameAdapter : public TComponent {
    XMLT_CLASS(TsFrameAdapter, TComponent)

    // The owner must be a frame (else the library's "placed on the handled
    // frame" error).
    explicit TsFrameAdapter(TComponent* owner);
    ~TsFrameAdapter() override;
    void AfterConstruction() override;
    void Loaded() override;

    // Section "GROUPBOX" unless another is named.
    TsCommonData* SkinData() const { return skinData_; }
    TCustomFrame* Frame() const { return frame_; }
    // The scroll-bar wrapper of the frame's window while skinned.
    TvxMainWnd* ScrollWrapper() const { return scrollWrapper_; }

    XMLT_PUBLISHED;

private:
    void WndProc(TMessage& message);
    bool SkinCommandFirst(TMessage& message);
    void SkinCommandSkinned(TMessage& message);
    void SkinnedMessage(TMessage& message);
    void PaintWindow(HDC dc);
    void PaintBackground(HDC dc);
    bool PrepareCache();
    void KeepDefaultSection();
    bool Designing() const;
    bool FrameGoing() const;
    bool SkinActive() const;
    bool IsTransparent() const;
    bool LookFollowsPosition() const;
    void SkinPopups();
    void Redraw(unsigned flags);
    void CallSaved(TMessage& message);

    TsCommonData* skinData_ = nullptr; // owned
    TCustomFrame* frame_ = nullptr;
    TWndMethod savedWndProc_;
    TvxMainWnd* scrollWrapper_ = nullptr; // owned
};
