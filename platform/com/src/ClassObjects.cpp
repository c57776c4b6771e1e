// The table behind CoRegisterClassObject.
#include "com/ClassObjects.h"

#include "win/ThreadSafety.h"

#include <vector>

namespace {

// An entry owns one reference on its object, taken in Add and passed on by Remove.
struct Entry {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
};

class ClassObjectTable {
public:
    DWORD Add(REFCLSID clsid, IUnknown* object)
    {
        // Taken before the entry becomes visible, so a concurrent Remove cannot give away a
        // reference the table does not hold yet.
        object->AddRef();
        win::LockGuard lock(m_mutex);
        // The first cookie is 1; CoRegisterClassObject writes 0 when it refuses a registration.
        const DWORD cookie = ++m_lastCookie;
        m_entries.push_back({cookie, clsid, object});
        return cookie;
    }
    // Hands the table's reference to the caller, who must release it. An unknown cookie gives
    // null.
    IUnknown* Remove(DWORD cookie)
    {
        win::LockGuard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->cookie == cookie) {
                IUnknown* object = it->object;
                m_entries.erase(it);
                return object;
            }
        }
        return nullptr;
    }
    // The newest registration of the class, with a reference for the caller.
    IUnknown* Find(REFCLSID clsid)
    {
        win::LockGuard lock(m_mutex);
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            if (it->clsid == clsid) {
                // Must happen under the lock: otherwise a revoke on another thread could release
                // the last reference before the caller has its own.
                it->object->AddRef();
                return it->object;
            }
        }
        return nullptr;
    }

private:
    win::Mutex m_mutex;
    DWORD m_lastCookie TEVOK_GUARDED_BY(m_mutex) = 0;
    std::vector<Entry> m_entries TEVOK_GUARDED_BY(m_mutex);
};

ClassObjectTable& Table()
{
    static ClassObjectTable table;
    return table;
}

} // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, LPDWORD cookie)
{
    if (!classObject || !cookie)
        return E_INVALIDARG;
    *cookie = 0;
    // Other context bits are tolerated next to the in-process one, but the flags must match
    // exactly.
    if (!(context & CLSCTX_INPROC_SERVER) || flags != REGCLS_MULTIPLEUSE)
        return E_INVALIDARG;
    *cookie = Table().Add(clsid, classObject);
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    IUnknown* object = Table().Remove(cookie);
    if (!object)
        return E_INVALIDARG;
    // Released outside the table's lock: the last release may run any code.
    object->Release();
    return S_OK;
}

namespace com {

HRESULT GetProcessClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    // Find's reference keeps the object alive while QueryInterface runs outside the lock; the
    // caller ends up with the one from QueryInterface.
    IUnknown* object = Table().Find(clsid);
    if (!object)
        return REGDB_E_CLASSNOTREG;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

} // namespace com
