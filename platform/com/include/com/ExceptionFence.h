// No C++ exception crosses a COM boundary: every server method runs its body inside this fence,
// which turns the exception into the method's HRESULT.
#pragma once

#include "com/OleAuto.h"

#include <utility>

namespace com {

// Only inside a catch handler. std::bad_alloc answers E_OUTOFMEMORY and clears the thread's error
// information (describing it could fail too); a std::exception answers E_FAIL with its text as
// the description, anything else E_UNEXPECTED; both with the class's ProgID as the source.
COMAPI_EXPORT HRESULT HResultFromCurrentException(REFCLSID clsid, REFIID iid) noexcept;

template <class F> HRESULT Fenced(REFCLSID clsid, REFIID iid, F&& body) noexcept
{
    try {
        return std::forward<F>(body)();
    } catch (...) {
        return HResultFromCurrentException(clsid, iid);
    }
}

} // namespace com

// The fence of a method written as a function-try-block:
//   HRESULT CFoo::put_Bar(LONG v)
//   try { ... }
//   COM_FENCE(CLSID_Foo, IID_IFoo)
#define COM_FENCE(clsid, iid) \
    catch (...) { return ::com::HResultFromCurrentException(clsid, iid); }
