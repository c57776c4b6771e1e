// The interface side of a device property declaration (see framework/DeviceProperty.h): the
// slots and dispatch entries a published interface header takes from its table of rows.
#pragma once

#include "com/AtlDispatch.h"

// ---- Interface slots ------------------------------------------------------------------------------
#define DEVICE_PROPERTY_SLOTS(X, T, id, access) DEVICE_PROPERTY_SLOTS_##access(X, T)
#define DEVICE_PROPERTY_SLOTS_READWRITE(X, T)        \
    virtual HRESULT get_##X(VARIANT* parameter) = 0; \
    virtual HRESULT put_##X(VARIANT value) = 0;      \
    virtual HRESULT get__##X(T* value) = 0;          \
    virtual HRESULT put__##X(T value) = 0;
// A read-only setting publishes no VARIANT put.
#define DEVICE_PROPERTY_SLOTS_READONLY(X, T)         \
    virtual HRESULT get_##X(VARIANT* parameter) = 0; \
    virtual HRESULT get__##X(T* value) = 0;          \
    virtual HRESULT put__##X(T value) = 0;

// ---- Dispatch entries -----------------------------------------------------------------------------
#define DISP_DEVICE_PROPERTY(X, T, id, access) DISP_DEVICE_PROPERTY_##access(X, id)
#define DISP_DEVICE_PROPERTY_READWRITE(X, id) \
    DISP_PROPGET((id)-1, #X, &_Itf::get_##X)  \
    DISP_PROPPUT((id)-1, #X, &_Itf::put_##X)  \
    DISP_PROPGET(id, "_" #X, &_Itf::get__##X) \
    DISP_PROPPUT(id, "_" #X, &_Itf::put__##X)
#define DISP_DEVICE_PROPERTY_READONLY(X, id)  \
    DISP_PROPGET((id)-1, #X, &_Itf::get_##X)  \
    DISP_PROPGET(id, "_" #X, &_Itf::get__##X) \
    DISP_PROPPUT(id, "_" #X, &_Itf::put__##X)
