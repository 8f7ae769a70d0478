// A program put together as any user of the skin library would: its main
// form places one skin manager, and no other line of it deals with skins.
// It opens a popup menu, a second form, the system's file dialog, a system
// message box and the class library's message dialog, and saves a picture
// of each window while it shows, with a report line per window saying
// whether the skin library answers for it. The forms tests start it:
//
//     skin_forms_program.exe <skin folder holding "demo"> <picture prefix>
//
// It writes <prefix>-<window>.png (and one of the main form's button) and <prefix>-report.txt and ends with 0
// once every window was seen.
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/controls/ControlPictures.h"
// Only to look at what the program shows: the skin message a skinned
// window answers, and the tests' picture writer.
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

String skinFolder;
String picturePrefix;
std::vector<String> report;
int windowsSeen = 0;

TMenuItem* Item(TComponent* owner, const String& caption)
{
    auto* item = New<TMenuItem>(owner);
    item->SetCaption(caption);
    return item;
}

template <class C>
C* Place(TWinControl* parent, int left, int top, int width, int height, const String& caption)
{
    C* control = New<C>(parent);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    control->SetCaption(caption);
    return control;
}

// The program's main form. The skin manager placed on it is the program's
// only skin code.
class TMainForm : public TForm {
    XMLT_CLASS(TMainForm, TForm)
public:
    explicit TMainForm(TComponent* owner) : TForm(owner)
    {
        auto* skins = New<TsSkinManager>(this);
        skins->SetSkinDirectory(skinFolder);
        skins->SetSkinName("demo");

        SetCaption("Сверка пачек");
        SetBounds(80, 60, 460, 300);
        auto* menu = New<TMainMenu>(this);
        for (const char* caption : {"&Файл", "&Отчёт", "&Справка"})
            menu->Items()->Add(Item(this, caption));
        menu->Items()->Items(0)->Add(Item(this, "Открыть..."));
        menu->Items()->Items(0)->Add(Item(this, "Выход"));
        SetMenu(menu);
        Place<TLabel>(this, 16, 16, 200, 16, "Папка с пачками:");
        Place<TEdit>(this, 16, 36, 300, 22, "C:\\Пачки\\2010");
        Place<TCheckBox>(this, 16, 70, 200, 20, "С подпапками");
        Check = Place<TButton>(this, 330, 34, 100, 26, "Сверить");
        Popup = New<TPopupMenu>(this);
        for (const char* caption : {"Сохранить отчёт", "-", "Печать", "Свойства"})
            Popup->Items()->Add(Item(this, caption));
    }
    TPopupMenu* Popup = nullptr;
    TButton* Check = nullptr;
};

class TSecondForm : public TForm {
    XMLT_CLASS(TSecondForm, TForm)
public:
    explicit TSecondForm(TComponent* owner) : TForm(owner)
    {
        SetCaption("Настройки");
        SetBounds(200, 140, 340, 220);
        auto* group = Place<TGroupBox>(this, 12, 10, 300, 100, "Вид отчёта");
        Place<TRadioButton>(group, 12, 22, 200, 20, "Подробный")->SetChecked(true);
        Place<TRadioButton>(group, 12, 48, 200, 20, "Итоги");
        Place<TButton>(this, 130, 130, 90, 26, "OK");
        Place<TButton>(this, 226, 130, 90, 26, "Отмена");
    }
};

String ClassOf(HWND wnd)
{
    char name[64] = {};
    GetClassNameA(wnd, name, sizeof name);
    return name;
}

// What one window showed, saved and reported.
void Record(const String& name, HWND wnd)
{
    ++windowsSeen;
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const WindowPicture picture = CapturePicture(wnd, true);
    std::unique_ptr<TBitmap> image(CreateBitmap32(picture.width, picture.height));
    for (int y = 0; y < picture.height; ++y) {
        auto* row = static_cast<Cardinal*>(image->ScanLine(y));
        for (int x = 0; x < picture.width; ++x)
            row[x] = picture.At(x, y) | 0xFF000000;
    }
    WriteFileBytes(picturePrefix + "-" + name + ".png", PngBytes(*image));
    const bool skinned =
        SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_ISHANDLED), 0) == 1;
    report.push_back(name + " " + ClassOf(wnd) + (skinned ? " skinned" : " unskinned"));
}

HWND VisibleThreadWindow(const String& className)
{
    struct Search {
        const String* name;
        HWND found;
    } search{&className, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (IsWindowVisible(wnd) && ClassOf(wnd) == *s->name) {
                s->found = wnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Runs open(), which shows a modal window of the class; a thread timer
// records the window a few ticks after it shows and closes it. A window
// that never shows is reported missing and whatever is open is closed, so
// the program never waits for a person.
struct ModalVisit {
    String name, className;
    std::function<void(HWND)> close;
    HWND window = nullptr;
    int ticks = 0;
    bool done = false;
};
ModalVisit* visit = nullptr;

void CALLBACK VisitTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!visit || visit->done)
        return;
    ++visit->ticks;
    const HWND wnd = VisibleThreadWindow(visit->className);
    if (wnd && !visit->window) {
        visit->window = wnd;
        visit->ticks = 0;
        return;
    }
    if (wnd && visit->ticks >= 3) { // painted by now
        Record(visit->name, wnd);
        visit->done = true;
        visit->close(wnd);
        return;
    }
    if (!wnd && visit->ticks > 100) {
        report.push_back(visit->name + " missing");
        visit->done = true;
        EndMenu();
        if (HWND dialog = VisibleThreadWindow("#32770"))
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        if (HWND form = VisibleThreadWindow("TMessageForm"))
            PostMessageA(form, WM_CLOSE, 0, 0);
    }
}

void WhileOpen(const String& name, const String& className, const std::function<void()>& open,
               const std::function<void(HWND)>& close)
{
    ModalVisit v{name, className, close};
    visit = &v;
    const UINT_PTR timer = SetTimer(nullptr, 0, 120, &VisitTick);
    open();
    KillTimer(nullptr, timer);
    visit = nullptr;
    if (!v.done)
        report.push_back(name + " missing");
}

void Wait(DWORD ms)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        Application->ProcessMessages();
        Sleep(5);
    }
}

TMainForm* mainForm = nullptr;

void Tour()
{
    Wait(500);
    Record("main", mainForm->Handle());
    Record("mainbutton", mainForm->Check->Handle());

    WhileOpen("menu", "#32768", [] { mainForm->Popup->Popup(mainForm->Left() + 60, mainForm->Top() + 120); },
              [](HWND) { EndMenu(); });

    auto* second = New<TSecondForm>(Application);
    second->Show();
    Wait(500);
    Record("second", second->Handle());
    second->Free();

    auto* files = New<TOpenDialog>(mainForm);
    files->SetTitle("Открыть пачку");
    WhileOpen("dialog", "#32770", [files] { files->Execute(); },
              [](HWND wnd) { PostMessageA(wnd, WM_COMMAND, IDCANCEL, 0); });

    WhileOpen("messagebox", "#32770",
              [] { Application->MessageBox("Сверка завершена.", "Сверка пачек", MB_OK | MB_ICONINFORMATION); },
              [](HWND wnd) { PostMessageA(wnd, WM_COMMAND, IDOK, 0); });

    WhileOpen("messagedialog", "TMessageForm",
              [] { MessageDlg("Сохранить отчёт?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0); },
              [](HWND wnd) { PostMessageA(wnd, WM_CLOSE, 0, 0); });
}

void CALLBACK StartTour(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    try {
        Tour();
    } catch (const Exception& e) {
        report.push_back("error " + e.Message);
    }
    Application->Terminate();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: skin_forms_program <skin folder> <picture prefix>\n");
        return 2;
    }
    skinFolder = argv[1];
    picturePrefix = argv[2];
    InitializeUnits();
    int exitCode = 1;
    try {
        Application->SetTitle("Сверка пачек");
        Application->Handle();
        Application->CreateForm<TMainForm>(&mainForm);
        SetTimer(nullptr, 0, 50, &StartTour);
        Application->Run();
        String text;
        for (const String& line : report)
            text += line + "\r\n";
        WriteFileBytes(picturePrefix + "-report.txt", text);
        exitCode = windowsSeen == 7 ? 0 : 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
    }
    FinalizeUnits();
    return exitCode;
}
