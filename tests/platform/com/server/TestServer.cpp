// A server module for the run-time tests: a plain class, a singleton and a class that refuses
// aggregation.
#include "TestServer.h"

#include "com/Atl.h"

namespace {

// Holds the methods that the three creatable classes share. T is the deriving class itself, so
// Error is called through the leaf, and each leaf brings its own COM map and so decides which of
// the inherited interfaces a client can query.
template <class T, const CLSID* pclsid>
class CTestObjectBase : public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<T, pclsid>,
                        public IDispatchImpl<ITestObject>,
                        public ISupportErrorInfoImpl<&IID_ITestObject> {
public:
    HRESULT get_Number(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = m_number;
        return S_OK;
    }
    HRESULT put_Number(LONG value) override
    {
        m_number = value;
        return S_OK;
    }
    HRESULT Echo(BSTR text, BSTR* copy) override
    {
        // The copy goes by byte length, not up to a terminator, so text with embedded null
        // characters comes back whole.
        if (!copy)
            return E_POINTER;
        *copy = SysAllocStringByteLen(reinterpret_cast<const char*>(text), SysStringByteLen(text));
        return S_OK;
    }
    // Error records the text and the interface id as error information and returns the code it is
    // given.
    HRESULT raw_Fail() override { return T::Error("The widget jammed.", IID_ITestObject, E_TEST_JAMMED); }
    HRESULT raw_FailQuietly() override { return E_FAIL; }

private:
    // Atomic because get and put take no lock and may run on several threads at once.
    std::atomic<LONG> m_number{0};
};

class CTestObject : public CTestObjectBase<CTestObject, &CLSID_TestObject> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Tevok.TestObject.1", "Tevok.TestObject", "TestObject Class", "Both", LIBID_TestLib)
    BEGIN_COM_MAP(CTestObject)
    COM_INTERFACE_ENTRY(ITestObject)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
};

// Creation requests share one object, so a number put by one client is seen by the others.
class CTestSingleton : public CTestObjectBase<CTestSingleton, &CLSID_TestSingleton> {
public:
    DECLARE_REGISTRY_DATA("Tevok.TestSingleton.1", "Tevok.TestSingleton", "TestSingleton Class", "Apartment")
    DECLARE_CLASSFACTORY_SINGLETON(CTestSingleton)
    BEGIN_COM_MAP(CTestSingleton)
    COM_INTERFACE_ENTRY(ITestObject)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
};

// The map lists ITestObject alone, so a query for IDispatch fails here although the base derives
// from it.
class CTestPlain : public CTestObjectBase<CTestPlain, &CLSID_TestPlain> {
public:
    DECLARE_NOT_AGGREGATABLE(CTestPlain)
    BEGIN_COM_MAP(CTestPlain)
    COM_INTERFACE_ENTRY(ITestObject)
    END_COM_MAP()
};

// Registry data is enough here: the non-createable entry below registers the class without a
// factory.
struct CTestPart {
    DECLARE_REGISTRY_DATA("Tevok.TestPart.1", "Tevok.TestPart", "TestPart Class", "Both")
};

} // namespace

OBJECT_ENTRY_AUTO(CLSID_TestObject, CTestObject)
OBJECT_ENTRY_NON_CREATEABLE_EX_AUTO(CLSID_TestPart, CTestPart)
TYPELIB_ENTRY_AUTO(LIBID_TestLib, "TestLib", 1, 2)
OBJECT_ENTRY_AUTO(CLSID_TestSingleton, CTestSingleton)
OBJECT_ENTRY_AUTO(CLSID_TestPlain, CTestPlain)

TEVOK_COM_MODULE_EXPORTS()
