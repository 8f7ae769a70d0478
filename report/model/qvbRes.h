#pragma once
// The report library's resource store: every user-visible text looked up by
// name (a built-in Russian table, replaced in part by language files), the
// toolbar button images unpacked from the program's packed resources, the
// list of language files beside the program, and help topics.
#include "classlib/core/Types.h"

class TStream;
class TStringList;
class TqvbWideStringList;
class TqvbImageList;

class TqvbResources : public TObject {
public:
    TqvbResources();
    ~TqvbResources() override;

    // The text of name in the store's code page; the name itself when the
    // store lacks it. A leading "!" is dropped either way.
    String GetText(const String& name) const;
    // Replaces the text of a name already there.
    void Add(const String& name, const WideString& text);
    // A resource XML text: root "Resources" with CodePage, children StrRes
    // with Name and Text (UTF-8, unescaped once more). Other roots load
    // nothing. A missing or bad CodePage raises EConvertError before any
    // text is taken. A program that lets its user pick a language file
    // (from Languages) loads it here; this program keeps the built-in
    // Russian table.
    void LoadFromString(const String& xml);
    void LoadFromStream(TStream* stream);
    // Hands the script engine its compiler messages from the store.
    void UpdateScriptMessages();

    // Filled from the packed resources on first request. The design list
    // holds the normal images; DisabledButtonImages their disabled forms,
    // for a report designer's tool bar to grey its buttons with.
    TqvbImageList* GetDesignButtonImages();
    TqvbImageList* DisabledButtonImages();
    TqvbImageList* GetPreviewButtonImages();
    // The object kinds' pictures, by the object registry's image index; a
    // report designer's palette shows them, and design views of empty
    // pictures and of data components draw them.
    TqvbImageList* GetObjectImages();
    // For a report designer's wizards; no wizard pictures are packed here.
    TqvbImageList* WizardImages() const { return wizardImages_; }

    // Language files (*.xml) in the program's folder, or in folder: the
    // choice a program offers its user before LoadFromStream.
    void FillLanguageList();
    void FillLanguageList(const String& folder);
    TStringList* Languages() const { return languages_; }

    const String& HelpFile() const { return helpFile_; }
    unsigned CodePage() const { return codePage_; }

private:
    TqvbImageList* disabledImages_;
    TqvbImageList* mainImages_;
    TqvbImageList* objectImages_;
    TqvbImageList* previewImages_;
    TqvbImageList* wizardImages_;
    TStringList* names_;
    TqvbWideStringList* values_;
    TStringList* languages_;
    String helpFile_ = "ZEVova.zid";
    unsigned codePage_ = 0;
};

// The picture objects' image among the object images.
inline constexpr int qvbPictureObjectImage = 3;

TqvbResources* GetResourceStore();
String GetText(const String& name);
String GetResourceTextByNumber(int number);

// Where UpdateScriptMessages sends the script engine's compiler messages;
// nullptr restores the default, the script engine's own message table.
using TqvbScriptMessageSetter = void (*)(const String& name, const String& text);
void SetScriptMessageSetter(TqvbScriptMessageSetter setter);

// The help file path for a window of that class: program folder +
// "ZEVova.zid", plus "::/" and the topic of a known form class.
String HelpTopicPath(const TObject* form);
// Opens the help (HTML Help, table of contents) for the form; nothing
// happens without the system's help viewer.
void OpenHelpTopic(const TObject* form);
