// One declaration per device property. A server publishes every setting X twice: X (a VARIANT get
// handing out the parameter object, a VARIANT put storing through it) and the hidden typed _X (its
// get reads the device, its put sends the command), _X's dispatch id being X's plus one. An
// interface lists its settings in one table of rows (name, typed value type, _X's dispatch id,
// READWRITE or READONLY):
//   #define ILEVELS_PROPERTIES(P) P(Gain, LONG, 0xdf, READWRITE) P(Status, LONG, 0xf1, READONLY)
// and that table, with no hand-written entry, gives
//   the interface's slots, in the published order:   ILEVELS_PROPERTIES(DEVICE_PROPERTY_SLOTS)
//   the dispatch entries (inside BEGIN_DISPATCH_MAP):  ILEVELS_PROPERTIES(DISP_DEVICE_PROPERTY)
//   the class's methods (inside the class):            ILEVELS_PROPERTIES(DEVICE_PROPERTY_METHODS)
// The class (a CComCoClass with the framework's ReportError hook) holds the parameter member m_X,
// built from its descriptor, and binds one typed handler pair answering internal codes:
//   HRESULT FetchX(T* value);  // reads the device (READWRITE and READONLY)
//   HRESULT StoreX(T value);   // sends the command (READWRITE only)
// The emitted methods run inside the exception fence, report failures through ReportError, keep
// the member's held value current and fire its value-changed event after a typed put.
#pragma once

#include "framework/DevicePropertyTable.h"
#include "framework/ZelParamMember.h"

#include "com/ExceptionFence.h"

#include <string>

// ---- Class methods --------------------------------------------------------------------------------
namespace framework::detail {

// X's get: the member's IDispatch; never touches the device.
inline HRESULT HandOutParameter(CZelParamMember& member, VARIANT* parameter)
{
    VariantInit(parameter);
    parameter->vt = VT_DISPATCH;
    parameter->pdispVal = static_cast<IZelParameter*>(&member);
    parameter->pdispVal->AddRef();
    return S_OK;
}

template <class T> void KeepHeld(CZelParamMember& member, T value)
{
    VARIANT v;
    VariantInit(&v);
    com::detail::PutScalar(v, value);
    member.UpdateHeldValue(v);
}

// After a typed put: the member's own store fires once it has left its lock, so the event is
// fired here only for a put made by a client directly.
inline void ValueChangedByTypedPut(CZelParamMember& member)
{
    if (!member.IsStoringOnThisThread())
        member.FireValueChanged();
}

} // namespace framework::detail

#define DEVICE_PROPERTY_METHODS(X, T, id, access) \
    DEVICE_PROPERTY_COMMON_(X, T)                 \
    DEVICE_PROPERTY_METHODS_##access(X, T)

#define DEVICE_PROPERTY_COMMON_(X, T)                                       \
    HRESULT get_##X(VARIANT* parameter) override                            \
    {                                                                       \
        return ::com::Fenced(GetObjectCLSID(), GUID_NULL, [&] {             \
            if (!parameter)                                                 \
                return ReportError(E_POINTER, std::string());               \
            return ::framework::detail::HandOutParameter(m_##X, parameter); \
        });                                                                 \
    }                                                                       \
    HRESULT get__##X(T* value) override                                     \
    {                                                                       \
        return ::com::Fenced(GetObjectCLSID(), GUID_NULL, [&] {             \
            if (!value)                                                     \
                return ReportError(E_POINTER, std::string());               \
            T fetched{};                                                    \
            const HRESULT hr = Fetch##X(&fetched);                          \
            if (FAILED(hr))                                                 \
                return ReportError(hr, std::string());                      \
            ::framework::detail::KeepHeld(m_##X, fetched);                  \
            *value = fetched;                                               \
            return S_OK;                                                    \
        });                                                                 \
    }

#define DEVICE_PROPERTY_METHODS_READWRITE(X, T)                                                    \
    HRESULT put_##X(VARIANT value) override                                                        \
    {                                                                                              \
        return ::com::Fenced(GetObjectCLSID(), GUID_NULL, [&] { return m_##X.put_Value(value); }); \
    }                                                                                              \
    HRESULT put__##X(T value) override                                                             \
    {                                                                                              \
        return ::com::Fenced(GetObjectCLSID(), GUID_NULL, [&] {                                    \
            const HRESULT hr = Store##X(value);                                                    \
            if (FAILED(hr))                                                                        \
                return ReportError(hr, std::string());                                             \
            ::framework::detail::KeepHeld(m_##X, value);                                           \
            ::framework::detail::ValueChangedByTypedPut(m_##X);                                    \
            return S_OK;                                                                           \
        });                                                                                        \
    }

// The typed put of a read-only setting reaches no device: it writes the held value as given (no
// range check) and fires value changed. The VARIANT put exists outside the interface and is
// refused by the read-only member.
#define DEVICE_PROPERTY_METHODS_READONLY(X, T)                                                     \
    HRESULT put_##X(VARIANT value)                                                                 \
    {                                                                                              \
        return ::com::Fenced(GetObjectCLSID(), GUID_NULL, [&] { return m_##X.put_Value(value); }); \
    }                                                                                              \
    HRESULT put__##X(T value) override                                                             \
    {                                                                                              \
        return ::com::Fenced(GetObjectCLSID(), GUID_NULL, [&] {                                    \
            ::framework::detail::KeepHeld(m_##X, value);                                           \
            m_##X.FireValueChanged();                                                              \
            return S_OK;                                                                           \
        });                                                                                        \
    }
