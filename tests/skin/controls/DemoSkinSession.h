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

    // fadingSection: a section of the skin whose state changes fade;
    // comboSections: the skin has the extended combo box's sections too
    // (left out by default, so that the pictures of the other controls stay).
    TsSkinManager* Apply(const char* fadingSection = nullptr, bool comboSections = false)
    {
        String options = OptionsOf(DemoSkin());
        if (comboSections)
            options += ComboSections();
        if (fadingSection) {
            String head = "[";
            head.append(fadingSection).append("]\r\n");
            const std::size_t at = options.find(head) + head.size();
            options = options.substr(0, at) + "FADINGENABLED=1\r\nFADINGITERATIONS=5\r\n" + options.substr(at);
        }
        return Load(options);
    }
    // The demo skin less one of its sections (the skin's fall-backs in its
    // place).
    TsSkinManager* ApplyWithout(const char* section)
    {
        String options = OptionsOf(DemoSkin());
        const String head = String("[") + section + "]\r\n";
        const std::size_t at = options.find(head);
        if (at != String::npos) {
            const std::size_t next = options.find("\r\n[", at);
            options.erase(at, next == String::npos ? String::npos : next + 2 - at);
        }
        return Load(options);
    }
    TsSkinManager* Manager() const { return manager_.get(); }

    // The combo box's frame as an edit, its button as a button with the
    // scroll arrow's glyph strip of the master bitmap.
    static String ComboSections()
    {
        return "[COMBOBOX]\r\nPARENTCLASS=EDIT\r\nGLYPHMASK=@0192 0000 0216 0008 3 0\r\n"
               "[COMBOBTN]\r\nPARENTCLASS=BUTTON\r\n";
    }

private:
    TsSkinManager* Load(const String& options)
    {
        MakeFolderSkin(folder_ + "\\demo", WithOptions(DemoSkin(), options));
        manager_.reset(new TsSkinManager(nullptr));
        LoadSkinInto(*manager_, folder_ + "\\demo");
        DefaultManager = manager_.get();
        manager_->ActivateSkin(false);
        manager_->RepaintAll(false);
        Application->ProcessMessages();
        return manager_.get();
    }

    String folder_;
    std::unique_ptr<TsSkinManager> manager_;
};
