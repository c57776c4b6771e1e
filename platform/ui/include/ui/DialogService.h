// One service for every standard dialog of the program: message boxes and the file, folder, colour,
// font and print dialogs. The user-interface layer installs the interactive implementation at start;
// tests install a TestAnswerer that records each request and returns scripted answers, so that no
// test ever waits for a person. This header and its library need no toolkit.
#pragma once

#include "win/WinTypes.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Message box styles and results (values as the platform defines them).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0xF0;
constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFMASK = 0xF00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace ui {

enum class DialogKind { MessageBox, OpenFile, SaveFile, Folder, Color, Font, Print, ShowFolder };

struct FileDialogRequest {
    bool open = true; // open or save
    std::string title; // empty: the dialog's own title
    std::string initialFolder;
    std::string fileName; // in: proposed name; out: the chosen full path
    std::string filter; // "Text (*.txt)|*.txt|All files (*.*)|*.*||" as the program writes it
    std::string defaultExtension; // without the point
    int filterIndex = 1; // in/out, 1-based
    DWORD flags = 0;
    // An optional "8 bits"/"16 bits" pair under the file types (save dialogs): 0 shows none, 1 or 2
    // chooses 8 or 16 bits (in/out). "16 bits" may be disabled; chosen, it selects the filter
    // `sixteenBitFilter` (1-based) and locks the type list until "8 bits" is chosen again.
    int bitDepth = 0;
    bool allowSixteenBits = true;
    int sixteenBitFilter = 1;
};

struct FontChoice {
    std::string faceName;
    int pointSizeTenths = 90;
    int weight = 400;
    bool italic = false;
    COLORREF color = 0;
};

struct PrintChoice {
    std::string printerName;
    std::string outputFile; // set by tests and for PDF output
    int copies = 1;
    bool landscape = false;
};

// What a dialog was asked, as tests see it.
struct DialogRequest {
    DialogKind kind = DialogKind::MessageBox;
    HWND owner = nullptr;
    std::string text; // message text, or the file/folder dialog's proposed name
    std::string caption; // message box caption or dialog title
    UINT type = 0; // message box style
    // File dialogs: the filter index and the bit-depth pair as offered (0: none), and whether
    // "16 bits" could be chosen.
    int filterIndex = 0;
    int bitDepth = 0;
    bool allowSixteenBits = true;
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // Returns IDOK, IDCANCEL, IDYES, ... as the platform's message box does.
    virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // True with request.fileName set to the chosen path; false when cancelled.
    virtual bool FileDialog(HWND owner, FileDialogRequest& request) = 0;
    // True with `folder` set to the chosen folder; `folder` also names the folder shown first.
    virtual bool FolderDialog(HWND owner, std::string& folder) = 0;
    virtual bool ColorDialog(HWND owner, COLORREF& color) = 0;
    virtual bool FontDialog(HWND owner, FontChoice& font) = 0;
    virtual bool PrintDialog(HWND owner, PrintChoice& print) = 0;
    // Shows the folder in the desktop's file manager; false when it could not be started.
    virtual bool ShowFolder(HWND owner, const std::string& folder) = 0;
};

// The installed service; with none installed, a fallback that writes message texts to standard error
// and answers as a user who presses Enter would (the default button; dialogs are cancelled). The caller
// holds it for the call, so a service replaced meanwhile stays alive until the call is over.
std::shared_ptr<DialogService> Dialogs();
// Installs a service for the process (nullptr restores the fallback); returns the previous one.
std::shared_ptr<DialogService> InstallDialogService(std::shared_ptr<DialogService> service);

// Records every request and answers from a script; unscripted requests get the default button of a
// message box and cancel every other dialog.
class TestAnswerer : public DialogService {
public:
    struct Answer {
        int button = IDOK; // message boxes
        bool accept = false; // other dialogs
        std::string path; // file and folder dialogs
        int filterIndex = 0; // file dialogs: the type chosen, 1-based; 0 keeps the one offered
        int bitDepth = 0; // save dialogs with the pair: 1 or 2 as clicked; 0 keeps the one offered
        COLORREF color = 0; // colour dialog
        FontChoice font; // font dialog
        PrintChoice print; // print dialog
    };

    void Script(Answer answer); // answers the next request, in order
    void ScriptButton(int button); // shorthand for a message box answer
    std::vector<DialogRequest> Requests() const; // everything asked so far
    std::vector<std::string> MessageTexts() const;
    void Clear();

    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    bool FileDialog(HWND owner, FileDialogRequest& request) override;
    bool FolderDialog(HWND owner, std::string& folder) override;
    bool ColorDialog(HWND owner, COLORREF& color) override;
    bool FontDialog(HWND owner, FontChoice& font) override;
    bool PrintDialog(HWND owner, PrintChoice& print) override;
    // Recorded with the folder as the request's text; true.
    bool ShowFolder(HWND owner, const std::string& folder) override;

private:
    bool Next(Answer& out);
    mutable std::mutex m_mutex;
    std::deque<Answer> m_script;
    std::vector<DialogRequest> m_requests;
};

// Installs a TestAnswerer for the scope of a test and restores the previous service after it.
class ScopedTestAnswerer {
public:
    ScopedTestAnswerer();
    ~ScopedTestAnswerer();
    ScopedTestAnswerer(const ScopedTestAnswerer&) = delete;
    ScopedTestAnswerer& operator=(const ScopedTestAnswerer&) = delete;
    TestAnswerer& operator*() { return *m_answerer; }
    TestAnswerer* operator->() { return m_answerer.get(); }

private:
    std::shared_ptr<TestAnswerer> m_answerer;
    std::shared_ptr<DialogService> m_previous;
};

// The default button of a message box style (MB_DEFBUTTONn of its buttons).
int DefaultButton(UINT type);

// "file://" and the folder's absolute path with every byte outside the unreserved set (and '/')
// percent-encoded, so that a file manager reads blanks, ';' or '#' in it as part of the path.
std::string FolderUrl(const std::string& folder);

// Run by the platform's message box call on the calling thread before the service is asked. The
// user-interface layer sets it to let go of a held mouse capture, as a modal dialog showing does,
// so that a held button learns it lost the mouse. Null (the default): nothing runs.
using MessageBoxHook = void (*)();
void SetMessageBoxHook(MessageBoxHook hook);

} // namespace ui

// The platform's message box call, through the installed service.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
