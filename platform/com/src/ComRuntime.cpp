// Apartments (bookkeeping), the class registry in the registry store, and module loading.
#include "com/ComApi.h"
#include "com/ClassObjects.h"

#include "win/Clock.h"
#include "win/Registry.h"

#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

namespace {

// Per-thread state: count is the depth of nested CoInitializeEx calls, and model is fixed by the
// outermost one until the count returns to zero.
struct Apartment {
    int count = 0;
    DWORD model = 0;
};
thread_local Apartment t_apartment;
// Counts threads, not calls: it moves only when a thread's own count leaves or reaches zero.
std::atomic<int> g_initializedThreads{0};

bool IsInitialized() { return t_apartment.count > 0; }

// ---- Registry -------------------------------------------------------------------------------------
bool ReadDefault(const std::string& path, const char* name, std::string* out)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // The first query fetches type and size, the second fills a buffer of that size. On failure
    // *out keeps its old value, which callers rely on by passing an empty string.
    DWORD type = 0, size = 0;
    bool ok = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
    if (ok) {
        std::string buf(size, '\0');
        ok = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS;
        if (ok) {
            buf.resize(size);
            // The stored size includes the terminator that WriteDefault adds. Left in, it would
            // become part of paths and key names built from the value.
            while (!buf.empty() && buf.back() == '\0')
                buf.pop_back();
            *out = buf;
        }
    }
    RegCloseKey(key);
    return ok;
}

bool WriteDefault(const std::string& path, const char* name, const std::string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return false;
    // The extra byte stores the terminator with the string.
    const bool ok = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

std::string ClsidKey(REFCLSID clsid) { return "CLSID\\" + com::GuidToString(clsid); }

// A ProgID is one key name: no separators, nothing that could reach into other keys.
bool IsValidProgId(const std::string& id)
{
    if (id.empty() || id.size() > 39 || id.front() == '.')
        return false;
    // The cast keeps UTF-8 bytes from 0x80 up from turning negative where char is signed; they
    // pass, while control characters and the space are refused.
    for (char c : id)
        if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x21)
            return false;
    return true;
}

// Resolves symbolic links and dot segments, so that one file has one key in the module map however
// its path was spelled. Gives an empty string if the path cannot be resolved, for instance because
// the file does not exist.
std::string CanonicalPath(const std::string& path)
{
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// ---- Loaded modules ---------------------------------------------------------------------------------
struct Module {
    void* handle = nullptr;
    PFN_DllGetClassObject getClassObject = nullptr;
    PFN_DllCanUnloadNow canUnloadNow = nullptr;
    // Has a meaning only while idle is set.
    std::uint64_t idleSinceMs = 0;
    bool idle = false;
};

// Recursive because module entry points are called with the lock held, and such code may come back
// into CoGetClassObject on the same thread.
std::recursive_mutex& ModulesMutex()
{
    static std::recursive_mutex m;
    return m;
}
std::map<std::string, Module>& Modules()
{
    static std::map<std::string, Module> modules;
    return modules;
}

// Idle modules go only after they stayed idle this long: a thread may still be returning from the
// Release that made them idle.
constexpr DWORD kDefaultUnloadDelayMs = 10 * 60 * 1000;

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD model)
{
    // Keeps just the apartment bit, so calls that differ in other flags do not count as a change
    // of mode.
    model &= COINIT_APARTMENTTHREADED;
    Apartment& a = t_apartment;
    if (a.count > 0) {
        if (a.model != model)
            return RPC_E_CHANGED_MODE;
        // S_FALSE is still a success and needs its own CoUninitialize. The refusal above leaves
        // the count alone and must not be balanced.
        ++a.count;
        return S_FALSE;
    }
    a.count = 1;
    a.model = model;
    ++g_initializedThreads;
    return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize()
{
    Apartment& a = t_apartment;
    if (a.count <= 0)
        return;
    // The order of the two tests matters: the global count drops only once this thread's count
    // reaches zero. After two CoInitializeEx calls, the first CoUninitialize leaves 1 and stops
    // there. The last thread to leave sweeps the modules without a delay.
    if (--a.count == 0 && --g_initializedThreads == 0)
        CoFreeUnusedLibrariesEx(0, 0);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!IsInitialized())
        return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    // A class the process registered itself comes before the registry store.
    if (const HRESULT hr = com::GetProcessClassObject(clsid, riid, ppv); hr != REGDB_E_CLASSNOTREG)
        return hr;
    const std::string registered = com::RegisteredModulePath(clsid);
    if (registered.empty())
        return REGDB_E_CLASSNOTREG;
    // Only the path the registration wrote is loaded, never a name found through a search path.
    if (registered.front() != '/')
        return CO_E_DLLNOTFOUND;
    const std::string path = CanonicalPath(registered);
    if (path.empty())
        return CO_E_DLLNOTFOUND;

    // Held from the lookup until the module's entry point returns, so a sweep on another thread
    // cannot close the library in between.
    std::lock_guard lock(ModulesMutex());
    auto& modules = Modules();
    auto it = modules.find(path);
    if (it == modules.end()) {
        Module m;
        m.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m.handle)
            return CO_E_DLLNOTFOUND;
        // DllGetClassObject is required. DllCanUnloadNow is optional, but a module without it
        // stays loaded, because the sweep skips it.
        m.getClassObject = reinterpret_cast<PFN_DllGetClassObject>(::dlsym(m.handle, "DllGetClassObject"));
        m.canUnloadNow = reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(m.handle, "DllCanUnloadNow"));
        if (!m.getClassObject) {
            ::dlclose(m.handle);
            return CO_E_ERRORINDLL;
        }
        it = modules.emplace(path, m).first;
    }
    // The module is in use again; its next idle period must be timed from the start.
    it->second.idle = false;
    return it->second.getClassObject(clsid, riid, ppv);
}

// Does no more than check for null; the object is not called.
HRESULT OleRun(IUnknown* object) { return object ? S_OK : E_INVALIDARG; }

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory* factory = nullptr;
    // The factory is fetched with a reference of its own, which is dropped after CreateInstance
    // whether or not that succeeded. The new object keeps its module loaded through
    // DllCanUnloadNow, not through the factory.
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
    return hr;
}

// Asks each loaded module whether it can go and closes those that have been idle long enough. The
// idle time starts at the first sweep that finds the module idle, not when its last object went
// away, so a nonzero delay normally takes at least two sweeps.
void CoFreeUnusedLibrariesEx(DWORD unloadDelayMs, DWORD)
{
    const std::uint64_t now = win::CurrentClock()->NowMs();
    std::lock_guard lock(ModulesMutex());
    auto& modules = Modules();
    for (auto it = modules.begin(); it != modules.end();) {
        Module& m = it->second;
        if (!m.canUnloadNow || m.canUnloadNow() != S_OK) {
            // A busy answer cancels an idle period already under way.
            m.idle = false;
            ++it;
            continue;
        }
        if (!m.idle) {
            m.idle = true;
            m.idleSinceMs = now;
        }
        // With a delay of 600000 ms, a module first seen idle at 1000 is closed by a sweep at
        // 601000 or later. With a delay of 0 it goes in the same pass that first finds it idle.
        if (now - m.idleSinceMs >= unloadDelayMs) {
            ::dlclose(m.handle);
            // erase returns the next element, so the loop must not advance again.
            it = modules.erase(it);
        } else {
            ++it;
        }
    }
}

void CoFreeUnusedLibraries() { CoFreeUnusedLibrariesEx(kDefaultUnloadDelayMs, 0); }

// A size of zero is raised to 1, so null means failure here. In the realloc below it also avoids a
// zero-size call, which might free the block.
LPVOID CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }
LPVOID CoTaskMemRealloc(LPVOID p, std::size_t size) { return std::realloc(p, size ? size : 1); }
void CoTaskMemFree(LPVOID p) { std::free(p); }

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = CLSID_NULL;
    const std::string id = com::Utf16ToUtf8(progId);
    std::string text;
    // The name is checked before it becomes part of a key path, so the lookup stays inside that
    // ProgID's own key.
    if (!IsValidProgId(id) || !ReadDefault(id + "\\CLSID", "", &text))
        return CO_E_CLASSSTRING;
    return com::GuidFromString(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId)
{
    if (!progId)
        return E_INVALIDARG;
    *progId = nullptr;
    const std::string id = com::ProgIdOf(clsid);
    if (id.empty())
        return REGDB_E_CLASSNOTREG;
    const std::u16string w = com::Utf8ToUtf16(id);
    // Comes from the task allocator because the caller must free it with CoTaskMemFree. The extra
    // character is the terminator.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
    if (!out)
        return E_OUTOFMEMORY;
    std::copy(w.begin(), w.end(), out);
    out[w.size()] = 0;
    *progId = out;
    return S_OK;
}

namespace com {

HRESULT RegisterServerClass(const ClassRegistration& r)
{
    // CoGetClassObject refuses to load a relative path, so it is not registered in the first
    // place.
    if (r.modulePath.empty() || r.modulePath.front() != '/')
        return E_INVALIDARG;
    // Both names are optional. They are checked before the first write, so a bad one leaves the
    // registry untouched.
    if ((!r.progId.empty() && !IsValidProgId(r.progId)) ||
        (!r.versionIndependentProgId.empty() && !IsValidProgId(r.versionIndependentProgId)))
        return E_INVALIDARG;
    const std::string key = ClsidKey(r.clsid);
    const std::string clsidText = GuidToString(r.clsid);
    // The && chain stops at the first failed write; keys written up to then remain. An unset
    // threading model is stored as "Apartment".
    bool ok = WriteDefault(key, "", r.description) && WriteDefault(key + "\\InprocServer32", "", r.modulePath) &&
        WriteDefault(key + "\\InprocServer32", "ThreadingModel",
                     r.threadingModel.empty() ? "Apartment" : r.threadingModel);
    // Links both ways: the class key names its ProgID for ProgIDFromCLSID, and the ProgID key
    // names the class for CLSIDFromProgID. UnregisterServerClass compares the two directions.
    if (ok && !r.progId.empty())
        ok = WriteDefault(key + "\\ProgID", "", r.progId) && WriteDefault(r.progId, "", r.description) &&
            WriteDefault(r.progId + "\\CLSID", "", clsidText);
    if (ok && !r.versionIndependentProgId.empty()) {
        const std::string& vi = r.versionIndependentProgId;
        ok = WriteDefault(key + "\\VersionIndependentProgID", "", vi) && WriteDefault(vi, "", r.description) &&
            WriteDefault(vi + "\\CLSID", "", clsidText);
        // CurVer leads from the version-independent name to the versioned one, so it is written
        // only if both exist.
        if (ok && !r.progId.empty())
            ok = WriteDefault(vi + "\\CurVer", "", r.progId);
    }
    if (ok && !(r.typeLib == GUID_NULL))
        ok = WriteDefault(key + "\\Programmable", "", "") &&
            WriteDefault(key + "\\TypeLib", "", GuidToString(r.typeLib));
    return ok ? S_OK : SELFREG_E_CLASS;
}

namespace {
// Version 1.0 gives TypeLib\{libid}\1.0, so versions of one library sit side by side under its
// libid.
std::string TypeLibKey(const TypeLibRegistration& r)
{
    return "TypeLib\\" + GuidToString(r.libid) + "\\" + std::to_string(r.major) + "." + std::to_string(r.minor);
}
} // namespace

HRESULT RegisterTypeLibrary(const TypeLibRegistration& r)
{
    if (r.modulePath.empty() || r.modulePath.front() != '/')
        return E_INVALIDARG;
    const std::string key = TypeLibKey(r);
    const bool ok = WriteDefault(key, "", r.name) && WriteDefault(key + "\\0\\lin64", "", r.modulePath);
    return ok ? S_OK : SELFREG_E_TYPELIB;
}

HRESULT UnregisterTypeLibrary(const TypeLibRegistration& r)
{
    const std::string version = TypeLibKey(r);
    LONG rc = RegDeleteTree(HKEY_CLASSES_ROOT, version.c_str());
    // A key that is already gone counts as success, so unregistering twice works.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        return SELFREG_E_TYPELIB;
    // The library's key goes with its last registered version.
    const std::string library = "TypeLib\\" + GuidToString(r.libid);
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, library.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
        char name[256];
        DWORD size = sizeof name;
        // Index 0 asks for the first remaining subkey; if there is none, no other version is
        // registered.
        const bool empty = RegEnumKeyEx(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS;
        RegCloseKey(k);
        if (empty)
            RegDeleteTree(HKEY_CLASSES_ROOT, library.c_str());
    }
    return S_OK;
}

HRESULT UnregisterServerClass(REFCLSID clsid)
{
    const std::string key = ClsidKey(clsid);
    const std::string clsidText = GuidToString(clsid);
    // Must run before the class key is deleted, since the ProgIDs are read from it.
    for (const char* sub : {"\\ProgID", "\\VersionIndependentProgID"}) {
        std::string id, owner;
        // A ProgID that another class has taken over since stays.
        if (ReadDefault(key + sub, "", &id) && IsValidProgId(id) && ReadDefault(id + "\\CLSID", "", &owner)) {
            GUID g{};
            // The ProgID goes only if its CLSID value still names this class. The name was
            // validated above because it becomes the root of a tree deletion.
            if (GuidFromString(owner, &g) && g == clsid)
                RegDeleteTree(HKEY_CLASSES_ROOT, id.c_str());
        }
    }
    const LONG rc = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

// Empty if the class has no registered module: a failed read leaves the string as it was.
std::string RegisteredModulePath(REFCLSID clsid)
{
    std::string path;
    ReadDefault(ClsidKey(clsid) + "\\InprocServer32", "", &path);
    return path;
}

std::string ProgIdOf(REFCLSID clsid)
{
    std::string id;
    ReadDefault(ClsidKey(clsid) + "\\ProgID", "", &id);
    return id;
}

// Finds the module that contains the given code or data address. Falls back to the loader's own
// name for it if that cannot be resolved to a real path.
std::string ModulePathOf(const void* address)
{
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    const std::string path = CanonicalPath(info.dli_fname);
    return path.empty() ? std::string(info.dli_fname) : path;
}

bool IsModuleLoaded(const std::string& path)
{
    // Must use the same canonical form as CoGetClassObject, whose map is searched here. Modules
    // the process loaded by other means are not found.
    const std::string canonical = CanonicalPath(path);
    std::lock_guard lock(ModulesMutex());
    return Modules().count(canonical.empty() ? path : canonical) != 0;
}

} // namespace com
