// The reference clock of a graph: the platform clock's monotonic time in 100-ns units, so that
// pacing follows an installed manual or accelerated clock.
#include "Graph.h"
#include "Internal.h"

#include "win/Clock.h"

namespace {

class SystemClock final : public dshow::detail::Counted<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override
    {
        if (!time)
            return E_POINTER;
        *time = static_cast<REFERENCE_TIME>(win::CurrentClock()->NowMs()) * MILLISECONDS;
        return S_OK;
    }
    // Timed notifications are not offered: renderers wait on the platform clock themselves.
    HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    HRESULT Unadvise(DWORD_PTR) override { return S_FALSE; }
};

} // namespace

namespace dshow::detail {
IReferenceClock* NewSystemClock() { return new SystemClock(); }
} // namespace dshow::detail

namespace dshow {
HRESULT CreateSystemClock(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    IReferenceClock* clock = detail::NewSystemClock();
    const HRESULT hr = clock->QueryInterface(riid, ppv);
    clock->Release();
    return hr;
}
} // namespace dshow
