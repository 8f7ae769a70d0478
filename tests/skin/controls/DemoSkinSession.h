#pragma once
// The demo skin applied to the program's forms the way a skin manager
// placed in a program applies it, with one section fading in five steps
// when asked; removed and its folder deleted at the end.
#include <memory>

#include "classlib/controls/Forms.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinMaker.h"

class DemoSkinSession {
public:
    explicit DemoSkinSession(const char* prefix) : folder_(MakeTempFolder(prefix)) {}
    ~DemoSkinSession()
    {
        DefaultManager = nullptr;
        manager_.reset();
        RemoveFolder(folder_);
    }
    DemoSkinSession(const DemoSkinSession&) = delete;
    DemoSkinSession& operator=(const DemoSkinSession&) = delete;

    // fadingSection: a section of the skin whose state changes fade.
    TsSkinManager* Apply(const char* fadingSection = nullptr)
    {
        String options = OptionsOf(DemoSkin());
        if (fadingSection) {
            String head = "[";
            head.append(fadingSection).append("]\r\n");
            const std::size_t at = options.find(head) + head.size();
            options = options.substr(0, at) + "FADINGENABLED=1\r\nFADINGITERATIONS=5\r\n" + options.substr(at);
        }
        MakeFolderSkin(folder_ + "\\demo", WithOptions(DemoSkin(), options));
        manager_.reset(new TsSkinManager(nullptr));
        LoadSkinInto(*manager_, folder_ + "\\demo");
        DefaultManager = manager_.get();
        manager_->ActivateSkin(false);
        manager_->RepaintAll(false);
        Application->ProcessMessages();
        return manager_.get();
    }
    TsSkinManager* Manager() const { return manager_.get(); }

private:
    String folder_;
    std::unique_ptr<TsSkinManager> manager_;
};
