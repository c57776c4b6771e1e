/*
 * Routes message boxes and the file, folder, colour, font and print dialogs to one replaceable
 * service. The global MessageBox runs an optional hook, fetches the current service through
 * Dialogs and lets it answer. Until another service is installed, a fallback answers without
 * showing anything. Tests put a ScopedTestAnswerer in place, which records each request, answers
 * from a queue of scripted replies and restores the previous service when it goes out of scope.
 * One mutex guards the installed service, and each TestAnswerer has its own for script and
 * requests.
 */
#include "ui/DialogService.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include <unistd.h>

namespace ui {

namespace {

// Answers as a user who presses Enter: the default button, every other dialog cancelled.
class FallbackService final : public DialogService {
public:
    int MessageBox(HWND, const std::string& text, const std::string& caption, UINT type) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        return DefaultButton(type);
    }
    bool FileDialog(HWND, FileDialogRequest&) override { return false; }
    bool FolderDialog(HWND, std::string&) override { return false; }
    bool ColorDialog(HWND, COLORREF&) override { return false; }
    bool FontDialog(HWND, FontChoice&) override { return false; }
    bool PrintDialog(HWND, PrintChoice&) override { return false; }
    // Nobody is there to look at it.
    bool ShowFolder(HWND, const std::string&) override { return false; }
};

std::mutex g_serviceMutex;
std::shared_ptr<DialogService>& Slot()
{
    // The slot is created on first use and deliberately never deleted, so dialogs can still be
    // asked for while static objects are being destroyed. Callers hold g_serviceMutex while they
    // use the reference.
    static auto* slot = new std::shared_ptr<DialogService>(std::make_shared<FallbackService>());
    return *slot;
}

} // namespace

std::shared_ptr<DialogService> Dialogs()
{
    std::lock_guard lock(g_serviceMutex);
    // Returns a copy, so the lock is not held while a dialog is open, and a service replaced in
    // the meantime lives until its caller is done.
    return Slot();
}

std::shared_ptr<DialogService> InstallDialogService(std::shared_ptr<DialogService> service)
{
    // Null brings back the fallback, so the slot is never empty and callers of Dialogs need no
    // check. The old service is returned so it can be restored later.
    if (!service)
        service = std::make_shared<FallbackService>();
    std::lock_guard lock(g_serviceMutex);
    return std::exchange(Slot(), std::move(service));
}

int DefaultButton(UINT type)
{
    // Rows follow the MB_ type values, columns the default button number; shorter sets repeat
    // their last button. MB_YESNOCANCEL with MB_DEFBUTTON2 gives row 3 and column 0x100 >> 8 = 1,
    // so IDNO. A type or button number outside the table gives IDOK.
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    const UINT kind = type & MB_TYPEMASK;
    const UINT which = (type & MB_DEFMASK) >> 8;
    if (kind >= std::size(buttons) || which > 2)
        return IDOK;
    return buttons[kind][which];
}

void TestAnswerer::Script(Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(std::move(answer));
}

void TestAnswerer::ScriptButton(int button)
{
    Answer a;
    a.button = button;
    Script(a);
}

std::vector<DialogRequest> TestAnswerer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> TestAnswerer::MessageTexts() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& r : m_requests)
        if (r.kind == DialogKind::MessageBox)
            texts.push_back(r.text);
    return texts;
}

void TestAnswerer::Clear()
{
    std::lock_guard lock(m_mutex);
    m_script.clear();
    m_requests.clear();
}

// The caller must already hold m_mutex. Answers are used up in the order they were scripted,
// whatever kind of dialog asks, so a test has to script them in the order the dialogs appear.
bool TestAnswerer::Next(Answer& out)
{
    if (m_script.empty())
        return false;
    out = std::move(m_script.front());
    m_script.pop_front();
    return true;
}

int TestAnswerer::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type)
{
    std::lock_guard lock(m_mutex);
    // Recorded before answering, so the request is listed even when no answer was scripted and the
    // default button is returned.
    m_requests.push_back({DialogKind::MessageBox, owner, text, caption, type});
    Answer a;
    return Next(a) ? a.button : DefaultButton(type);
}

bool TestAnswerer::FileDialog(HWND owner, FileDialogRequest& request)
{
    std::lock_guard lock(m_mutex);
    // Stores the values as the caller passed them, before the answer overwrites them below.
    m_requests.push_back({request.open ? DialogKind::OpenFile : DialogKind::SaveFile, owner, request.fileName,
                          request.title, 0, request.filterIndex, request.bitDepth, request.allowSixteenBits});
    Answer a;
    // Without a scripted answer the dialog counts as cancelled, and the request is left unchanged.
    if (!Next(a) || !a.accept)
        return false;
    request.fileName = a.path;
    // As a person can: the type list only while 8 bits hold, and a disabled "16 bits" not at all.
    if (request.bitDepth != 0 && (a.bitDepth == 1 || (a.bitDepth == 2 && request.allowSixteenBits)))
        request.bitDepth = a.bitDepth;
    // Sixteen bits force their own filter. If depth 2 and filter 3 are scripted where sixteen bits
    // are allowed, the 3 is ignored; where they are not, an 8-bit request keeps depth 1 and takes
    // filter 3.
    if (request.bitDepth == 2)
        request.filterIndex = request.sixteenBitFilter;
    else if (a.filterIndex > 0)
        request.filterIndex = a.filterIndex;
    return true;
}

bool TestAnswerer::FolderDialog(HWND owner, std::string& folder)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back({DialogKind::Folder, owner, folder, "", 0});
    Answer a;
    if (!Next(a) || !a.accept)
        return false;
    folder = a.path;
    return true;
}

bool TestAnswerer::ColorDialog(HWND owner, COLORREF& color)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back({DialogKind::Color, owner, "", "", 0});
    Answer a;
    if (!Next(a) || !a.accept)
        return false;
    color = a.color;
    return true;
}

bool TestAnswerer::FontDialog(HWND owner, FontChoice& font)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back({DialogKind::Font, owner, font.faceName, "", 0});
    Answer a;
    if (!Next(a) || !a.accept)
        return false;
    font = a.font;
    return true;
}

bool TestAnswerer::PrintDialog(HWND owner, PrintChoice& print)
{
    std::lock_guard lock(m_mutex);
    m_requests.push_back({DialogKind::Print, owner, print.printerName, "", 0});
    Answer a;
    if (!Next(a) || !a.accept)
        return false;
    print = a.print;
    return true;
}

bool TestAnswerer::ShowFolder(HWND owner, const std::string& folder)
{
    std::lock_guard lock(m_mutex);
    // No scripted answer is taken here, so opening a folder does not shift the answers meant for
    // later dialogs.
    m_requests.push_back({DialogKind::ShowFolder, owner, folder, "", 0});
    return true;
}

std::string FolderUrl(const std::string& folder)
{
    std::string path = folder;
    // A relative folder is put behind the working directory; if that cannot be read, the path
    // stays relative.
    if (path.empty() || path.front() != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd))
            path = std::string(cwd) + "/" + path;
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

// The answerer must exist before it can be installed, so m_answerer has to be declared ahead of
// m_previous in the class.
ScopedTestAnswerer::ScopedTestAnswerer()
    : m_answerer(std::make_shared<TestAnswerer>()), m_previous(InstallDialogService(m_answerer))
{ }

// Nested scopes must end in reverse order, or an outer answerer's predecessor would be put back
// too early.
ScopedTestAnswerer::~ScopedTestAnswerer() { InstallDialogService(m_previous); }

namespace {
std::atomic<MessageBoxHook> g_messageBoxHook{nullptr};
} // namespace

void SetMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook = hook; }

} // namespace ui

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // The hook is loaded once, so the pointer tested is the one called even if another thread
    // changes it.
    if (const ui::MessageBoxHook hook = ui::g_messageBoxHook.load())
        hook();
    // Null text or caption becomes an empty string, because a std::string must not be built from a
    // null pointer.
    return ui::Dialogs()->MessageBox(owner, text ? text : "", caption ? caption : "", type);
}
