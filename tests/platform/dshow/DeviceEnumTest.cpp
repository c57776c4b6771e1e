/*
 * Registers video devices, device providers and filters in-process and reads them back through the
 * system device enumerator and the filter mapper. Each listing yields monikers, whose property bag
 * gives the names and whose BindToObject creates the filter. The registrations outlive the
 * enumerator objects that list them, so each test that registers something also removes it; the
 * test of the empty category depends on that.
 */
#include "TestFilters.h"

#include "com/AtlWrappers.h"
#include "com/ComApi.h"

#include <gtest/gtest.h>

using namespace dshow_test;

namespace {

// Returns a distinct marker for a missing bag and for a missing property, so a failed comparison
// shows which of the two steps went wrong.
std::string BagText(IMoniker* moniker, const char16_t* name)
{
    CComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))))
        return "<no bag>";
    VARIANT v;
    VariantInit(&v);
    // The type set before Read asks the bag for the value as a string.
    v.vt = VT_BSTR;
    if (FAILED(bag->Read(name, &v, nullptr)))
        return "<missing>";
    std::string text;
    // Narrows each UTF-16 unit to one char, which is exact for ASCII text such as the names used
    // here. A null BSTR gives an empty string.
    for (const OLECHAR* p = v.bstrVal; p && *p; ++p)
        text.push_back(static_cast<char>(*p));
    VariantClear(&v);
    return text;
}

class DeviceEnumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(&m_devEnum)),
                  S_OK);
    }
    void TearDown() override
    {
        // The interface has to go before CoUninitialize; left to the member's destructor, it would
        // be released after COM had been shut down for this thread.
        m_devEnum.Release();
        CoUninitialize();
    }

    // Any answer but S_OK, including the S_FALSE of an empty category, gives an empty list.
    std::vector<CComPtr<IMoniker>> VideoInputs()
    {
        std::vector<CComPtr<IMoniker>> list;
        CComPtr<IEnumMoniker> e;
        if (m_devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &e, 0) != S_OK)
            return list;
        CComPtr<IMoniker> m;
        ULONG n = 0;
        while (e->Next(1, &m, &n) == S_OK) {
            list.push_back(m);
            // The list holds its own reference. The pointer is emptied so that the next call can
            // write into it without losing one.
            m.Release();
        }
        return list;
    }

    CComPtr<ICreateDevEnum> m_devEnum;
};

TEST_F(DeviceEnumTest, AnEmptyCategoryAnswersFalseWithoutEnumerator)
{
    // Starts from a non-null value that is never dereferenced, so the check below proves that the
    // call itself writes null.
    IEnumMoniker* e = reinterpret_cast<IEnumMoniker*>(0x1);
    EXPECT_EQ(m_devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &e, 0), S_FALSE);
    EXPECT_EQ(e, nullptr);
}

TEST_F(DeviceEnumTest, DevicesAndProvidersAreListedInOrderWithTheirBagsAndFilters)
{
    // Counts filter creations, to tell listing a device apart from binding it.
    int created = 0;
    auto makeFilter = [&](REFIID riid, void** ppv) {
        ++created;
        IBaseFilter* f = Make<RecordingRenderer>(nullptr);
        const HRESULT hr = f->QueryInterface(riid, ppv);
        // Make's own reference is dropped here. After a successful query the caller's reference
        // keeps the filter alive; after a failed one the filter is destroyed.
        f->Release();
        return hr;
    };
    const DWORD first =
        dshow::RegisterVideoInputDevice({"Corvo_USB-BOX_CAM", "7322", {{"DevicePath", "usb-1"}}, makeFilter});
    // The provider returns two devices, which follow the registered one in the listing and make
    // three. Its first differs from the registered device just in the case of its name, and both
    // are kept.
    const DWORD provider = dshow::RegisterVideoInputProvider([&] {
        return std::vector<dshow::VideoInputDevice>{{"corvo_usb-box_cam", "7322", {}, makeFilter},
                                                    {"Other Camera", "1", {}, nullptr}};
    });

    auto list = VideoInputs();
    ASSERT_EQ(list.size(), 3u);
    struct Expected {
        const char* name;
        const char* product;
    } expected[] = {{"Corvo_USB-BOX_CAM", "7322"}, {"corvo_usb-box_cam", "7322"}, {"Other Camera", "1"}};
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(BagText(list[i], u"FriendlyName"), expected[i].name);
        EXPECT_EQ(BagText(list[i], u"ProductID"), expected[i].product);
    }
    EXPECT_EQ(BagText(list[0], u"DevicePath"), "usb-1");

    EXPECT_EQ(created, 0) << "listing binds nothing";
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(list[0]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(created, 1);
    // The third device has no factory: it is listed like the others, but binding it fails.
    CComPtr<IBaseFilter> none;
    EXPECT_TRUE(FAILED(list[2]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&none))));

    // Removing the device leaves the provider's two entries, and removing the provider then
    // empties the category.
    dshow::UnregisterVideoInputDevice(first);
    EXPECT_EQ(VideoInputs().size(), 2u);
    dshow::UnregisterVideoInputProvider(provider);
    EXPECT_TRUE(VideoInputs().empty());
}

TEST_F(DeviceEnumTest, MapperRegistrationsAreFoundByTypeAndListedInTheirCategory)
{
    const CLSID a = GuidFromText("0E5E7A01-0000-4000-8000-0000000000A1");
    const CLSID b = GuidFromText("0E5E7A01-0000-4000-8000-0000000000A2");
    const REGPINTYPES y8{&MEDIATYPE_Video, &MEDIASUBTYPE_Y8};
    const REGPINTYPES rgb{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
    // GUID_NULL for both types acts as a wildcard, so the filter with this pin matches Y8 and
    // RGB24 alike.
    const REGPINTYPES any{&GUID_NULL, &GUID_NULL};
    const AMOVIESETUP_PIN monoPins[] = {{u"Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, &y8},
                                        {u"Output", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, &rgb}};
    const AMOVIESETUP_PIN anyPin[] = {{u"Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, &any}};
    const AMOVIESETUP_FILTER filters[] = {{&a, u"Mono", 0x400000, 2, monoPins}, {&b, u"Sink", 0x200000, 1, anyPin}};
    ASSERT_EQ(dshow::RegisterFilters(filters, 2, true), S_OK);

    CComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                               reinterpret_cast<void**>(&mapper)),
              S_OK);
    // Mono accepts Y8 on its input, so RGB24 finds just Sink even though Mono's output pin names
    // RGB24. The last merit, 0x200001, is one above Sink's 0x200000 and leaves Mono with 0x400000.
    struct Case {
        const char* name;
        GUID in[2];
        DWORD merit;
        std::vector<std::string> expected;
    } cases[] = {
        {"Y8 input", {MEDIATYPE_Video, MEDIASUBTYPE_Y8}, 0, {"Mono", "Sink"}},
        {"RGB24 input", {MEDIATYPE_Video, MEDIASUBTYPE_RGB24}, 0, {"Sink"}},
        {"merit above do-not-use", {MEDIATYPE_Video, MEDIASUBTYPE_Y8}, 0x200001, {"Mono"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CComPtr<IEnumMoniker> e;
        // The 1 counts pairs of major type and subtype, so the two GUIDs of a case form a single
        // input type.
        ASSERT_EQ(mapper->EnumMatchingFilters(&e, 0, FALSE, c.merit, TRUE, 1, c.in, nullptr, nullptr, FALSE, FALSE, 0,
                                              nullptr, nullptr, nullptr),
                  S_OK);
        std::vector<std::string> names;
        CComPtr<IMoniker> m;
        ULONG n = 0;
        while (e->Next(1, &m, &n) == S_OK) {
            names.push_back(BagText(m, u"FriendlyName"));
            m.Release();
        }
        // Compares the order too: Mono, with the higher merit, comes before Sink.
        EXPECT_EQ(names, c.expected);
    }

    CComPtr<IEnumMoniker> legacy;
    ASSERT_EQ(m_devEnum->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &legacy, 0), S_OK);
    CComPtr<IMoniker> top;
    ULONG n = 0;
    ASSERT_EQ(legacy->Next(1, &top, &n), S_OK);
    EXPECT_EQ(BagText(top, u"CLSID"), com::GuidToString(a)) << "highest merit first";

    // With false as its last argument the same call takes the registrations back, and the category
    // is empty again for later tests.
    ASSERT_EQ(dshow::RegisterFilters(filters, 2, false), S_OK);
    CComPtr<IEnumMoniker> gone;
    EXPECT_EQ(m_devEnum->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &gone, 0), S_FALSE);
}

} // namespace
