// Objects written with the templates inside one program: dispatch tables, connection points and
// dispatch event sinks, enumerators and property bags.
#include "com/Com.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Interface ids and dispatch tables are declared at global scope.
COM_DEFINE_GUID(CLSID_Source, "8F3A1C40-2B5D-4E6F-8A9B-0C1D2E3F4A5B")
COM_INTERFACE_ID(ISource, "8F3A1C41-2B5D-4E6F-8A9B-0C1D2E3F4A5B")
COM_INTERFACE_ID(ISourceEvents, "8F3A1C42-2B5D-4E6F-8A9B-0C1D2E3F4A5B")

struct ISourceEvents : IDispatch { };

// Each member returns an HRESULT and takes types that fit in a VARIANT, so the dispatch map can
// call it with converted arguments.
struct ISource : IDispatch {
    virtual HRESULT get_Gain(LONG* value) = 0;
    virtual HRESULT put_Gain(LONG value) = 0;
    virtual HRESULT Scale(double factor, LONG offset, double* result) = 0;
    virtual HRESULT Fire(LONG frame) = 0;
};

// Id 1 stands for both the getter and the setter, and the flags passed to Invoke choose between
// them. The default member also reads the gain, which lets a conversion of the object itself yield
// a number.
BEGIN_DISPATCH_MAP(ISource)
DISP_PROPGET(DISPID_VALUE, "Value", &ISource::get_Gain)
DISP_PROPGET(1, "Gain", &ISource::get_Gain)
DISP_PROPPUT(1, "Gain", &ISource::put_Gain)
DISP_METHOD_RET(2, "Scale", &ISource::Scale)
DISP_METHOD(3, "Fire", &ISource::Fire)
END_DISPATCH_MAP()

namespace {

// The one object behind most tests. Its dispatch calls go through the map above to the members
// below, and Fire sends an event through its connection point to the sinks advised there.
class CSource : public CComObjectRootEx<CComMultiThreadModel>,
                public CComCoClass<CSource, &CLSID_Source>,
                public IDispatchImpl<ISource>,
                public IConnectionPointContainerImpl<CSource>,
                public IConnectionPointImpl<CSource, &IID_ISourceEvents> {
public:
    BEGIN_COM_MAP(CSource)
    COM_INTERFACE_ENTRY(ISource)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CSource)
    CONNECTION_POINT_ENTRY(IID_ISourceEvents)
    END_CONNECTION_POINT_MAP()

    HRESULT get_Gain(LONG* value) override
    {
        if (!value)
            return E_POINTER;
        *value = m_gain;
        return S_OK;
    }
    HRESULT put_Gain(LONG value) override
    {
        // Error records the text and returns the given code. A direct caller sees E_INVALIDARG, a
        // caller through Invoke sees DISP_E_EXCEPTION with the text; the gain keeps its old value
        // either way.
        if (value < 0)
            return Error("Gain must not be negative.", IID_ISource, E_INVALIDARG);
        m_gain = value;
        return S_OK;
    }
    HRESULT Scale(double factor, LONG offset, double* result) override
    {
        *result = m_gain * factor + offset;
        return S_OK;
    }
    HRESULT Fire(LONG frame) override
    {
        // The string is freed when Fire returns, so a sink that wants to keep it must copy it.
        CComBSTR name("frame");
        // The 1 is the event's dispatch id and must match the id in the sinks' maps. The cast
        // passes the name as a BSTR rather than as a wrapper object.
        return FireDispatch(1, frame, static_cast<BSTR>(name));
    }
    // Public so that tests can set and read it without going through the interface.
    LONG m_gain = 0;
};

// Keeps the name as its own string, since the BSTR in the event belongs to the sender.
struct Received {
    LONG frame;
    std::string name;
};

// The 7 names this source within the sink and has to be the same in the base class and in the map
// entry. The 1 in the entry is the event id that Fire sends.
class CWatcher : public IDispEventSimpleImpl<7, CWatcher, &IID_ISourceEvents> {
public:
    BEGIN_SINK_MAP(CWatcher)
    SINK_ENTRY_EX(7, IID_ISourceEvents, 1, &CWatcher::OnNewImage)
    END_SINK_MAP()

    void OnNewImage(LONG frame, BSTR name) { received.push_back({frame, com::BstrToUtf8(name)}); }
    std::vector<Received> received;
};

// Unadvises itself from inside its handler.
class COneShotWatcher : public IDispEventSimpleImpl<1, COneShotWatcher, &IID_ISourceEvents> {
public:
    BEGIN_SINK_MAP(COneShotWatcher)
    SINK_ENTRY_EX(1, IID_ISourceEvents, 1, &COneShotWatcher::OnNewImage)
    END_SINK_MAP()

    HRESULT OnNewImage(LONG, BSTR)
    {
        ++calls;
        // Removes the connection while the connection point is still delivering to it, so delivery
        // must not depend on the list of sinks staying unchanged.
        return DispEventUnadvise();
    }
    int calls = 0;
};

// CreateInstance returns an object with a count of zero, and the smart pointer takes the first
// reference. Tests that check counts rely on starting from exactly 1.
template <class T> CComPtr<CComObject<T>> Make()
{
    CComObject<T>* p = nullptr;
    EXPECT_EQ(CComObject<T>::CreateInstance(&p), S_OK);
    return CComPtr<CComObject<T>>(p);
}

// Calls through IDispatch as a script would. It takes over the arguments and clears them at the
// end, so callers must not free strings they put in. Arguments are listed last first. Passing
// named as false leaves out the mark that a property put needs, for the test of that error.
HRESULT Invoke(IDispatch* d, DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result, UINT* argErr = nullptr,
               bool named = true)
{
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    if (named && (flags & DISPATCH_PROPERTYPUT)) {
        // A property put has to name its new value with DISPID_PROPERTYPUT.
        dp.rgdispidNamedArgs = &put;
        dp.cNamedArgs = 1;
    }
    EXCEPINFO excep{};
    HRESULT hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, result, &excep, argErr);
    // The error strings belong to the caller, so they are freed here even though no test sees
    // them.
    com::ClearExcepInfo(&excep);
    for (VARIANT& v : args)
        VariantClear(&v);
    return hr;
}

} // namespace

TEST(DispatchTable, NamesAndCallsMembersByDispatchId)
{
    auto source = Make<CSource>();
    IDispatch* d = static_cast<ISource*>(source.m_p);
    // The mixed case shows that names are looked up without regard to case.
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"sCaLe")};
    DISPID id = 0;
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 2);
    names[0] = const_cast<LPOLESTR>(u"Nothing");
    EXPECT_EQ(d->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);

    // Arguments are converted to the parameter types ("3" to a long).
    VARIANT arg{};
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(u"3");
    EXPECT_EQ(Invoke(d, 1, DISPATCH_PROPERTYPUT, {arg}, nullptr), S_OK);
    EXPECT_EQ(source->m_gain, 3);

    // Arguments arrive in reverse order: Scale(2.0, 1).
    VARIANT factor{}, offset{};
    factor.vt = VT_R8;
    factor.dblVal = 2.0;
    // A short integer, where Scale takes a LONG: this argument is converted as well.
    offset.vt = VT_I2;
    offset.iVal = 1;
    CComVariant result;
    // Both flags are passed together, and the member is still found although it is listed as a
    // method only.
    EXPECT_EQ(Invoke(d, 2, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {offset, factor}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_R8);
    // The gain of 3 set above gives 3 * 2.0 + 1.
    EXPECT_EQ(result.dblVal, 7.0);
}

TEST(DispatchTable, AnObjectConvertsToItsDefaultMember)
{
    auto source = Make<CSource>();
    source->m_gain = 9;
    CComVariant object(static_cast<IDispatch*>(static_cast<ISource*>(source.m_p)));
    CComVariant text;
    // The conversion asks the object for its default member, which is get_Gain here, and turns the
    // 9 it returns into text.
    ASSERT_EQ(VariantChangeType(&text, &object, 0, VT_BSTR), S_OK);
    EXPECT_EQ(com::BstrToUtf8(text.bstrVal), "9");
    // This flag forbids reading the default member, so nothing is left to convert.
    EXPECT_EQ(VariantChangeType(&text, &object, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(DispatchTable, RefusesWhatDoesNotFitTheTable)
{
    auto source = Make<CSource>();
    IDispatch* d = static_cast<ISource*>(source.m_p);
    CComVariant result;
    VARIANT text{};
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"many");
    // Starts at 99 so that the 0 expected below proves that the index was written.
    UINT argErr = 99;
    EXPECT_EQ(Invoke(d, 1, DISPATCH_PROPERTYPUT, {text}, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // Scale needs two arguments and gets none.
    EXPECT_EQ(Invoke(d, 2, DISPATCH_METHOD, {}, &result), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Invoke(d, 42, DISPATCH_METHOD, {}, &result), DISP_E_MEMBERNOTFOUND);
    VARIANT five{};
    five.vt = VT_I4;
    five.lVal = 5;
    // The value is there but not named as the new value, so the put counts as lacking its
    // argument.
    EXPECT_EQ(Invoke(d, 1, DISPATCH_PROPERTYPUT, {five}, nullptr, nullptr, false), DISP_E_PARAMNOTOPTIONAL);
    // The interface id parameter is reserved and must be IID_NULL. The arguments are null here, so
    // the refusal has to come before they are read.
    EXPECT_EQ(d->Invoke(1, IID_ISource, 0, DISPATCH_PROPERTYGET, nullptr, &result, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);

    // A failing member comes back as DISP_E_EXCEPTION with its explanation.
    VARIANT negative{};
    negative.vt = VT_I4;
    negative.lVal = -1;
    DISPID put = DISPID_PROPERTYPUT;
    // Built by hand because the Invoke helper clears the error details that this test reads.
    DISPPARAMS dp{&negative, &put, 1, 1};
    EXCEPINFO excep{};
    EXPECT_EQ(d->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYPUT, &dp, nullptr, &excep, nullptr), DISP_E_EXCEPTION);
    // The member's own code moves into scode, since the return value only says that an exception
    // occurred.
    EXPECT_EQ(excep.scode, E_INVALIDARG);
    EXPECT_EQ(com::BstrToUtf8(excep.bstrDescription), "Gain must not be negative.");
    com::ClearExcepInfo(&excep);
}

TEST(ConnectionPoints, EventsReachTheSinkByDispatchIdUntilUnadvise)
{
    auto source = Make<CSource>();
    CWatcher watcher;
    ASSERT_EQ(watcher.DispEventAdvise(static_cast<ISource*>(source.m_p)), S_OK);
    EXPECT_EQ(source->Fire(12), S_OK);
    ASSERT_EQ(watcher.received.size(), 1u);
    EXPECT_EQ(watcher.received[0].frame, 12);
    EXPECT_EQ(watcher.received[0].name, "frame");

    CComPtr<IConnectionPoint> cp;
    ASSERT_EQ(static_cast<IConnectionPointContainer*>(source.m_p)->FindConnectionPoint(IID_ISourceEvents, &cp), S_OK);
    CComPtr<IEnumConnections> connections;
    ASSERT_EQ(cp->EnumConnections(&connections), S_OK);
    CONNECTDATA data[2] = {};
    ULONG fetched = 0;
    // Two were asked for and one exists, so the call returns S_FALSE and still delivers that one;
    // fetched tells how many entries are valid.
    EXPECT_EQ(connections->Next(2, data, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    // The enumerator adds a reference to each sink it returns, which the caller must release. Only
    // the cookie is used after this.
    data[0].pUnk->Release();
    // An unknown cookie is refused and leaves the real connection in place.
    EXPECT_EQ(cp->Unadvise(data[0].dwCookie + 100), CONNECT_E_NOCONNECTION);

    EXPECT_EQ(watcher.DispEventUnadvise(), S_OK);
    EXPECT_EQ(source->Fire(13), S_OK);
    // Still one: the second event found no sink.
    EXPECT_EQ(watcher.received.size(), 1u);

    CComPtr<IConnectionPoint> none;
    // ISource is an interface of the object but has no entry in its connection point map.
    EXPECT_EQ(static_cast<IConnectionPointContainer*>(source.m_p)->FindConnectionPoint(IID_ISource, &none),
              CONNECT_E_NOCONNECTION);
}

TEST(ConnectionPoints, AdviseRefusesASinkWithoutTheEventInterface)
{
    // A sink that answers IDispatch but not the point's events interface.
    class PlainSink final : public IDispatch {
    public:
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            *ppv = nullptr;
            // Refuses ISourceEvents, which is what Advise asks for before it accepts a sink.
            if (riid != IID_IUnknown && riid != IID_IDispatch)
                return E_NOINTERFACE;
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
        HRESULT GetTypeInfoCount(UINT* n) override
        {
            *n = 0;
            return S_OK;
        }
        HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
        HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
        HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
        {
            ++calls;
            return S_OK;
        }
        // Starts at 1 for the test itself, so a count of 1 after the refusal means that every
        // reference taken was given back.
        ULONG refs = 1;
        int calls = 0;
    } sink;

    auto source = Make<CSource>();
    CComPtr<IConnectionPoint> cp;
    ASSERT_EQ(static_cast<IConnectionPointContainer*>(source.m_p)->FindConnectionPoint(IID_ISourceEvents, &cp), S_OK);
    // Starts at 7 so that the 0 expected below shows that a failed Advise clears the cookie.
    DWORD cookie = 7;
    EXPECT_EQ(cp->Advise(&sink, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(sink.refs, 1u) << "the refused sink is not held";
    EXPECT_EQ(source->Fire(1), S_OK);
    EXPECT_EQ(sink.calls, 0);
}

TEST(ConnectionPoints, ASinkMayUnadviseFromItsOwnHandler)
{
    auto source = Make<CSource>();
    COneShotWatcher watcher;
    ASSERT_EQ(watcher.DispEventAdvise(static_cast<ISource*>(source.m_p)), S_OK);
    EXPECT_EQ(source->Fire(1), S_OK);
    // The first event removed the sink, so this one reaches nobody and still succeeds.
    EXPECT_EQ(source->Fire(2), S_OK);
    EXPECT_EQ(watcher.calls, 1);
    EXPECT_FALSE(watcher.IsAdvised());
}

TEST(ComMap, QueryInterfaceFollowsTheRules)
{
    auto source = Make<CSource>();
    IUnknown* viaSource = nullptr;
    IUnknown* viaContainer = nullptr;
    ASSERT_EQ(static_cast<ISource*>(source.m_p)->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaSource)),
              S_OK);
    // Pointers to different interfaces of one object may differ; only the results of asking for
    // IUnknown have to be equal, which is how COM compares objects.
    IConnectionPointContainer* cpc = nullptr;
    ASSERT_EQ(viaSource->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)), S_OK);
    ASSERT_EQ(cpc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaContainer)), S_OK);
    EXPECT_EQ(viaSource, viaContainer) << "one identity whatever the way in";

    // Starts non-null to show that a failed query sets the pointer to null.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(viaSource->QueryInterface(IID_IPropertyBag, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(viaSource->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
    cpc->Release();
    viaContainer->Release();
    viaSource->Release();
}

TEST(ComMap, CountsHoldUnderManyThreads)
{
    auto source = Make<CSource>();
    ISource* itf = static_cast<ISource*>(source.m_p);
    std::vector<std::thread> threads;
    // Eight threads make 80000 balanced pairs. If the count were not changed atomically, updates
    // could be lost and the final count would be off, or the object would be destroyed too early.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([itf] {
            for (int i = 0; i < 10000; ++i) {
                itf->AddRef();
                itf->Release();
            }
        });
    for (auto& t : threads)
        t.join();
    // One reference from Make plus this one; adding and releasing is the way to read the count.
    EXPECT_EQ(itf->AddRef(), 2u);
    EXPECT_EQ(itf->Release(), 1u);
}

// The smart pointers overload operator&, so their self-checks must not take the address with it.
TEST(SmartPointers, MoveAssignmentHandsTheOneReferenceOver)
{
    auto source = Make<CSource>();
    ISource* itf = static_cast<ISource*>(source.m_p);
    {
        CComPtr<ISource> first(itf);
        CComPtr<ISource> second;
        // The reference moves over without a change in the count, and the source is left null so
        // that its destructor releases nothing.
        second = std::move(first);
        EXPECT_EQ(first.m_p, nullptr);
        EXPECT_EQ(second.m_p, itf);
        // Source and target are now the same pointer. A move that released the target first would
        // lose the reference it is about to take.
        CComPtr<ISource>& alias = second;
        second = std::move(alias);
        EXPECT_EQ(second.m_p, itf) << "moving onto itself keeps the reference";

        _com_ptr_t<ISource> held(itf);
        _com_ptr_t<ISource> taken;
        taken = std::move(held);
        EXPECT_EQ(held.GetInterfacePtr(), nullptr);
        EXPECT_EQ(taken.GetInterfacePtr(), itf);
        // The fourth is the one added by this very call, which the next line gives back.
        EXPECT_EQ(itf->AddRef(), 4u) << "the test's own, second's and taken's";
        itf->Release();
    }
    // Both smart pointers of the block have released their references, so only the test's own is
    // left beside this one.
    EXPECT_EQ(itf->AddRef(), 2u);
    EXPECT_EQ(itf->Release(), 1u);
}

TEST(ConnectionPoints, ASinkWhoseOwnerIsGoneIsSilent)
{
    auto source = Make<CSource>();
    {
        CWatcher watcher;
        ASSERT_EQ(watcher.DispEventAdvise(static_cast<ISource*>(source.m_p)), S_OK);
    } // destroyed while advised: it unadvises itself
    // With no sink left, firing succeeds and must not touch the destroyed watcher.
    EXPECT_EQ(source->Fire(1), S_OK);
    CComPtr<IConnectionPoint> cp;
    static_cast<IConnectionPointContainer*>(source.m_p)->FindConnectionPoint(IID_ISourceEvents, &cp);
    CComPtr<IEnumConnections> connections;
    cp->EnumConnections(&connections);
    CONNECTDATA data{};
    // The count pointer may be null because only one item is asked for. S_FALSE means that the
    // list is empty.
    EXPECT_EQ(connections->Next(1, &data, nullptr), S_FALSE);
}

TEST(EnumVariant, EnumeratesCopiesAndClonesItsPosition)
{
    VARIANT items[3] = {};
    for (int i = 0; i < 3; ++i) {
        items[i].vt = VT_I4;
        // The values are 10, 20 and 30.
        items[i].lVal = 10 * (i + 1);
    }
    CComPtr<IEnumVARIANT> e;
    ASSERT_EQ(com::CreateEnumVariant(items, 3, &e), S_OK);
    VARIANT got[2] = {};
    ULONG n = 0;
    EXPECT_EQ(e->Next(1, got, &n), S_OK);
    EXPECT_EQ(got[0].lVal, 10);
    CComPtr<IEnumVARIANT> clone;
    // Taken after one item, so the clone stands at 20 and moves independently of the original from
    // here on.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // Skipping past the end returns S_FALSE and leaves the enumerator at the end, so the next call
    // delivers nothing.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_EQ(e->Next(1, got, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
    // Delivers 20 and 30, whatever was done to the original.
    EXPECT_EQ(clone->Next(2, got, &n), S_OK);
    EXPECT_EQ(got[1].lVal, 30);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Next(1, got, &n), S_OK);
    EXPECT_EQ(got[0].lVal, 10);
}

TEST(PropertyBag, KeepsValuesByNameAndConvertsOnRead)
{
    CComPtr<IPropertyBag> bag;
    ASSERT_EQ(com::CreateMemoryPropertyBag(&bag), S_OK);
    // Stored as text, so the read as a number further down needs a conversion.
    CComVariant v("120");
    ASSERT_EQ(bag->Write(u"Exposure", &v), S_OK);

    CComVariant asText;
    // The name is found in any case, and an empty variant receives the value in its stored type.
    EXPECT_EQ(bag->Read(u"EXPOSURE", &asText, nullptr), S_OK);
    EXPECT_EQ(com::BstrToUtf8(asText.bstrVal), "120");
    CComVariant asLong;
    // The type set before the read is a request: the bag converts the stored text "120" to the
    // number 120.
    asLong.vt = VT_I4;
    EXPECT_EQ(bag->Read(u"exposure", &asLong, nullptr), S_OK);
    EXPECT_EQ(asLong.vt, VT_I4);
    EXPECT_EQ(asLong.lVal, 120);
    CComVariant missing;
    // A name never written is an error, not an empty value.
    EXPECT_EQ(bag->Read(u"Gain", &missing, nullptr), E_INVALIDARG);
}
