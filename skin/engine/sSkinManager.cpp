/*
 * Runs the life of a skin: finds it as a pack file, a folder or a stored skin, loads it into the
 * manager's tables and tells the windows to put it on or take it off. SetSkinName is the main
 * route: a loader picks the source, LoadFromOptions fills the tables, and ActivateSkin finds the
 * well-known indexes and broadcasts. active_ says a skin is wanted, SkinData->IsActive that one is
 * applied; they differ while a skin is loading. Hue, saturation and border changes reload and
 * repaint without the change events. A load that fails in SetSkinName brings back the old name and
 * applied flag.
 */
#include "sSkinManager.h"

#include <cstring>
#include <memory>
#include <type_traits>

#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "sDrawUtils.h"
#include "sMessages.h"
#include "sSkinChange.h"
#include "sSkinEffects.h"
#include "sSkinHooks.h"
#include "sStoredSkins.h"
#include "sStyleSimply.h"
#include "sUtils.h"
#include "vxPNG.h"
#include "vxSkinPack.h"

// The first manager constructed takes this place, SetIsDefault passes it on, and the destructor
// empties it. Only its holder installs the CBT hook in ActivateSkin.
TsSkinManager* DefaultManager = nullptr;
TBitmap* TsSkinManager::BuiltInShadowActive = nullptr;
TBitmap* TsSkinManager::BuiltInShadowInactive = nullptr;
// Set while the tables are being filled. LoadFromOptions clears it as soon as they are whole,
// before a version notice can open a dialog, and SetSkinName clears it on both of its ways out.
bool SkinLoading = false;
bool IsNTPlatform = true;
// Set by ActivateSkin around the SKC_APPLYSKIN broadcast, when SkinData->IsActive is still false.
bool SkinApplying = false;

namespace {

bool EndsWithPackExtension(const String& name)
{
    // The size test asks for at least one character before the extension, so "Sky.VDZ" matches but
    // ".vdz" alone does not, and cutting the extension off cannot leave an empty name.
    return name.size() > 4 && LowerCase(name.substr(name.size() - 4)) == ".vdz";
}

// An in-memory, case-sensitive options object of the lines. It is made
// without a name, which it would read as a file, and named afterwards.
TMemIniFile* OptionsFromLines(const String& name, TStrings* lines)
{
    // The caller owns the object; both loaders hand it to LoadFromOptions, which keeps it in
    // CurrentSkinIni until FreeLoadingObjects.
    auto* ini = new TMemIniFile(String());
    ini->Rename(name, false);
    ini->SetCaseSensitive(true);
    ini->SetStrings(lines);
    return ini;
}

// Skinned controls do not fade while the manager changes the skin: the flag
// stays set from the first step of a change to its last broadcast, and a
// change inside another one leaves it set.
auto SkinChangeScope()
{
    const bool saved = SkinChangeInProgress;
    SkinChangeInProgress = true;
    // The result must be kept in a named variable, as a discarded one would restore the flag at
    // once. The saved value, not false, is put back, so an inner scope ends with the flag still
    // true for the outer one.
    return TScopeExit([saved] { SkinChangeInProgress = saved; });
}

TMemIniFile* OptionsFromStream(const String& name, TMemoryStream* stream)
{
    // Lines that are blank go at once, not as list items the ini would
    // drop afterwards: a text of nothing but line breaks made a list item
    // for each.
    TStringList lines;
    // Read straight from memory by size, so neither the stream's position nor a missing final zero
    // matters.
    const char* text = static_cast<const char*>(stream->Memory());
    const std::size_t size = static_cast<std::size_t>(stream->Size());
    for (std::size_t p = 0; p < size;) {
        std::size_t end = p;
        while (end < size && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::size_t first = p;
        // The cast matters where char is signed: letters above 127, such as Cyrillic ones, would
        // be negative there, and a line made of them would count as blank.
        while (first < end && static_cast<unsigned char>(text[first]) <= ' ')
            ++first;
        // Added from p, not from first, so leading blanks of a line with text are kept; first only
        // tells whether there is any text.
        if (first < end)
            lines.Add(String(text + p, end - p));
        p = end;
        // Takes one line end, be it CR LF, CR or LF. In "a", CR LF, CR LF, "b" the second pair
        // ends an empty line that is not added, so the list gets two items.
        if (p < size && text[p] == '\r')
            ++p;
        if (p < size && text[p] == '\n')
            ++p;
    }
    return OptionsFromLines(name, &lines);
}

// A folder skin's options text, held to the bound of a packed one and read
// by the same rules: a file of megabytes of blank lines would otherwise be
// read whole and kept a list item a line.
TMemIniFile* OptionsFromFile(const String& fileName)
{
    // Writers are shut out while the file is open, so it cannot grow between the size check and
    // the copy.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const Int64 size = file.Size();
    // Checked before anything is read. The size in the message is rounded up, so 1025 bytes show
    // as 2 KB and a file just over the bound is not shown as equal to it.
    if (size > MaxSkinOptionsBytes)
        throw EReadError(Format("Файл настроек \"%s\" занимает %d КБ, больше допустимых %d КБ", fileName,
                                (size + 1023) >> 10, MaxSkinOptionsBytes >> 10));
    TMemoryStream text;
    text.CopyFrom(&file, 0);
    return OptionsFromStream(fileName, &text);
}

} // namespace

// ------------------------------------------------------------ construction

TsSkinManager::TsSkinManager(TComponent* owner)
    : TComponent(owner), SkinData(new TsSkinData), commonSections_(new TStringList), effects_(new TvxSkinEffects),
      thirdParty_(new ThirdPartyList)
{
    effects_->Manager = this;
    ShadowMargins = TRect();
    for (TStringList*& list : ThirdClassLists) {
        list = new TStringList;
        list->SetCaseSensitive(true);
    }
    internalSkins_ = new TsStoredSkins(this);
    internalSkins_->OnOwnerSkinListChanged = TNotifyEvent(this, &TsSkinManager::StoredSkinsChanged);
    commonSections_->SetCaseSensitive(true);
    menuSupport_ = new TvxMenuSupport;
    animEffects_ = new TvxAnimEffects;
    animEffects_->Manager = this;
    animEffects_->Buttons()->Manager = this;
    if (!DefaultManager) {
        DefaultManager = this;
        // The flag set here records that this manager holds the main-window hook, so that
        // SetIsDefault and the destructor remove only a hook that was really set.
        if (IsNTPlatform && !ComponentState().Contains(csDesigning) && Application) {
            Application->HookMainWindow(TWindowHook(this, &TsSkinManager::MainWindowHook));
            mainWindowHooked_ = true;
        }
    }
}

void TsSkinManager::AfterConstruction()
{
    // A manager created in code is not streamed and gets no Loaded call, so the class lists and
    // the default folder are prepared here; Loaded does it again after the properties are read.
    TComponent::AfterConstruction();
    UpdateThirdLists(thirdParty_, ThirdClassLists, false);
    if (skinDirectory_.empty())
        skinDirectory_ = "c:\\Skins";
}

void TsSkinManager::BeforeDestruction()
{
    // Marked first, so that the links that name this manager forget it
    // when the removal reaches them, instead of keeping a freed pointer.
    Destroying();
    // While the whole object still stands: the skin leaves every window.
    if (active_)
        SetActive(false);
    else if (!GetIsDefault())
        // Nothing applied, yet links may still name this manager.
        BroadcastToForms(MakeMessage(SkinCommandMessage, SkinCommandWParam(SKC_REMOVESKIN),
                                     reinterpret_cast<NativeInt>(this), 0));
    // The field is set directly, because the setter could reload and repaint the skin in the
    // middle of destruction.
    ExtendedBorders = false;
    TComponent::BeforeDestruction();
}

TsSkinManager::~TsSkinManager()
{
    // No halo may outlive the manager whose masks it was drawn from.
    ClearGlowEffects();
    RemoveCbtHook();
    animEffects_->Free();
    internalSkins_->Free();
    effects_->Free();
    FreeShadowTemplates();
    commonSections_->Free();
    FreeMasks();
    FreePatterns();
    FreeLoadingObjects();
    delete SkinData;
    menuSupport_->Free();
    // Its main-window hook goes with it, default or not by now: a hook left
    // behind would call into a freed manager.
    if (mainWindowHooked_ && Application)
        Application->UnhookMainWindow(TWindowHook(this, &TsSkinManager::MainWindowHook));
    mainWindowHooked_ = false;
    if (DefaultManager == this)
        DefaultManager = nullptr;
    // The lists are written back before they and thirdParty_ are freed, since StoreThirdLists
    // needs both.
    StoreThirdLists(thirdParty_, ThirdClassLists);
    for (TStringList* list : ThirdClassLists)
        list->Free();
    thirdParty_->Free();
}

void TsSkinManager::Loaded()
{
    TComponent::Loaded();
    if (skinDirectory_.empty())
        skinDirectory_ = "c:\\Skins";
    if (menuSupport_->IcoLineSkin().empty())
        menuSupport_->SetIcoLineSkin("ICOLINE");
    UpdateThirdLists(thirdParty_, ThirdClassLists, false);
    // ActivateSkin returns at once while the component is loading, so a skin named in the form is
    // applied from here, after the inherited Loaded has ended that state.
    if (active_ && !skinName_.empty())
        ActivateSkin(false);
    if (active_ && !ComponentState().Contains(csDesigning) && OnActivate)
        OnActivate(this);
}

void TsSkinManager::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Relies on the FreeNotification made in SetActiveGraphControl; without this a destroyed
    // control would stay behind as a dangling hot control.
    if (operation == opRemove && component == HotGraphicControl)
        HotGraphicControl = nullptr;
}

void TsSkinManager::FreeLoadingObjects()
{
    // The pointers are null afterwards, so the loaders, the failure path and the destructor can
    // all call this, whether or not anything is left.
    FreeAndNil(CurrentSkinIni);
    FreeAndNil(CurrentPack);
}

void TsSkinManager::StoredSkinsChanged(TObject*)
{
    if (OnSkinListChanged)
        OnSkinListChanged(this);
}

// ------------------------------------------------------------ properties

bool TsSkinManager::GetExtendedBorders() const { return ExtendedBorders && LayeredWindowsAvailable(); }

TvxSkinInfo TsSkinManager::GetSkinInfo() const
{
    // Asks for the applied state and not active_, so the answer is "N/A" while a skin is loading
    // too. A version of 7.6 gives "7.6", and 8.0 gives "8".
    if (!SkinData->IsActive)
        return "N/A";
    char text[64];
    std::snprintf(text, sizeof text, "%g", SkinData->SkinVersion); // "." whatever the locale
    return text;
}

String TsSkinManager::GetFullSkinDirectory() const
{
    String exe;
    GetAppPath(exe);
    return FullSkinDirectory(skinDirectory_, exe);
}

String TsSkinManager::GetSkinNames(TStrings* list, int kind) const
{
    return ::GetSkinNames(list, kind, GetFullSkinDirectory(), internalSkins_);
}

String TsSkinManager::PackFileName() const
{
    // Makes the folder end in a backslash: "c:\Skins" and "c:\Skins/" both become "c:\Skins\", and
    // a single letter "d" becomes "d:\". An empty folder leaves just the file name.
    String folder = GetFullSkinDirectory();
    if (!folder.empty()) {
        if (folder.back() == '/')
            folder.back() = '\\';
        else if (folder.size() == 1)
            folder += ":\\";
        else if (folder.back() != '\\')
            folder += '\\';
    }
    return folder + skinName_ + ".vdz";
}

void TsSkinManager::SetSkinDirectory(const String& value)
{
    if (skinDirectory_ == value)
        return;
    skinDirectory_ = value;
    // The new folder does not reload the skin in use; it counts from the next load on, and
    // listeners are told that the list of skins may differ.
    SkinData->SkinFolder = GetFullSkinDirectory();
    if (OnSkinListChanged)
        OnSkinListChanged(this);
}

void TsSkinManager::SetCommonSections(TStringList* value)
{
    commonSections_->Clear();
    if (value)
        for (int i = 0; i < value->Count(); ++i) {
            String line = value->Strings(i);
            // Lines that start with a semicolon keep their spaces, others lose them all: "A = 1"
            // becomes "A=1". The source is passed as a copy because the result is written into
            // line itself.
            if (line.empty() || line[0] != ';')
                RemoveChar(String(line), ' ', line);
            commonSections_->Add(line);
        }
    // Setting the same name again is the way to reload: an active manager reads the skin anew with
    // these sections, an inactive one does nothing more.
    SetSkinName(skinName_);
}

void TsSkinManager::SetInternalSkins(TsStoredSkins* value) { internalSkins_->Assign(value); }

void TsSkinManager::SetSkinnedPopups(bool value)
{
    if (skinnedPopups_ == value)
        return;
    skinnedPopups_ = value;
    if (value && !ComponentState().Contains(csDesigning) && GetIsDefault() && FormSkinningHooks.SyncMenus)
        FormSkinningHooks.SyncMenus(this);
}

void TsSkinManager::SetIsDefault(bool value)
{
    // False is ignored as long as there is a default manager, so the role is given up only by
    // making another manager the default. With no default at all, either value makes this one the
    // default.
    if (!value && DefaultManager)
        return;
    // The main window's hook answers for the default manager: it passes
    // over with the default.
    if (DefaultManager != this && DefaultManager && DefaultManager->mainWindowHooked_ && Application) {
        Application->UnhookMainWindow(TWindowHook(DefaultManager, &TsSkinManager::MainWindowHook));
        DefaultManager->mainWindowHooked_ = false;
        if (IsNTPlatform && !ComponentState().Contains(csDesigning) && !mainWindowHooked_) {
            Application->HookMainWindow(TWindowHook(this, &TsSkinManager::MainWindowHook));
            mainWindowHooked_ = true;
        }
    }
    DefaultManager = this;
    if (active_)
        ActivateSkin(true);
    else
        DeactivateSkin();
}

void TsSkinManager::SetActive(bool value)
{
    if (active_ == value)
        return;
    // Set before SetSkinName is called, which does no more than store the name while this is
    // false.
    active_ = value;
    if (value) {
        SetSkinName(skinName_);
        return;
    }
    if (!ComponentState().Contains(csLoading))
        DeactivateSkin();
    // Over the emptied tables every well-known index comes out -1, never a
    // valid-looking 0 or an index of the skin that went (the glyph masks
    // keep theirs where their section is missing). Every field is a signed
    // integer, all of whose bits set is -1.
    static_assert(std::is_trivially_copyable_v<TsWellKnownIndexes>);
    std::memset(static_cast<void*>(&WellKnownIndexes), 0xFF, sizeof WellKnownIndexes);
    FindWellKnownIndexes();
    if (!ComponentState().Contains(csDesigning) && OnDeactivate)
        OnDeactivate(this);
}

void TsSkinManager::ReloadForColours(bool shadows)
{
    // The loaders put fresh skin data in place: a skin that was applied
    // stays applied through the reload.
    const bool applied = SkinData->IsActive;
    // Raises no change events and does not repaint; the setters that call it do that afterwards.
    SkinLoading = true;
    FromPackedFile = FileExists(PackFileName());
    if (shadows)
        PrepareShadowTemplates();
    try {
        if (FromPackedFile)
            LoadPackedSkin();
        else
            LoadFolderSkin();
    } catch (const Exception& e) {
        SkinLoading = false;
        SkinData->IsActive = applied;
        ShowErrorMessage(e.Message);
        return;
    }
    SkinLoading = false;
    SkinData->IsActive = applied;
}

// The loaders recolour the skin, so a new hue or saturation reloads it.
void TsSkinManager::SetColourShift(Integer& field, Integer value)
{
    if (field == value)
        return;
    // Stored even when nothing is reloaded, so the next load picks it up. The reload starts from
    // the skin's own colours; shifting the loaded ones again would add up, 30 followed by 50
    // giving 80.
    field = value;
    if (!active_ || ComponentState().Contains(csLoading) || ComponentState().Contains(csReading))
        return;
    const auto changing = SkinChangeScope();
    ReloadForColours(false);
    // While an update is held the tables are already new, but the repaint waits for EndSkinUpdate.
    if (!UpdateHeld)
        RepaintAll(true);
}

void TsSkinManager::SetHueOffset(Integer value) { SetColourShift(HueOffset, value); }

void TsSkinManager::SetSaturation(Integer value) { SetColourShift(Saturation, value); }

void TsSkinManager::SetExtendedBorders(bool value)
{
    if (ExtendedBorders == value)
        return;
    ExtendedBorders = value;
    if (!SkinData->IsActive)
        return;
    const auto changing = SkinChangeScope();
    ReloadForColours(true);
    if (!ComponentState().Contains(csLoading) && !ComponentState().Contains(csReading) &&
        !ComponentState().Contains(csDesigning))
        RepaintAll(true);
}

// ------------------------------------------------------------ loading

void TsSkinManager::SetSkinName(const String& value)
{
    // Kept for the failure path, since the new name is stored before it is known to load.
    // LoadFolderSkin may also replace the name with that of a stored skin.
    const String oldName = skinName_;
    skinName_ = value;
    if (!active_)
        return;
    const auto changing = SkinChangeScope();
    if (OnBeforeChange)
        OnBeforeChange(this);
    // Worked out once and remembered, so that the failure path takes covers down only if they were
    // put up here.
    const bool covered = GetExtendedBorders() && !UpdateHeld && animEffects_->SkinChanging()->Active();
    if (covered)
        PrepareSkinChangeCovers(this);
    SkinLoading = true;
    const bool wasApplied = SkinData->IsActive;
    SkinData->IsActive = false;
    if (EndsWithPackExtension(skinName_))
        skinName_.resize(skinName_.size() - 4);
    // In preview mode a folder of that name goes before the pack file; otherwise the pack file
    // wins when both exist.
    if (EditorPreviewMode)
        FromPackedFile = !DirectoryExists(ExtractFilePath(PackFileName()) + skinName_) &&
                         FileExists(PackFileName());
    else
        FromPackedFile = FileExists(PackFileName());

    // A load that fails leaves the tables as they were (LoadSkinTables
    // puts them back) and the windows showing the skin in use: nothing
    // half-loaded is applied, the covers put up for the change come down,
    // and the message says why.
    // A failure is one whatever its text, an empty one included.
    bool failed = false;
    String failure;
    try {
        if (FromPackedFile)
            LoadPackedSkin();
        else
            LoadFolderSkin();
    } catch (const Exception& e) {
        failed = true;
        failure = e.Message;
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }
    if (failed) {
        // Built before the old name is put back, so that the message names the skin that failed.
        failure = Format("Скин \"%s\" не загружен.\r\n%s", skinName_, failure);
        FreeLoadingObjects();
        SkinData->IsActive = wasApplied;
        skinName_ = oldName;
        SkinLoading = false;
        if (covered)
            DropSkinChangeCovers(this);
        ShowErrorMessage(failure);
        // LoadFolderSkin turns active_ off when the skin is not found and no sections are loaded,
        // so the failure is then reported as a deactivation as well.
        if (!active_ && !ComponentState().Contains(csDesigning) && OnDeactivate)
            OnDeactivate(this);
        if (OnAfterChange)
            OnAfterChange(this);
        return;
    }

    const bool designing = ComponentState().Contains(csDesigning);
    const bool loading = ComponentState().Contains(csLoading);
    if (active_) {
        // With an update held the skin is loaded but not applied; EndSkinUpdate applies it through
        // UpdateSkin.
        if (!UpdateHeld)
            ActivateSkin(true);
        if (!designing && !loading && OnActivate)
            OnActivate(this);
    } else {
        DeactivateSkin();
        // A skin that vanished turns the manager inactive: that is a
        // deactivation, and the deactivation event says so.
        if (!designing && OnDeactivate)
            OnDeactivate(this);
    }
    SkinLoading = false;
    if (OnAfterChange)
        OnAfterChange(this);
}

void TsSkinManager::LoadFolderSkin()
{
    if (!active_)
        return;
    SkinLoading = true;
    SkinData->SkinFolder = GetFullSkinDirectory() + "\\" + skinName_ + "\\";
    const String optionsFile = SkinData->SkinFolder + "Options.dat";
    FreeLoadingObjects();
    TMemIniFile* options = nullptr;
    // Text from the editor goes before the file on disk, and stored skins are tried only when
    // there is neither.
    if (EditorPreviewText) {
        options = OptionsFromLines(optionsFile + "_", EditorPreviewText);
    } else if (FileExists(optionsFile)) {
        FromPackedFile = false;
        options = OptionsFromFile(optionsFile);
    } else {
        SkinData->SkinFolder.clear();
        int index = internalSkins_->IndexOf(skinName_);
        // An unknown name falls back to the first stored skin, and skinName_ is changed to match,
        // so the property tells which skin was really loaded.
        if (index < 0 && internalSkins_->Count() > 0) {
            index = 0;
            skinName_ = internalSkins_->GetItem(0)->Name();
        }
        if (index < 0) {
            // Nothing of that name anywhere. A skin in use stays; without
            // one the manager turns inactive. Either way the user is told.
            if (Sections.empty())
                active_ = false;
            SkinLoading = false;
            throw EReadError(Format("Скин не найден: нет ни папки \"%s\", ни файла \"%s\".",
                                    GetFullSkinDirectory() + "\\" + skinName_, PackFileName()));
        }
        TsStoredSkin* stored = internalSkins_->GetItem(index);
        CurrentPack = new TvxSkinConvertor;
        // The stored pack is copied from its start into a stream of the converter's own, so the
        // stored skin can be loaded again later.
        auto* copy = new TMemoryStream;
        CurrentPack->TakeSource(copy);
        stored->PackData()->SetPosition(0);
        copy->CopyFrom(stored->PackData(), 0);
        ReadSkinPack(CurrentPack);
        FromPackedFile = true;
        if (!CurrentPack->Options)
            throw EReadError(Format("В скине \"%s\" нет текста настроек Options.dat", skinName_));
        options = OptionsFromStream(skinName_, CurrentPack->Options);
    }
    LoadFromOptions(options);
}

void TsSkinManager::LoadPackedSkin()
{
    if (!active_)
        return;
    SkinLoading = true;
    FreeLoadingObjects();
    LoadSkinPack(PackFileName(), CurrentPack, true);
    if (!CurrentPack || !CurrentPack->Options)
        throw EReadError(Format("В скине \"%s\" нет текста настроек Options.dat", skinName_));
    SkinData->SkinFolder = GetFullSkinDirectory() + "\\";
    LoadFromOptions(OptionsFromStream(skinName_, CurrentPack->Options));
}

void TsSkinManager::LoadFromOptions(TMemIniFile* options)
{
    // Handed over before anything can throw, so the options object is released by
    // FreeLoadingObjects even if the load fails.
    CurrentSkinIni = options;
    // An empty text would load a skin of nothing and leave every window
    // unskinned without a word.
    if (options->SectionCount() == 0)
        throw EReadError("Текст настроек Options.dat пуст: в нём нет ни одного раздела");
    // The loaders read VERSION and check it once per load: the version
    // notice shows once, not a second time from inside the section
    // loading. The tables are filled whole or left as they were.
    versionNotice_ = TVersionNotice::none;
    LoadSkinTables();
    SkinLoading = false;
    FreeLoadingObjects();
    // Comes last because it may open a modal dialog, during which windows go on painting; by then
    // the tables are whole and the loading objects gone.
    ShowVersionNotice();
}

void TsSkinManager::CheckSkinVersion()
{
    const double v = SkinData->SkinVersion;
    // Both ends count as supported: 7 and 8.99 pass, 6.5 is older and 9 is newer. The result is
    // only noted here and shown once the load is over.
    if (v >= 7 && v <= 8.99)
        versionNotice_ = TVersionNotice::none;
    else
        versionNotice_ = v > 8.99 ? TVersionNotice::newer : TVersionNotice::older;
}

void TsSkinManager::ShowVersionNotice()
{
    const TVersionNotice notice = versionNotice_;
    // Cleared before the dialog opens, so that a call arriving while it is up does not show the
    // same notice again.
    versionNotice_ = TVersionNotice::none;
    if (notice == TVersionNotice::none)
        return;
    if (notice == TVersionNotice::newer) {
        // The rule is taken out while the message is up, so the dialog is not skinned with the
        // very skin it warns about, and goes back only if it was set before.
        const bool had = skinningRules_.Contains(srStdDialogs);
        skinningRules_.Exclude(srStdDialogs);
        MessageDlg("This version of the skin have not complete support by used Vendrolux package release.\r\n"
                   "Components must be updated up to latest version for using this skin.",
                   mtWarning, TMsgDlgButtons{mbOK}, 0);
        if (had)
            skinningRules_.Include(srStdDialogs);
        return;
    }
    if (ComponentState().Contains(csDesigning) || CommandLineHasSwitch("/vxtest"))
        ShowMessage("You are using an old version of the \"" + skinName_ +
                    "\" skin. Please, update a skins to latest or link with the Vendrolux support for upgrading "
                    "of existing skin.\r\n\r\n"
                    "This notification occurs in design-time only for your information and will not occur in "
                    "real-time.");
}

// ------------------------------------------------------------ applying

void TsSkinManager::ActivateSkin(bool animate)
{
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading))
        return;
    ClearGlowEffects();
    const bool designing = ComponentState().Contains(csDesigning);
    // Must precede the first change, so that the forms are frozen with their old look.
    if (animate && !designing)
        FreezeFormsForSkinChange(this);
    if (FormSkinningHooks.ResetMenuBorderWidth)
        FormSkinningHooks.ResetMenuBorderWidth(this);
    SkinData->IsActive = false;
    SkinApplying = true;
    // Has to come before the broadcast: the windows may ask for global colours while they apply
    // the skin, and those are read through these indexes.
    FindWellKnownIndexes();
    BroadcastToForms(MakeMessage(SkinCommandMessage, SkinCommandWParam(SKC_APPLYSKIN),
                                 reinterpret_cast<NativeInt>(this), 0));
    SkinApplying = false;
    SkinData->IsActive = true;
    if (GetIsDefault())
        InstallCbtHook();
    // Passes false because the forms were frozen above; freezing them again would catch the new
    // state. RepaintAll also ends the change with FinishSkinChange.
    if (animate)
        RepaintAll(false);
}

void TsSkinManager::DeactivateSkin()
{
    Removing = true;
    ClearGlowEffects();
    RemoveCbtHook();
    SkinData->IsActive = false;
    // Sent while masks, patterns and sections still exist, so windows can let go of the skin
    // before the tables are emptied below.
    BroadcastToForms(MakeMessage(SkinCommandMessage, SkinCommandWParam(SKC_REMOVESKIN),
                                 reinterpret_cast<NativeInt>(this), 0));
    FreeMasks();
    FreePatterns();
    Sections.clear();
    // clear() keeps the vector's buffer, so another skin with as many sections could stand at the
    // same address and pass for the table already indexed.
    InvalidateLookups();
    Removing = false;
}

void TsSkinManager::RepaintAll(bool animate)
{
    const bool designing = ComponentState().Contains(csDesigning);
    if (!designing)
        BroadcastToForms(MakeMessage(SkinCommandMessage, SkinCommandWParam(SKC_STOPFADING), 0, 0));
    const TMessage refresh =
        MakeMessage(SkinCommandMessage, SkinCommandWParam(SKC_REFRESH), reinterpret_cast<NativeInt>(this), 0);
    // A form still loading just gets the refresh: nothing is frozen, so there is no change to
    // finish.
    if (ComponentState().Contains(csLoading)) {
        BroadcastToForms(refresh);
    } else {
        if (animate)
            FreezeFormsForSkinChange(this);
        BroadcastToForms(refresh);
        FinishSkinChange(this, true);
    }
    // Walks a copy, because RDW_UPDATENOW makes windows paint before the call returns, and a
    // handler that alters the list would upset a loop over the original.
    if (HookedWindows)
        for (TsHookedWindow* wrapper : std::vector<TsHookedWindow*>(*HookedWindows)) {
            const HWND wnd = wrapper ? wrapper->DialogWindow() : nullptr;
            if (wnd && IsWindowVisible(wnd))
                RedrawWindow(wnd, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        }
}

void TsSkinManager::UpdateSkin(bool animate)
{
    if (active_)
        ActivateSkin(animate);
}

void TsSkinManager::EndSkinUpdate(bool animate, bool withSkinChangeAnimation)
{
    UpdateHeld = false;
    TvxSkinChanging* changing = animEffects_->SkinChanging();
    const bool was = changing->Active();
    // Animation is switched off for this one update and its former setting put back after
    // UpdateSkin, so the user's choice outlasts the call.
    if (!withSkinChangeAnimation)
        changing->SetActive(false);
    UpdateSkin(animate);
    changing->SetActive(was);
}

void TsSkinManager::Publish(TPublisher& p)
{
    p.ReadOnly("Effects", &TsSkinManager::Effects);
    // Read through the getter, so it shows false where layered windows are not available, even if
    // the field is true.
    p.Property("ExtendedBorders", &TsSkinManager::GetExtendedBorders, &TsSkinManager::SetExtendedBorders)
        .Default(false);
    p.Property("SkinnedPopups", &TsSkinManager::SkinnedPopups, &TsSkinManager::SetSkinnedPopups).Default(true);
    p.ReadOnly("AnimEffects", &TsSkinManager::AnimEffects);
    p.Property("IsDefault", &TsSkinManager::GetIsDefault, &TsSkinManager::SetIsDefault).Default(true);
    p.Property("Active", &TsSkinManager::Active, &TsSkinManager::SetActive).Default(true);
    p.Property("CommonSections", &TsSkinManager::CommonSections, &TsSkinManager::SetCommonSections);
    p.Property("Saturation", &TsSkinManager::Saturation, &TsSkinManager::SetSaturation).Default(0);
    p.Property("HueOffset", &TsSkinManager::HueOffset, &TsSkinManager::SetHueOffset).Default(0);
    p.Property("InternalSkins", &TsSkinManager::InternalSkins, &TsSkinManager::SetInternalSkins);
    p.Property("SkinDirectory", &TsSkinManager::SkinDirectory, &TsSkinManager::SetSkinDirectory);
    p.Property("SkinName", &TsSkinManager::SkinName, &TsSkinManager::SetSkinName);
    p.Property("SkinInfo", &TsSkinManager::GetSkinInfo, &TsSkinManager::SetSkinInfo);
    p.Property("SkinningRules", &TsSkinManager::SkinningRules, &TsSkinManager::SetSkinningRules)
        .Default(TvxSkinningRules{srStdForms, srStdDialogs, srThirdParty});
    p.ReadOnly("ThirdParty", &TsSkinManager::ThirdParty);
    p.ReadOnly("MenuSupport", &TsSkinManager::MenuSupport);
    p.Property("Version", &TsSkinManager::GetVersion, &TsSkinManager::SetVersion).Stored(false);
    p.Property("OnActivate", &TsSkinManager::OnActivate);
    p.Property("OnAfterChange", &TsSkinManager::OnAfterChange);
    p.Property("OnBeforeChange", &TsSkinManager::OnBeforeChange);
    p.Property("OnDeactivate", &TsSkinManager::OnDeactivate);
    p.Property("OnSkinListChanged", &TsSkinManager::OnSkinListChanged);
    p.Property("OnGetMenuExtraLineData", &TsSkinManager::OnGetMenuExtraLineData);
    p.Property("OnGetPopupItemData", &TsSkinManager::OnGetPopupItemData);
    p.Property("OnSysDlgInit", &TsSkinManager::OnSysDlgInit);
}

namespace {

void InitializeSkinManager()
{
    OSVERSIONINFOA info{};
    // Windows requires the size to be filled in before the call and fails without it. A failed
    // call counts as NT below.
    info.dwOSVersionInfoSize = sizeof info;
    IsNTPlatform = !GetVersionExA(&info) || info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    // Form files name their components by class, so both classes must be registered before such a
    // form can be read.
    RegisterClasses({TsSkinManager::StaticClass(), TvxMenuSupport::StaticClass()});
}

void FinalizeSkinManager() {}

const TUnitRegistration registration("sSkinManager", urSkin, &InitializeSkinManager, &FinalizeSkinManager,
                                     {"sMessages", "sConst"});

} // namespace
