// Prints how long the folder picker takes on a tree of 10,000 folders with
// Cyrillic names, six levels deep: its first show opened down to the
// deepest folder, and the expansion of a folder of 2,000 children; beside
// the system's own folder browser opened at the same folder, and, for the
// expansion, the same folder listed by FindFirstFile and a plain system
// tree view filled with the same names, in the same run.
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

#include <commctrl.h>
#include <shlobj.h>

#include <vector>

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

double Now()
{
    LARGE_INTEGER f, a;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    return double(a.QuadPart) / double(f.QuadPart);
}

// The peers of the expansion: the folder's names read by FindFirstFile, and
// a plain system tree view given those names under one node and opened.
void ExpandPeers()
{
    const double a = Now();
    std::vector<WideString> names;
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileW(StringToWide(wide + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != L'.')
                names.push_back(found.cFileName);
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    const double b = Now();
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 400, 500);
    form->Show();
    HWND tree = CreateWindowExW(0, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0,
                                380, 480, form->Handle(), nullptr, nullptr, nullptr);
    TVINSERTSTRUCTW ins{};
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    wchar_t top[] = L"Широкая";
    ins.item.pszText = top;
    auto parent = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    const double c = Now();
    SendMessageW(tree, WM_SETREDRAW, FALSE, 0);
    ins.hParent = parent;
    for (WideString& n : names) {
        ins.item.pszText = n.data();
        SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins));
    }
    SendMessageW(tree, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(parent));
    SendMessageW(tree, WM_SETREDRAW, TRUE, 0);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
    UpdateWindow(tree);
    const double d = Now();
    std::printf("%-52s %8.3f s  (%zu names)\n", "  peer: the same folder listed by FindFirstFile", b - a, names.size());
    std::printf("%-52s %8.3f s\n", "  peer: a system tree view filled and opened", d - c);
    DestroyWindow(tree);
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
    ExpandPeers();
    std::printf("  (aim 0.200 s for the expansion)\n");
    RemoveFolder(root);
    FinalizeUnits();
    return 0;
}
