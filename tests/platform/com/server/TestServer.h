// The interface of the test server module, as a client includes it.
#pragma once

#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"
#include "com/ComPtr.h"

COM_DEFINE_GUID(CLSID_TestObject, "6B1E2D10-3C4F-4A5B-9C8D-7E6F5A4B3C21")
COM_DEFINE_GUID(CLSID_TestSingleton, "6B1E2D11-3C4F-4A5B-9C8D-7E6F5A4B3C21")
COM_DEFINE_GUID(CLSID_TestPlain, "6B1E2D12-3C4F-4A5B-9C8D-7E6F5A4B3C21")
// Registered, but made only by other objects of the server.
COM_DEFINE_GUID(CLSID_TestPart, "6B1E2D13-3C4F-4A5B-9C8D-7E6F5A4B3C21")
COM_DEFINE_GUID(LIBID_TestLib, "6B1E2D1F-3C4F-4A5B-9C8D-7E6F5A4B3C21")

// The code the test object fails with.
constexpr HRESULT E_TEST_JAMMED = static_cast<HRESULT>(0xE00404B8u);

COM_INTERFACE_ID(ITestObject, "6B1E2D20-3C4F-4A5B-9C8D-7E6F5A4B3C21")
struct ITestObject : IDispatch {
    virtual HRESULT get_Number(LONG* value) = 0;
    virtual HRESULT put_Number(LONG value) = 0;
    virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;
    // Fails with E_TEST_JAMMED and error information.
    virtual HRESULT raw_Fail() = 0;
    // Fails with E_FAIL and no error information.
    virtual HRESULT raw_FailQuietly() = 0;

    // Raising wrappers, as a client's header has them.
    void Fail() { com::Check(raw_Fail(), this, IID_ITestObject); }
    void FailQuietly() { com::Check(raw_FailQuietly(), this, IID_ITestObject); }
    LONG GetNumber()
    {
        LONG v = 0;
        com::Check(get_Number(&v), this, IID_ITestObject);
        return v;
    }

protected:
    ~ITestObject() = default;
};
COM_SMARTPTR_TYPEDEF(ITestObject);

BEGIN_DISPATCH_MAP(ITestObject)
DISP_PROPGET(1, "Number", &ITestObject::get_Number)
DISP_PROPPUT(1, "Number", &ITestObject::put_Number)
DISP_METHOD_RET(2, "Echo", &ITestObject::Echo)
DISP_METHOD(3, "Fail", &ITestObject::raw_Fail)
END_DISPATCH_MAP()
