// The COM run time: apartments (bookkeeping only), class lookup in the registry store, module
// loading, task memory, GUID texts, and calls that must run on an object's owning thread.
#pragma once

#include "com/OleAuto.h"

#include <functional>
#include <string>

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// The first call of a thread answers S_OK, further calls with the same model S_FALSE, a call
// with the other model RPC_E_CHANGED_MODE (and needs no CoUninitialize).
COMAPI_EXPORT HRESULT CoInitialize(LPVOID reserved);
COMAPI_EXPORT HRESULT CoInitializeEx(LPVOID reserved, DWORD model);
// The last CoUninitialize of the last initialised thread frees the modules that allow it.
COMAPI_EXPORT void CoUninitialize();

// Finds the class's module through HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32, loads it once
// and asks its DllGetClassObject. Only in-process servers exist.
COMAPI_EXPORT HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID serverInfo, REFIID riid, void** ppv);
COMAPI_EXPORT HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
// Puts an object into its running state; in-process objects always run, so this only checks the pointer.
COMAPI_EXPORT HRESULT OleRun(IUnknown* object);
// Unloads the loaded modules whose DllCanUnloadNow has answered S_OK for at least the delay (ten
// minutes for CoFreeUnusedLibraries): a thread may still be on its way out of the Release that
// made a module idle.
COMAPI_EXPORT void CoFreeUnusedLibraries();
COMAPI_EXPORT void CoFreeUnusedLibrariesEx(DWORD unloadDelayMs, DWORD reserved);

COMAPI_EXPORT LPVOID CoTaskMemAlloc(std::size_t size);
COMAPI_EXPORT LPVOID CoTaskMemRealloc(LPVOID p, std::size_t size);
COMAPI_EXPORT void CoTaskMemFree(LPVOID p);

// Writes "{...}" and its terminator; answers the characters written including the terminator,
// 0 when the buffer is too small.
COMAPI_EXPORT int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
// The text in task memory.
COMAPI_EXPORT HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
COMAPI_EXPORT HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
// Accepts "{...}" or a ProgID.
COMAPI_EXPORT HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
COMAPI_EXPORT HRESULT IIDFromString(LPCOLESTR text, IID* iid);
COMAPI_EXPORT HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// The versioned ProgID registered for the class, in task memory.
COMAPI_EXPORT HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);

// Module entry points a server exports.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();

namespace com {

// What a server writes for one class (DllRegisterServer).
struct ClassRegistration {
    CLSID clsid;
    std::string description;
    std::string progId; // versioned, e.g. "Corvo.TevokCam.Exposure.1"
    std::string versionIndependentProgId;
    std::string threadingModel; // "Apartment", "Free" or "Both"
    std::string modulePath; // absolute
    GUID typeLib{}; // GUID_NULL: the class names no type library
};
COMAPI_EXPORT HRESULT RegisterServerClass(const ClassRegistration& reg);
// A module's type library: TypeLib\{libid}\major.minor with its name and the module as its file.
struct TypeLibRegistration {
    GUID libid;
    std::string name;
    WORD major;
    WORD minor;
    std::string modulePath; // absolute
};
COMAPI_EXPORT HRESULT RegisterTypeLibrary(const TypeLibRegistration& reg);
// Removes the version's keys, and the library's key when no other version is left.
COMAPI_EXPORT HRESULT UnregisterTypeLibrary(const TypeLibRegistration& reg);
// Removes the class's keys and its ProgIDs when they still name this class.
COMAPI_EXPORT HRESULT UnregisterServerClass(REFCLSID clsid);
// The module registered for the class (empty when none).
COMAPI_EXPORT std::string RegisteredModulePath(REFCLSID clsid);
// The absolute path of the shared object that holds `address`.
COMAPI_EXPORT std::string ModulePathOf(const void* address);
// Whether CoGetClassObject has the module loaded at this moment.
COMAPI_EXPORT bool IsModuleLoaded(const std::string& path);
// The ProgID of a class as UTF-8 (empty when none is registered).
COMAPI_EXPORT std::string ProgIdOf(REFCLSID clsid);

// Runs calls on the thread that created this object. The object makes a hidden message-only
// window there; Call sends the work to that window and waits. The owner serves it while it pumps
// messages or sits in a dispatching wait (MsgWaitForMultipleObjects); from the owner thread itself
// the work runs at once. Destroy it on the owner thread.
class COMAPI_EXPORT OwnerThreadCall {
public:
    OwnerThreadCall();
    ~OwnerThreadCall();
    OwnerThreadCall(const OwnerThreadCall&) = delete;
    OwnerThreadCall& operator=(const OwnerThreadCall&) = delete;

    bool IsOwnerThread() const;
    DWORD OwnerThreadId() const { return m_ownerTid; }
    HWND Window() const { return m_hwnd; }
    // The work's own result; RPC_E_DISCONNECTED when the owner thread or its window is gone,
    // E_UNEXPECTED when the work threw.
    HRESULT Call(const std::function<HRESULT()>& work) const;

private:
    HWND m_hwnd = nullptr;
    DWORD m_ownerTid = 0;
};

} // namespace com
