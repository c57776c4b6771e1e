// Class objects a process registers for itself: created by class id with no module and no
// registry entry, the newest registration first, gone once revoked.
#include "ComRegistration.h"
#include "RecordingDispatch.h"

#include "com/ClassObjects.h"
#include "com/ComApi.h"

#include <gtest/gtest.h>

namespace {

// Hands out one given object and counts its own references.
class FixedFactory final : public IClassFactory {
public:
    // Takes no reference to the product, so the test must keep it alive as long as the factory can
    // be called.
    explicit FixedFactory(IUnknown* product) : m_product(product) { }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Never deletes, because the factories live on the test's stack; reaching zero only shows that
    // nobody holds them.
    ULONG Release() override { return --m_refs; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        // The product already exists, so it cannot be built into an outer object.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // Hands out the same object on every call, so the pointer a test receives tells which
        // factory was used. The query adds the reference that the test releases.
        return m_product->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

    // Starts at zero, so it counts only the references that others hold, such as the one taken by
    // a registration.
    ULONG m_refs = 0;

private:
    IUnknown* m_product;
};

const GUID kClass = GuidFromText("3F0C5E7A-1B2D-4C3E-8F4A-5B6C7D8E9F01");
const GUID kTemplateClass = GuidFromText("3F0C5E7A-1B2D-4C3E-8F4A-5B6C7D8E9F02");

// A class written on the server templates, as a module's object map would hold it.
class CCounted : public CComObjectRootEx<CComMultiThreadModel>,
                 public CComCoClass<CCounted, &kTemplateClass>,
                 public IConnectionPointContainer {
public:
    BEGIN_COM_MAP(CCounted)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // Returns a code of its own, by which the test knows that its call reached this object.
    HRESULT FindConnectionPoint(REFIID, IConnectionPoint**) override { return CONNECT_E_NOCONNECTION; }
};

// Pairs the start and the end of COM around each test.
class ClassObjects : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

} // namespace

TEST_F(ClassObjects, ARegisteredClassObjectIsUsedUntilRevokedAndTheNewestWins)
{
    tevok::test::RecordingDispatch first, second;
    FixedFactory firstFactory(&first), secondFactory(&second);
    IDispatch* made = nullptr;
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)),
              REGDB_E_CLASSNOTREG);

    DWORD a = 0, b = 0;
    // The registration keeps one reference to the factory, and the cookie in a is the only handle
    // for revoking it.
    ASSERT_EQ(CoRegisterClassObject(kClass, &firstFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &a), S_OK);
    EXPECT_EQ(firstFactory.m_refs, 1u);
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    EXPECT_EQ(made, static_cast<IDispatch*>(&first));
    made->Release();
    // Only in-process servers exist, as for registered modules.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&made)),
              REGDB_E_CLASSNOTREG);

    // A second registration of the same id does not replace the first: both stay, each under its
    // own cookie, and lookups take the newer one.
    ASSERT_EQ(CoRegisterClassObject(kClass, &secondFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &b), S_OK);
    EXPECT_NE(a, b);
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    EXPECT_EQ(made, static_cast<IDispatch*>(&second));
    made->Release();

    EXPECT_EQ(CoRevokeClassObject(b), S_OK);
    EXPECT_EQ(secondFactory.m_refs, 0u);
    // A cookie works once; a second revoke is refused and does not touch the registration that
    // remains.
    EXPECT_EQ(CoRevokeClassObject(b), E_INVALIDARG);
    // With the newer one gone, the older registration answers again.
    ASSERT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)), S_OK);
    EXPECT_EQ(made, static_cast<IDispatch*>(&first));
    made->Release();

    EXPECT_EQ(CoRevokeClassObject(a), S_OK);
    EXPECT_EQ(firstFactory.m_refs, 0u);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&made)),
              REGDB_E_CLASSNOTREG);
    // Every reference handed out was released above, so a count other than zero would mean that
    // the registration or creation code kept one.
    EXPECT_EQ(first.References(), 0u);
    EXPECT_EQ(second.References(), 0u);
}

TEST_F(ClassObjects, AScopedClassObjectOfATemplateClassCreatesItsObjectsUntilTheScopeEnds)
{
    IConnectionPointContainer* made = nullptr;
    {
        // The inner block sets the life of the registration: creation works inside it and fails
        // after it.
        tevok::test::ScopedClassObject registration(kTemplateClass, tevok::test::ClassObjectOf<CCounted>());
        ASSERT_EQ(registration.Result(), S_OK);
        ASSERT_EQ(CoCreateInstance(kTemplateClass, nullptr, CLSCTX_ALL, IID_IConnectionPointContainer,
                                   reinterpret_cast<void**>(&made)),
                  S_OK);
        IConnectionPoint* point = nullptr;
        EXPECT_EQ(made->FindConnectionPoint(IID_IDispatch, &point), CONNECT_E_NOCONNECTION);
        // Released while the class is still registered, so no object outlasts the scope.
        made->Release();
    }
    EXPECT_EQ(CoCreateInstance(kTemplateClass, nullptr, CLSCTX_ALL, IID_IConnectionPointContainer,
                               reinterpret_cast<void**>(&made)),
              REGDB_E_CLASSNOTREG);
}
