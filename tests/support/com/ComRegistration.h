// Making classes creatable by class id in a test.
//
// ScopedModuleRegistration registers a server module's classes in the test's registry by calling
// its DllRegisterServer in this process (no registration tool run), and unregisters them at the
// end of its scope. ScopedClassObject makes a class object of this process creatable by class id
// (CoRegisterClassObject), with no module and no registry; ClassObjectOf<T> makes that object for
// a class of the server templates that the test links.
#pragma once

#include "com/ClassObjects.h"
#include "com/Com.h"

#include <string>
#include <vector>

namespace tevok::test {

class ScopedModuleRegistration {
public:
    explicit ScopedModuleRegistration(const std::string& modulePath);
    ~ScopedModuleRegistration();
    ScopedModuleRegistration(const ScopedModuleRegistration&) = delete;
    ScopedModuleRegistration& operator=(const ScopedModuleRegistration&) = delete;

    // What DllRegisterServer answered (or why it was not reached).
    HRESULT Result() const { return m_result; }

private:
    std::string m_path;
    HRESULT m_result;
};

// A value under HKEY_CLASSES_ROOT as text (the key's default value when `value` is empty);
// "<missing>" when the key or value is not there.
std::string ReadClassesRoot(const std::string& key, const char* value = "");

// Runs the build's registration tool (tevokregsvr) with these arguments; its exit code.
int RunRegistrationTool(const std::vector<std::string>& arguments);

// Calls DllRegisterServer (or DllUnregisterServer) of the module at `modulePath` in this process.
HRESULT RegisterModuleInProcess(const std::string& modulePath, bool unregister = false);

class ScopedClassObject {
public:
    // Holds a reference to `classObject` until the end of its scope.
    ScopedClassObject(REFCLSID clsid, IUnknown* classObject);
    ~ScopedClassObject();
    ScopedClassObject(const ScopedClassObject&) = delete;
    ScopedClassObject& operator=(const ScopedClassObject&) = delete;

    HRESULT Result() const { return m_result; }

private:
    DWORD m_cookie = 0;
    HRESULT m_result;
};

// The class factory of a class written on the server templates (what its module's object map would hand out).
template <class T> CComPtr<IUnknown> ClassObjectOf()
{
    CComPtr<IUnknown> factory;
    com::detail::CreateClassObject<T>(IID_IUnknown, reinterpret_cast<void**>(&factory));
    return factory;
}

} // namespace tevok::test
