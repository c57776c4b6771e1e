// Servers in a module: registration, creation by class id, unloading, error information and the
// raising smart pointers.
#include "TestServer.h"

#include "ComRegistration.h"
#include "TakenError.h"

#include "win/Clock.h"
#include "win/Registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Resolves symbolic links and relative parts, so that the path can be compared as text with the
// one in the registry. A path that cannot be resolved comes back unchanged. The buffer must hold
// PATH_MAX bytes, since realpath is given no length.
std::string Canonical(const char* path)
{
    char buf[PATH_MAX];
    return ::realpath(path, buf) ? buf : path;
}

using tevok::test::ReadClassesRoot;

// Asks the dynamic loader itself. RTLD_NOLOAD keeps the question from loading the module, so the
// answer does not depend on the bookkeeping behind com::IsModuleLoaded.
bool ReallyLoaded(const std::string& path) { return ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// Every test runs on an initialised thread against a freshly registered module.
class ServerModule : public testing::Test {
protected:
    // The registration has already run when the fixture was constructed; only its result is
    // checked here. A failed assertion in SetUp keeps the test body from running.
    void SetUp() override
    {
        ASSERT_EQ(m_registration.Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    // A delay of 0 asks for idle modules to be unloaded at once, so that one test's module does
    // not linger into the next. This comes before CoUninitialize, while the thread is still
    // initialised.
    void TearDown() override
    {
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test, including the unloading.
    tevok::test::ScopedModuleRegistration m_registration{COM_TEST_SERVER};
    const std::string m_module = Canonical(COM_TEST_SERVER);
};

// An outer object that aggregates the test object and counts its own references.
class Outer final : public IUnknown {
public:
    // The outer object answers for IUnknown itself, which makes it the identity of the whole
    // aggregate. Other interfaces are asked of the inner object, and until one is set the answer
    // is E_NOINTERFACE.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // The object lives on the test's stack, so Release only counts and deletes nothing. The count
    // starts at 1 for the test's own hold, which makes 1 the value to return to once the
    // interfaces are released.
    ULONG Release() override { return --refs; }
    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

} // namespace

TEST_F(ServerModule, RegistrationWritesClassIdsProgIdsThreadingAndPath)
{
    // The registration tool, end to end, over what the fixture registered in process.
    ASSERT_EQ(tevok::test::RunRegistrationTool({"/u", COM_TEST_SERVER}), 0);
    // The fixture's entries were removed just above, so what is read below was written by the
    // tool.
    ASSERT_EQ(tevok::test::RunRegistrationTool({COM_TEST_SERVER}), 0);
    const std::string key = "CLSID\\" + com::GuidToString(CLSID_TestObject);
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32"), m_module);
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(ReadClassesRoot(key + "\\ProgID"), "Tevok.TestObject.1");
    EXPECT_EQ(ReadClassesRoot(key + "\\VersionIndependentProgID"), "Tevok.TestObject");
    EXPECT_EQ(ReadClassesRoot("Tevok.TestObject\\CurVer"), "Tevok.TestObject.1");

    // The versioned and the version-independent name must both lead to the same class id.
    for (const char16_t* id : {u"Tevok.TestObject.1", u"Tevok.TestObject"}) {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(id, &clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TestObject);
    }
    LPOLESTR progId = nullptr;
    ASSERT_EQ(ProgIDFromCLSID(CLSID_TestObject, &progId), S_OK);
    EXPECT_EQ(com::Utf16ToUtf8(progId), "Tevok.TestObject.1");
    // The string was allocated for the caller with the task allocator, so it goes back through
    // CoTaskMemFree.
    CoTaskMemFree(progId);

    ASSERT_EQ(tevok::test::RunRegistrationTool({"/u", COM_TEST_SERVER}), 0);
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32"), "<missing>");
    EXPECT_EQ(ReadClassesRoot("Tevok.TestObject.1\\CLSID"), "<missing>");
    ITestObject* p = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_ITestObject, reinterpret_cast<void**>(&p)),
              REGDB_E_CLASSNOTREG);
    // A module that cannot be loaded must show in the exit code, since a caller of the tool sees
    // nothing else.
    EXPECT_NE(tevok::test::RunRegistrationTool({"/nonexistent/module.so"}), 0);
}

TEST_F(ServerModule, TheObjectMapRegistersTypeLibrariesAndClassesThatOnlyTheServerMakes)
{
    const std::string lib = "TypeLib\\" + com::GuidToString(LIBID_TestLib);
    const std::string object = "CLSID\\" + com::GuidToString(CLSID_TestObject);
    EXPECT_EQ(ReadClassesRoot(lib + "\\1.2"), "TestLib");
    // The type library's path is filed by version, then locale (0 is neutral), then platform.
    EXPECT_EQ(ReadClassesRoot(lib + "\\1.2\\0\\lin64"), m_module);
    EXPECT_EQ(ReadClassesRoot(object + "\\TypeLib"), com::GuidToString(LIBID_TestLib));
    EXPECT_EQ(ReadClassesRoot(object + "\\Programmable"), "");
    // This class comes from the same module but has no type library entry, so the entry is made
    // per class and not for the module as a whole.
    const std::string plain = "CLSID\\" + com::GuidToString(CLSID_TestPlain);
    EXPECT_EQ(ReadClassesRoot(plain + "\\TypeLib"), "<missing>");

    // A class the server only makes itself has its ProgID (error sources name it), but no class object.
    EXPECT_EQ(com::ProgIdOf(CLSID_TestPart), "Tevok.TestPart.1");
    IUnknown* part = nullptr;
    // The error differs from the REGDB_E_CLASSNOTREG of an unregistered class: the class id is
    // known, but no class object is to be had for it.
    EXPECT_EQ(CoCreateInstance(CLSID_TestPart, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&part)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(part, nullptr);

    ASSERT_EQ(tevok::test::RunRegistrationTool({"/u", COM_TEST_SERVER}), 0);
    EXPECT_EQ(ReadClassesRoot(lib + "\\1.2"), "<missing>");
    // Removing the version is not enough; the library's own key must not stay behind empty.
    EXPECT_EQ(ReadClassesRoot(lib), "<missing>");
    EXPECT_EQ(com::ProgIdOf(CLSID_TestPart), "");
}

TEST_F(ServerModule, ModuleIsLoadedOnceAndUnloadedOnlyWhenItAllows)
{
    ITestObject* a = nullptr;
    ITestObject* b = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                               reinterpret_cast<void**>(&a)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestObject,
                               reinterpret_cast<void**>(&b)),
              S_OK);
    // Two creations give two objects, so the module has two separate reasons to stay. They are
    // released one at a time below to show that each of them counts.
    EXPECT_NE(a, b);
    EXPECT_TRUE(com::IsModuleLoaded(m_module));

    // With a delay of 0 only the live objects can hold the module, not the waiting time.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(com::IsModuleLoaded(m_module)) << "objects are alive";
    a->Release();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(com::IsModuleLoaded(m_module)) << "one object is still alive";
    // This call runs code inside the module, so it also shows that the code is still mapped and
    // not merely listed.
    EXPECT_EQ(b->put_Number(5), S_OK);
    b->Release();

    // The factory's lock keeps the module too.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock must outlive the pointer it was taken through: the factory is released at once, and
    // no object is alive at this point.
    factory->LockServer(TRUE);
    factory->Release();
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_TRUE(com::IsModuleLoaded(m_module));
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    // The lock was taken through a pointer that is already released. A newly fetched factory can
    // undo it, so the lock belongs to the server and not to the pointer.
    factory->LockServer(FALSE);
    factory->Release();

    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_FALSE(com::IsModuleLoaded(m_module));
    // Both views must agree: the module is gone from the COM list and from the process.
    EXPECT_FALSE(ReallyLoaded(m_module));
}

TEST_F(ServerModule, IdleModulesWaitForTheUnloadDelay)
{
    // A manual clock stands in for the real one while this object lives, so the delay can pass
    // without the test sleeping.
    win::ScopedClock clock(std::make_shared<win::ManualClock>());
    ITestObject* p = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_ITestObject, reinterpret_cast<void**>(&p)),
              S_OK);
    p->Release();
    // Unlike the calls with a delay of 0, this one uses the default delay. The clock has not moved
    // since the release, so the module has to stay.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(com::IsModuleLoaded(m_module));
    // The clock moves on by 10 * 60 * 1000 = 600,000, after which the same call unloads the
    // module. Time alone does not unload it; the second call is needed.
    std::static_pointer_cast<win::ManualClock>(win::CurrentClock())->Advance(10 * 60 * 1000);
    CoFreeUnusedLibraries();
    EXPECT_FALSE(com::IsModuleLoaded(m_module));
}

TEST_F(ServerModule, CreationNeedsAnInitialisedThreadAndARegisteredInProcessClass)
{
    // The fixture initialised only its own thread. A new thread starts without an apartment, and
    // creation must fail there even though the class is registered. The join keeps the two threads
    // from overlapping.
    std::thread([] {
        ITestObject* p = nullptr;
        EXPECT_EQ(
            CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_ITestObject, reinterpret_cast<void**>(&p)),
            CO_E_NOTINITIALIZED);
    }).join();
    ITestObject* p = nullptr;
    // The class is registered as an in-process server only, so asking for a local server finds
    // nothing.
    EXPECT_EQ(
        CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestObject, reinterpret_cast<void**>(&p)),
        REGDB_E_CLASSNOTREG);
    // Here the class is found and only the interface is missing, which has its own error. The
    // output pointer must stay null after both failures.
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IConnectionPointContainer,
                               reinterpret_cast<void**>(&p)),
              E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);

    // A registration that names a module by bare name is never searched for.
    const GUID stray = GuidFromText("6B1E2D1F-3C4F-4A5B-9C8D-7E6F5A4B3C21");
    // The class is first registered with an absolute path, and then the path value is overwritten
    // directly in the registry with a bare file name.
    com::ClassRegistration reg{stray, "stray", "", "", "Both", "/tmp/x.so"};
    ASSERT_EQ(com::RegisterServerClass(reg), S_OK);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, ("CLSID\\" + com::GuidToString(stray) + "\\InprocServer32").c_str(), 0,
                           KEY_WRITE, &k),
              ERROR_SUCCESS);
    const char bare[] = "com_test_server.so";
    // A REG_SZ value counts its terminator, which sizeof includes: 18 characters and the zero make
    // 19 bytes.
    RegSetValueEx(k, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(bare), sizeof bare);
    RegCloseKey(k);
    EXPECT_EQ(CoCreateInstance(stray, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)),
              CO_E_DLLNOTFOUND);
    // The fixture's registration knows nothing of this class, so the test removes it itself.
    EXPECT_EQ(com::UnregisterServerClass(stray), S_OK);
}

TEST_F(ServerModule, SingletonFactoryHandsOutOneObject)
{
    ITestObjectPtr a(CLSID_TestSingleton);
    ITestObjectPtr b(CLSID_TestSingleton);
    // Equal pointers show one object behind two creations. The number set through one pointer and
    // read through the other shows that the state is shared too.
    EXPECT_EQ(a.GetInterfacePtr(), b.GetInterfacePtr());
    a->put_Number(11);
    EXPECT_EQ(b->GetNumber(), 11);
}

TEST_F(ServerModule, AggregatedObjectsCountOnTheirOwner)
{
    Outer outer;
    // An aggregated object must be requested as IUnknown: that pointer is the inner object's own
    // one, which counts for itself and does not forward to the owner. Outer keeps it to pass
    // queries on.
    ASSERT_EQ(
        CoCreateInstance(CLSID_TestObject, &outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)),
        S_OK);
    ITestObject* itf = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_ITestObject, reinterpret_cast<void**>(&itf)), S_OK);
    // The interface came from the inner object, yet its reference was counted on the outer one,
    // from 1 to 2.
    EXPECT_EQ(outer.refs, 2u);
    IUnknown* identity = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // Asking an inner interface for IUnknown must lead back to the outer object, or the aggregate
    // would have two identities. This query raises the count to 3, and the two releases bring it
    // back to 1.
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    itf->Release();
    EXPECT_EQ(outer.refs, 1u);
    // This drops the inner object's own count. Outer has no destructor that would do it, so it
    // must happen here.
    outer.inner->Release();

    ITestObject* p = nullptr;
    // Two separate refusals: the first class does not support aggregation at all; the second does,
    // but not when the first interface asked for is other than IUnknown.
    EXPECT_EQ(CoCreateInstance(CLSID_TestPlain, &outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, &outer, CLSCTX_ALL, IID_ITestObject, reinterpret_cast<void**>(&p)),
              CLASS_E_NOAGGREGATION);
}

TEST_F(ServerModule, RaisingPointerCarriesTheServersErrorInformation)
{
    ITestObjectPtr p(CLSID_TestObject);
    try {
        p->Fail();
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_TEST_JAMMED);
        EXPECT_EQ(e.Source().str(), "Tevok.TestObject.1");
        EXPECT_EQ(e.Description().str(), "The widget jammed.");
        // The error also names the interface whose method raised it.
        EXPECT_EQ(e.GUID(), IID_ITestObject);
    }
    // An object that says it supports error information must set it on every failure: whatever
    // the thread holds is taken.
    com::SetErrorInfoFrom(GUID_NULL, u"Elsewhere", u"stale");
    try {
        // This method fails without setting an error of its own, so the stale text planted above
        // is what the exception carries.
        p->FailQuietly();
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_FAIL);
        EXPECT_EQ(e.Description().str(), "stale");
    }

    // An object that does not claim error information for the interface passes none on.
    ITestObjectPtr silent(CLSID_TestSingleton);
    try {
        silent->Fail();
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_TEST_JAMMED);
        // Without a description, the message is built from the result code alone.
        EXPECT_FALSE(e.Description());
        EXPECT_EQ(e.ErrorMessage(), "Unknown error 0xE00404B8");
    }

    ITestObjectPtr none;
    // Using an empty smart pointer raises _com_error instead of calling through null.
    EXPECT_THROW(none->GetNumber(), _com_error);
    ITestObjectPtr byProgId;
    // Unlike the constructor, CreateInstance reports failure by its result, so it is checked as a
    // value.
    EXPECT_EQ(byProgId.CreateInstance("Tevok.TestObject"), S_OK);
    // Querying for an interface the object lacks gives a null pointer, no exception.
    _com_ptr_t<IConnectionPointContainer> cpc(byProgId);
    EXPECT_FALSE(cpc);
}

TEST_F(ServerModule, DispatchCallsReachTheServerAndCarryItsExceptions)
{
    ITestObjectPtr p(CLSID_TestObject);
    // The raw pointer borrows the reference that p holds, so it is not released here and must not
    // outlive p.
    IDispatch* d = p;
    CComVariant result;
    // The number is written and read back by dispatch id, so the value makes the whole trip
    // through variants: a LONG goes in and a VT_I4 comes out.
    EXPECT_EQ(com::InvokeDispatch(d, 1, DISPATCH_PROPERTYPUT, nullptr, LONG(42)), S_OK);
    EXPECT_EQ(com::InvokeDispatch(d, 1, DISPATCH_PROPERTYGET, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);

    // The caller gets the server's own code, not the general DISP_E_EXCEPTION. Source and
    // description arrive through the thread's error object, which the next line takes.
    EXPECT_EQ(com::InvokeDispatch(d, 3, DISPATCH_METHOD, nullptr), E_TEST_JAMMED);
    const tevok::test::TakenError error = tevok::test::TakeError();
    ASSERT_TRUE(error.raised);
    EXPECT_EQ(error.source, "Tevok.TestObject.1");
    EXPECT_EQ(error.description, "The widget jammed.");
}
