// Installed compressors live in the registry store as "<type>.<handler>" = module path; an open
// compressor is a loaded module's driver procedure with the driver id it answered to DRV_OPEN.
#include "vfw/Vfw.h"

#include "win/Registry.h"
#include "win/ThreadSafety.h"
#include "win/Utf8.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <string>

// Keeps compressors installed in the registry and passes messages to the open ones. ICInstall
// writes a module path, ICOpen reads it back, loads the module and sends DRV_OPEN, and the
// resulting HIC__ goes into the table of OpenCompressors. Messages look the handle up there and
// hold a shared reference while the driver runs, so ICClose on another thread cannot free it under
// them. One mutex guards both the loaded modules and the open handles, but is not held while a
// driver procedure runs.
struct HIC__ {
    DRIVERPROC proc = nullptr;
    DWORD_PTR driverId = 0;
    DWORD fccType = 0;
    DWORD fccHandler = 0;
    std::string modulePath;
    // Set by ICClose; a compressor still open when the process ends gets no DRV_CLOSE, as before.
    bool closed = false;
};

namespace {

constexpr const char* kDriversKey = "Software\\Tevok\\Drivers32";

// Takes the lowest byte first, the reverse of MakeFourCC: 0x63646976 gives "vidc". Zero bytes
// become spaces, so the text always has four characters and no embedded terminator that would cut
// the value name short.
std::string FourCCText(DWORD code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s[i] = c ? c : ' ';
    }
    return s;
}

// Pads short text with spaces and ignores anything past four characters. "ab" yields 'a', 'b',
// space, space, which FourCCText turns into the same value name as a code ending in two zero
// bytes.
DWORD FourCCFromText(const std::string& text)
{
    char c[4] = {' ', ' ', ' ', ' '};
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
        c[i] = text[i];
    return MakeFourCC(c[0], c[1], c[2], c[3]);
}

std::string ValueName(DWORD fccType, DWORD fccHandler) { return FourCCText(fccType) + "." + FourCCText(fccHandler); }

// An empty result stands for every failure: no key, no value, or a value that is not REG_SZ.
std::string ReadModulePath(DWORD fccType, DWORD fccHandler)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDriversKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char buf[1024] = {};
    // Offering one byte less than the buffer holds keeps the last zero in place, so the data ends
    // as a C string even if it was stored without a terminator.
    DWORD size = sizeof buf - 1, type = 0;
    const LONG rc = RegQueryValueEx(key, ValueName(fccType, fccHandler).c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(buf) : std::string();
}

// Modules stay loaded once loaded: a driver may keep state across opens, as on the original.
class OpenCompressors {
public:
    DRIVERPROC LoadDriver(const std::string& registered)
    {
        // Only the path the installation wrote is loaded, never a name found through a search path
        // or the working folder.
        if (registered.empty() || registered.front() != '/')
            return nullptr;
        char resolved[PATH_MAX];
        // Resolving links and ".." first makes different spellings of one file share a single
        // m_modules entry; a file that does not exist fails here.
        if (!::realpath(registered.c_str(), resolved))
            return nullptr;
        const std::string path(resolved);
        // Held across dlopen so that two threads opening the same module cannot both miss the map
        // entry. The module's static initialisers therefore run under this lock.
        win::LockGuard g(m_mutex);
        auto it = m_modules.find(path);
        if (it == m_modules.end()) {
            // RTLD_NOW makes unresolved symbols fail the open instead of a later message.
            // RTLD_LOCAL keeps a module's symbols out of the lookup for modules loaded after it,
            // which matters because they all export DriverProc.
            void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return nullptr;
            it = m_modules.emplace(path, handle).first;
        }
        // Null when the module lacks the export; it stays in the map even then.
        return reinterpret_cast<DRIVERPROC>(::dlsym(it->second, "DriverProc"));
    }
    // The driver hears DRV_CLOSE and the handle is freed when the last holder lets go: a message
    // still running on another thread when the compressor is closed keeps both alive.
    HIC Add(std::unique_ptr<HIC__> h)
    {
        std::shared_ptr<HIC__> p(h.release(), [](HIC__* c) {
            if (c->closed)
                c->proc(c->driverId, c, DRV_CLOSE, 0, 0);
            delete c;
        });
        win::LockGuard g(m_mutex);
        m_open.emplace(p.get(), p);
        return p.get();
    }
    // Removes the handle from the table, so a second close finds nothing. The reference goes back
    // to the caller, which drops it after the lock is released; DRV_CLOSE thus never runs under
    // m_mutex.
    std::shared_ptr<HIC__> Take(HIC h)
    {
        win::LockGuard g(m_mutex);
        auto it = m_open.find(h);
        if (it == m_open.end())
            return nullptr;
        auto p = std::move(it->second);
        m_open.erase(it);
        p->closed = true;
        return p;
    }
    // The handle serves only as a map key and is not dereferenced, so a stale or unknown one
    // simply yields null. The returned copy keeps the compressor alive while the caller uses it.
    std::shared_ptr<HIC__> Find(HIC h)
    {
        win::LockGuard g(m_mutex);
        auto it = m_open.find(h);
        return it == m_open.end() ? nullptr : it->second;
    }

private:
    win::Mutex m_mutex;
    std::map<std::string, void*> m_modules TEVOK_GUARDED_BY(m_mutex);
    std::map<HIC, std::shared_ptr<HIC__>> m_open TEVOK_GUARDED_BY(m_mutex);
};

OpenCompressors& Compressors()
{
    static OpenCompressors c;
    return c;
}

// Cuts the text to fit and always terminates it; `capacity` counts UTF-16 units and must be at
// least 1. With the 128 units of szDriver, at most 127 are copied.
void CopyWide(WCHAR* dest, std::size_t capacity, const std::string& utf8)
{
    const std::u16string w = win::Utf8ToUtf16(utf8);
    const std::size_t n = std::min(w.size(), capacity - 1);
    std::copy_n(w.data(), n, dest);
    dest[n] = 0;
}

} // namespace

// Only records the path; the module is neither loaded nor checked, so a bad path shows up first in
// ICOpen.
BOOL ICInstall(DWORD fccType, DWORD fccHandler, LPARAM param, LPSTR, UINT flags)
{
    if (flags != ICINSTALL_DRIVER || !param)
        return FALSE;
    const std::string path(reinterpret_cast<const char*>(param));
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kDriversKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return FALSE;
    const LONG rc = RegSetValueEx(key, ValueName(fccType, fccHandler).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(path.c_str()), static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Touches the registry entry alone: compressors already open keep working and their module stays
// loaded.
BOOL ICRemove(DWORD fccType, DWORD fccHandler, UINT)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDriversKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return FALSE;
    const LONG rc = RegDeleteValue(key, ValueName(fccType, fccHandler).c_str());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Rescans from the first value on each call, so installing or removing a compressor between calls
// can shift the indexes.
BOOL ICInfo(DWORD fccType, DWORD index, ICINFO* info)
{
    if (!info)
        return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kDriversKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    const std::string prefix = FourCCText(fccType) + ".";
    DWORD found = 0;
    BOOL ok = FALSE;
    for (DWORD i = 0;; ++i) {
        char name[256] = {};
        char data[1024] = {};
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValue(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) !=
            ERROR_SUCCESS)
            break;
        const std::string n(name, nameSize);
        // The length test keeps std::equal from reading past a short name and demands at least one
        // handler character. Letter case in the type is ignored.
        if (type != REG_SZ || n.size() <= prefix.size() ||
            !std::equal(prefix.begin(), prefix.end(), n.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            continue;
        // Counts matching values only. With "vidc.aaaa", "audc.bbbb" and "vidc.cccc" enumerated in
        // that order, type "vidc" and index 1 select the third: the first match compares 0 with 1,
        // the next 1 with 1.
        if (found++ != index)
            continue;
        *info = ICINFO{};
        info->dwSize = sizeof(ICINFO);
        info->fccType = fccType;
        info->fccHandler = FourCCFromText(n.substr(prefix.size()));
        CopyWide(info->szDriver, std::size(info->szDriver), data);
        ok = TRUE;
        break;
    }
    RegCloseKey(key);
    return ok;
}

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode)
{
    const std::string path = ReadModulePath(fccType, fccHandler);
    if (path.empty())
        return nullptr;
    DRIVERPROC proc = Compressors().LoadDriver(path);
    if (!proc)
        return nullptr;
    auto h = std::make_unique<HIC__>();
    h->proc = proc;
    h->fccType = fccType;
    h->fccHandler = fccHandler;
    h->modulePath = path;
    ICOPEN open{sizeof(ICOPEN), fccType, fccHandler, 0, mode, ICERR_OK};
    // The driver id is 0 here because the answer to this message supplies it. The handle is not in
    // the table yet, so ICSendMessage on it from inside DRV_OPEN answers ICERR_BADHANDLE. On
    // refusal the unique_ptr frees it without a DRV_CLOSE.
    const LRESULT id = proc(0, h.get(), DRV_OPEN, 0, reinterpret_cast<LPARAM>(&open));
    if (id == 0)
        return nullptr;
    h->driverId = static_cast<DWORD_PTR>(id);
    return Compressors().Add(std::move(h));
}

LRESULT ICClose(HIC hic)
{
    // Closes now unless a message is still running; then its sender closes when it returns.
    return Compressors().Take(hic) ? ICERR_OK : ICERR_BADHANDLE;
}

namespace {

// Calls the driver without a lock, so two threads can be inside the same compressor at once and
// the driver may itself call back into these functions.
LRESULT Send(const std::shared_ptr<HIC__>& h, UINT msg, DWORD_PTR p1, DWORD_PTR p2)
{
    if (!h)
        return ICERR_BADHANDLE;
    return h->proc(h->driverId, h.get(), msg, static_cast<LPARAM>(p1), static_cast<LPARAM>(p2));
}

} // namespace

LRESULT ICSendMessage(HIC hic, UINT msg, DWORD_PTR p1, DWORD_PTR p2)
{
    if (!hic)
        return ICERR_BADHANDLE;
    return Send(Compressors().Find(hic), msg, p1, p2);
}

LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size)
{
    if (!info || size < sizeof(ICINFO))
        return 0;
    *info = ICINFO{};
    info->dwSize = sizeof(ICINFO);
    // Held to the end of the function, because fields of the handle are read after the driver has
    // answered.
    const std::shared_ptr<HIC__> h = hic ? Compressors().Find(hic) : nullptr;
    const LRESULT n = Send(h, ICM_GETINFO, reinterpret_cast<DWORD_PTR>(info), size);
    // Also catches an unknown handle, for which Send answers a negative code; past this point `h`
    // is not null.
    if (n <= 0)
        return 0;
    // The type and module path always come from the open handle, overriding the driver's answer;
    // the handler is filled in only if the driver left it zero.
    info->fccType = h->fccType;
    if (!info->fccHandler)
        info->fccHandler = h->fccHandler;
    CopyWide(info->szDriver, std::size(info->szDriver), h->modulePath);
    return n;
}

LRESULT ICCompress(HIC hic, DWORD flags, BITMAPINFOHEADER* outFormat, LPVOID outData, BITMAPINFOHEADER* inFormat,
                   LPVOID inData, DWORD* ckid, DWORD* outFlags, LONG frameNum, DWORD frameSize, DWORD quality,
                   BITMAPINFOHEADER* prevFormat, LPVOID prevData)
{
    // Lives on this stack frame, so the driver may use the block only until it returns from the
    // message.
    ICCOMPRESS ic{flags,    outFormat, outData,   inFormat, inData,     ckid,
                  outFlags, frameNum,  frameSize, quality,  prevFormat, prevData};
    return ICSendMessage(hic, ICM_COMPRESS, reinterpret_cast<DWORD_PTR>(&ic), sizeof ic);
}

LRESULT ICDecompress(HIC hic, DWORD flags, BITMAPINFOHEADER* inFormat, LPVOID inData, BITMAPINFOHEADER* outFormat,
                     LPVOID outData)
{
    ICDECOMPRESS id{flags, inFormat, inData, outFormat, outData, 0};
    return ICSendMessage(hic, ICM_DECOMPRESS, reinterpret_cast<DWORD_PTR>(&id), sizeof id);
}
