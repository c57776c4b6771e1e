// A fake IDispatch that records every Invoke (member, flags, arguments) and answers through
// handlers the test gives it: a device object a parameter routes through, or an event sink.
// Calls may come from any thread. Its references are counted, never freed: the test owns it.
#pragma once

#include "com/Com.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <functional>
#include <map>
#include <vector>

namespace tevok::test {

class RecordingDispatch : public IDispatch {
public:
    struct Call {
        DISPID id;
        WORD flags;
        std::vector<CComVariant> args; // in the order of the member's parameters
    };
    // Answers one call; result and excep may be null, as the caller passed them.
    using Handler = std::function<HRESULT(const Call& call, VARIANT* result, EXCEPINFO* excep)>;

    RecordingDispatch() = default;
    virtual ~RecordingDispatch() = default;
    RecordingDispatch(const RecordingDispatch&) = delete;
    RecordingDispatch& operator=(const RecordingDispatch&) = delete;

    // The handler of one member; members without one answer `Default` (S_OK unless set).
    void On(DISPID id, Handler handler);
    void SetDefault(HRESULT hr);
    // An interface QueryInterface answers with this object besides IUnknown and IDispatch (an
    // event interface, for a sink).
    void AlsoAnswer(REFIID iid);

    std::vector<Call> Calls() const;
    std::size_t CountOf(DISPID id) const;
    void Clear();
    ULONG References() const { return m_refs; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT* argErr) override;

private:
    std::atomic<ULONG> m_refs{0};
    mutable win::Mutex m_mutex;
    std::vector<Call> m_calls TEVOK_GUARDED_BY(m_mutex);
    std::map<DISPID, Handler> m_handlers TEVOK_GUARDED_BY(m_mutex);
    std::vector<IID> m_extraIids TEVOK_GUARDED_BY(m_mutex);
    HRESULT m_default TEVOK_GUARDED_BY(m_mutex) = S_OK;
};

} // namespace tevok::test
