/*
 * Makes COM classes creatable for a test, either by running a module's own registration entry
 * points or by registering a class object of this process. The two scoped classes do the work in
 * their constructors, keep the outcome for Result, and undo in their destructors only what
 * succeeded.
 */
#include "ComRegistration.h"

#include "win/Registry.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

namespace tevok::test {

std::string ReadClassesRoot(const std::string& key, const char* value)
{
    HKEY k = nullptr;
    // A failed open and a failed query give the same text, so a caller cannot tell a missing key
    // from a missing value.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return "<missing>";
    char buf[512] = {};
    DWORD size = sizeof buf, type = 0;
    const LONG rc = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<missing>";
}

int RunRegistrationTool(const std::vector<std::string>& arguments)
{
    // The single quotes keep spaces and dollar signs in a path from the shell; an argument must
    // therefore hold no single quote itself.
    std::string command = std::string("'") + TEVOKREGSVR + "'";
    for (const std::string& a : arguments)
        command += " '" + a + "'";
    return std::system(command.c_str());
}

HRESULT RegisterModuleInProcess(const std::string& modulePath, bool unregister)
{
    // An absolute path, as the registration tool takes; loaded only for the call.
    char full[PATH_MAX];
    if (!::realpath(modulePath.c_str(), full))
        return CO_E_DLLNOTFOUND;
    void* handle = ::dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return CO_E_DLLNOTFOUND;
    const auto entry = reinterpret_cast<PFN_DllRegisterServer>(
        ::dlsym(handle, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    // A module that loads but lacks the entry point gives a different error from one that cannot
    // be found or loaded.
    const HRESULT hr = entry ? entry() : CO_E_ERRORINDLL;
    ::dlclose(handle);
    return hr;
}

ScopedModuleRegistration::ScopedModuleRegistration(const std::string& modulePath)
    : m_path(modulePath), m_result(RegisterModuleInProcess(modulePath))
{ }

ScopedModuleRegistration::~ScopedModuleRegistration()
{
    if (SUCCEEDED(m_result))
        RegisterModuleInProcess(m_path, true);
}

// m_cookie is declared before m_result, so it is already 0 when the registration writes to it. A
// null class object is never registered and leaves it 0, which the destructor takes as nothing to
// revoke.
ScopedClassObject::ScopedClassObject(REFCLSID clsid, IUnknown* classObject)
    : m_result(classObject
                   ? CoRegisterClassObject(clsid, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie)
                   : E_POINTER)
{ }

ScopedClassObject::~ScopedClassObject()
{
    if (m_cookie)
        CoRevokeClassObject(m_cookie);
}

} // namespace tevok::test
