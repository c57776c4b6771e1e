/*
 * Records each Invoke under a mutex and then answers with the handler set for that member, or with
 * the default result when there is none. Tests set up answers with On, SetDefault and AlsoAnswer,
 * and read the record through Calls and CountOf, from whichever thread they like.
 */
#include "RecordingDispatch.h"

#include <algorithm>

namespace tevok::test {

void RecordingDispatch::On(DISPID id, Handler handler)
{
    win::LockGuard lock(m_mutex);
    m_handlers[id] = std::move(handler);
}

void RecordingDispatch::SetDefault(HRESULT hr)
{
    win::LockGuard lock(m_mutex);
    m_default = hr;
}

void RecordingDispatch::AlsoAnswer(REFIID iid)
{
    win::LockGuard lock(m_mutex);
    m_extraIids.push_back(iid);
}

std::vector<RecordingDispatch::Call> RecordingDispatch::Calls() const
{
    win::LockGuard lock(m_mutex);
    // Returns a copy, so the caller can walk it while further calls are being recorded.
    return m_calls;
}

std::size_t RecordingDispatch::CountOf(DISPID id) const
{
    win::LockGuard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_calls.begin(), m_calls.end(), [id](const Call& c) { return c.id == id; }));
}

void RecordingDispatch::Clear()
{
    win::LockGuard lock(m_mutex);
    // Only the record is emptied; handlers, the default answer and the extra interfaces stay.
    m_calls.clear();
}

HRESULT RecordingDispatch::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Extra interfaces get the same IDispatch pointer, which suits event interfaces reached
    // through Invoke but not ones with methods of their own.
    bool known = riid == IID_IUnknown || riid == IID_IDispatch;
    if (!known) {
        win::LockGuard lock(m_mutex);
        known = std::find(m_extraIids.begin(), m_extraIids.end(), riid) != m_extraIids.end();
    }
    if (!known)
        return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

HRESULT RecordingDispatch::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT RecordingDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* excep, UINT*)
{
    Call call{id, flags, {}};
    // A call with the parameters 1, 2 arrives as 2, 1 and is recorded as 1, 2. Testing i before
    // lowering it lets the unsigned index stop at 0 and skips an empty list.
    if (params) {
        // rgvarg holds the arguments last first.
        for (UINT i = params->cArgs; i-- > 0;)
            call.args.emplace_back(params->rgvarg[i]);
    }
    Handler handler;
    HRESULT answer;
    {
        win::LockGuard lock(m_mutex);
        // Recorded before the handler runs, so a handler that reads Calls finds its own call
        // there.
        m_calls.push_back(call);
        const auto it = m_handlers.find(id);
        if (it != m_handlers.end())
            handler = it->second;
        answer = m_default;
    }
    // Outside the lock: a handler may call back into the object that called us.
    return handler ? handler(call, result, excep) : answer;
}

} // namespace tevok::test
