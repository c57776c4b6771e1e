// Class objects a process registers for itself: CoGetClassObject answers them before it looks for
// a module in the registry store, so a process creates objects of classes it holds by class id
// without registering a module.
#pragma once

#include "com/ComBase.h"

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;

// Registers `classObject` (held until it is revoked) for in-process creation of `clsid`; the
// newest registration of a class wins. Only in-process contexts and multiple use are served.
COMAPI_EXPORT HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                                            LPDWORD cookie);
// Withdraws a registration and releases its class object.
COMAPI_EXPORT HRESULT CoRevokeClassObject(DWORD cookie);

namespace com {
// The registered class object of `clsid` asked for `riid`; REGDB_E_CLASSNOTREG when none is registered.
COMAPI_EXPORT HRESULT GetProcessClassObject(REFCLSID clsid, REFIID riid, void** ppv);
} // namespace com
