// The capture graph builder: the graph it works on, pin search and interface search.
#include "Internal.h"

#include "dshow/Registration.h"

namespace {

// The pin's category through its property set (GUID_NULL when it has none).
GUID PinCategory(IPin* pin)
{
    GUID category = GUID_NULL;
    IKsPropertySet* props = nullptr;
    if (SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&props)))) {
        DWORD returned = 0;
        // The pin must supply exactly one GUID. On failure or another size the category is reset,
        // since the call may have written part of it.
        if (FAILED(props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                              &returned)) ||
            returned != sizeof category)
            category = GUID_NULL;
        props->Release();
    }
    return category;
}

bool OffersMajorType(IPin* pin, const GUID& major)
{
    // A connected pin is judged by the type it actually carries, even if it could offer others.
    // The CMediaType frees the format block on every return path.
    CMediaType connected;
    if (SUCCEEDED(pin->ConnectionMediaType(&connected)))
        return connected.majortype == major;
    IEnumMediaTypes* types = nullptr;
    if (FAILED(pin->EnumMediaTypes(&types)) || !types)
        return false;
    bool found = false;
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG n = 0;
    // `found` is tested first, so no further type is fetched after a match, and each fetched type
    // is deleted within its own round.
    while (!found && types->Next(1, &mt, &n) == S_OK && n == 1) {
        found = mt->majortype == major;
        DeleteMediaType(mt);
    }
    types->Release();
    return found;
}

// Holds one reference to the graph and answers searches by walking pins and connections. The
// operations that would build or control streams return E_NOTIMPL.
class CaptureGraphBuilder final : public dshow::detail::Counted<ICaptureGraphBuilder2> {
public:
    ~CaptureGraphBuilder() override
    {
        if (m_graph)
            m_graph->Release();
    }

    HRESULT SetFiltergraph(IGraphBuilder* graph) override
    {
        if (!graph)
            return E_POINTER;
        if (m_graph)
            return E_UNEXPECTED; // once only
        m_graph = graph;
        m_graph->AddRef();
        return S_OK;
    }

    // Gives the caller a reference of its own. Before a graph is set, the result is null together
    // with E_UNEXPECTED.
    HRESULT GetFiltergraph(IGraphBuilder** graph) override
    {
        if (!graph)
            return E_POINTER;
        *graph = m_graph;
        if (!m_graph)
            return E_UNEXPECTED;
        m_graph->AddRef();
        return S_OK;
    }

    HRESULT SetOutputFileName(const GUID*, LPCOLESTR, IBaseFilter**, IFileSinkFilter**) override { return E_NOTIMPL; }

    // Searches the filter itself, then its matching pins, then whatever feeds its input pins, and
    // returns the first hit. Asked of a renderer behind a tee behind a source, it can therefore
    // find an interface that only the source has.
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID riid, void** ppv) override
    {
        if (!filter || !ppv)
            return E_POINTER;
        *ppv = nullptr;
        // The filter itself is asked without regard to category and type, which restrict only the
        // pins.
        if (SUCCEEDED(filter->QueryInterface(riid, ppv)))
            return S_OK;
        // Then the pins of the category and type, then the filters upstream of the filter.
        IEnumPins* e = nullptr;
        if (FAILED(filter->EnumPins(&e)) || !e)
            return E_NOINTERFACE;
        IPin* pin = nullptr;
        ULONG n = 0;
        HRESULT hr = E_NOINTERFACE;
        std::vector<IBaseFilter*> upstream;
        while (hr != S_OK && e->Next(1, &pin, &n) == S_OK && n == 1) {
            PIN_DIRECTION dir = PINDIR_INPUT;
            pin->QueryDirection(&dir);
            if (Matches(pin, category, type) && SUCCEEDED(pin->QueryInterface(riid, ppv)))
                hr = S_OK;
            IPin* peer = nullptr;
            // Only input pins lead upstream. The peers' filters are collected here and searched
            // after the loop, so each pin of this filter takes precedence over anything further
            // up.
            if (hr != S_OK && dir == PINDIR_INPUT && SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                PIN_INFO info{};
                // QueryPinInfo returns the filter with a reference, which the list takes over and
                // the loop below releases.
                if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter)
                    upstream.push_back(info.pFilter);
                peer->Release();
            }
            pin->Release();
        }
        e->Release();
        // The loop runs to its end even after a hit, because each collected filter must still be
        // released. The recursion continues the search up the chain with the same category and
        // type.
        for (IBaseFilter* up : upstream) {
            if (hr != S_OK && SUCCEEDED(FindInterface(category, type, up, riid, ppv)))
                hr = S_OK;
            up->Release();
        }
        return hr;
    }

    HRESULT RenderStream(const GUID*, const GUID*, IUnknown*, IBaseFilter*, IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*, WORD, WORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT AllocCapFile(LPCOLESTR, ULONGLONG) override { return E_NOTIMPL; }
    HRESULT CopyCaptureFile(LPOLESTR, LPOLESTR, int, IUnknown*) override { return E_NOTIMPL; }

    // `source` may be a pin, which is then simply checked against the conditions, or a filter,
    // whose pins are searched. `num` counts from zero among the matching pins only, and the caller
    // owns a reference to the pin returned.
    HRESULT FindPin(IUnknown* source, PIN_DIRECTION dir, const GUID* category, const GUID* type, BOOL unconnected,
                    int num, IPin** pin) override
    {
        if (!source || !pin)
            return E_POINTER;
        *pin = nullptr;
        IPin* asPin = nullptr;
        if (SUCCEEDED(source->QueryInterface(IID_IPin, reinterpret_cast<void**>(&asPin)))) {
            PIN_DIRECTION d = PINDIR_INPUT;
            asPin->QueryDirection(&d);
            // A single pin can only be number 0. On success the reference from QueryInterface
            // passes to the caller, so it is not released here.
            if (num == 0 && d == dir && Matches(asPin, category, type) && (!unconnected || !IsConnected(asPin))) {
                *pin = asPin;
                return S_OK;
            }
            asPin->Release();
            return E_FAIL;
        }
        IBaseFilter* filter = nullptr;
        if (FAILED(source->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter))))
            return E_NOINTERFACE;
        IEnumPins* e = nullptr;
        HRESULT hr = filter->EnumPins(&e);
        filter->Release();
        if (FAILED(hr) || !e)
            return E_FAIL;
        hr = E_FAIL;
        IPin* p = nullptr;
        ULONG n = 0;
        while (e->Next(1, &p, &n) == S_OK && n == 1) {
            PIN_DIRECTION d = PINDIR_INPUT;
            p->QueryDirection(&d);
            // The countdown stands last so that only pins passing all the other tests lower it.
            // With `num` 1 and the pins input, output A, output B, a search for outputs skips the
            // input, goes from 1 to 0 at A and returns B.
            if (d == dir && Matches(p, category, type) && (!unconnected || !IsConnected(p)) && num-- == 0) {
                *pin = p;
                hr = S_OK;
                // Leaving here skips the release below, so the pin's reference goes to the caller.
                break;
            }
            p->Release();
        }
        e->Release();
        return hr;
    }

private:
    // ConnectedTo hands back the peer with a reference, which must be dropped although only its
    // existence matters.
    static bool IsConnected(IPin* pin)
    {
        IPin* peer = nullptr;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            return false;
        peer->Release();
        return true;
    }

    // A null pointer or GUID_NULL for the category or the type means that any will do. The
    // category is checked first, which spares listing the media types of pins that fail it.
    static bool Matches(IPin* pin, const GUID* category, const GUID* type)
    {
        if (category && *category != GUID_NULL && PinCategory(pin) != *category)
            return false;
        if (type && *type != GUID_NULL && !OffersMajorType(pin, *type))
            return false;
        return true;
    }

    IGraphBuilder* m_graph = nullptr;
};

} // namespace

namespace dshow {
HRESULT CreateCaptureGraphBuilder(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    auto* builder = new CaptureGraphBuilder();
    const HRESULT hr = builder->QueryInterface(riid, ppv);
    // The query took its own reference, so dropping the creation reference leaves the caller as
    // sole owner, or destroys the builder if the interface was refused.
    builder->Release();
    return hr;
}
} // namespace dshow
