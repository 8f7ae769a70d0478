// Prints how long the folder picker takes on a tree of 10,000 folders with
// Cyrillic names, six levels deep: its first show opened down to the
// deepest folder, and the expansion of a folder of 2,000 children; beside
// the system's own folder browser opened at the same folder in the same run.
#include <cstdio>
#include <functional>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sDialogPath.h"
#include "skin/controls/vxShellTree.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/engine/bench/BestTime.h"

#include <shlobj.h>

namespace {

String root, deepest, wide;

// 2,000 children in one folder, a chain six deep, and 8 folders of 1,000
// children each: 10,014 folders in all.
void MakeTree()
{
    root = MakeTempFolder("xmlt-picker-bench");
    wide = root + "\\Широкая";
    CreateDir(wide);
    for (int i = 0; i < 2000; ++i)
        CreateDir(wide + "\\Папка " + IntToStr(i));
    String path = root;
    for (int level = 1; level <= 6; ++level) {
        path += "\\Уровень " + IntToStr(level);
        CreateDir(path);
    }
    deepest = path;
    for (int g = 0; g < 8; ++g) {
        const String group = root + "\\Группа " + IntToStr(g);
        CreateDir(group);
        for (int i = 0; i < 1000; ++i)
            CreateDir(group + "\\Каталог " + IntToStr(i));
    }
}

// The picker made, rooted, opened at the deepest folder and shown.
void ShowPicker()
{
    auto* form = New<TPathDialogForm>(Application);
    form->LoadTexts();
    form->InitControls();
    form->sShellTreeView1->SetRoot("rfMyComputer");
    form->sShellTreeView1->SetPath(deepest);
    form->Show();
    form->Update();
    Application->ProcessMessages();
    form->Free();
}

void ExpandWide()
{
    auto* form = New<TPathDialogForm>(Application);
    form->sShellTreeView1->SetRoot(root);
    form->Show();
    Application->ProcessMessages();
    TTreeNode* top = form->sShellTreeView1->GetFirstNode();
    TTreeNode* node = nullptr;
    for (int i = 0; i < top->Count(); ++i)
        if (top->Item(i)->Text == "Широкая")
            node = top->Item(i);
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    node->Expand(false);
    form->Update();
    QueryPerformanceCounter(&b);
    static double best = 1e30;
    best = std::min(best, double(b.QuadPart - a.QuadPart) / double(f.QuadPart));
    std::printf("%-52s %8.3f s  (%d children)\n", "  expanding the folder of 2,000 children", best, node->Count());
    form->Free();
}

int CALLBACK CloseWhenShown(HWND wnd, UINT msg, LPARAM, LPARAM data)
{
    if (msg == BFFM_INITIALIZED) {
        SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
        PostMessageW(wnd, WM_COMMAND, IDCANCEL, 0);
    }
    return 0;
}

// The system's browser opened at the deepest folder and closed once shown.
void ShowSystemBrowser()
{
    const WideString start = StringToWide(deepest);
    BROWSEINFOW info{};
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = &CloseWhenShown;
    info.lParam = reinterpret_cast<LPARAM>(start.c_str());
    if (LPITEMIDLIST id = SHBrowseForFolderW(&info))
        CoTaskMemFree(id);
}

} // namespace

int main()
{
    InitializeUnits();
    MakeTree();
    std::printf("folder picker on 10,014 folders, six levels, Cyrillic names (best of three)\n");
    const double picker = Seconds(&ShowPicker);
    const double system = Seconds(&ShowSystemBrowser);
    std::printf("%-52s %8.3f s  (aim 0.300 s)\n", "  picker: first show opened at the deepest folder", picker);
    std::printf("%-52s %8.3f s  (%.2fx)\n", "  system folder browser: the same", system, picker / system);
    for (int i = 0; i < 3; ++i)
        ExpandWide();
    std::printf("  (aim 0.200 s for the expansion)\n");
    RemoveFolder(root);
    FinalizeUnits();
    return 0;
}
