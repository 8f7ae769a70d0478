#pragma once
// A small borderless window that shows what a long report operation is
// doing and offers Cancel. While it exists the form that was active is
// disabled.
#include "report/model/qvbPreviewIntf.h"

class TPanel;
class TLabel;
class TProgressBar;
class TButton;

class TqvbProgress : public TqvbCustomProgress {
    XMLT_CLASS(TqvbProgress, TqvbCustomProgress)

    // Builds the controls; FormCreate (OnCreate) fills them in.
    explicit TqvbProgress(TComponent* owner);
    ~TqvbProgress() override;

    TPanel* Panel1 = nullptr;
    TLabel* LMessage = nullptr;
    TProgressBar* Bar = nullptr;
    TButton* CancelB = nullptr;

    void Start(int max, const String& message, bool showCancel, bool showProgress) override;
    void ShowMessageText(const String& text) override;
    bool Cancelled() const override { return cancelled_; }
    void SetCancelled(bool value);
    void MoveBar(int value);
    void RewindBar() { MoveBar(0); }
    void SetBarVisible(bool value);
    const String& MessageText() const { return message_; }
    bool BarVisible() const { return barVisible_; }
    TCustomForm* DisabledForm() const { return activeForm_; }

protected:
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void FormCreate(TObject*);
    void FormDestroy(TObject*);
    void FormHide(TObject*);
    void CancelBClick(TObject*);
    void WMNCHitTest(TMessage& message);
    void EnableActiveForm();
    TCustomForm* activeForm_ = nullptr;
    int position_ = 0;
    String message_;
    bool cancelled_ = false;
    bool barVisible_ = true;
};
