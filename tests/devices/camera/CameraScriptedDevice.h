// The boundary of the setting objects: a controller double that records every command and query
// and answers from a status block and a table of replies the test sets, failing on demand. A hook
// lets a test make the status follow the commands (brightness following exposure, for instance).
// Its references are counted, never freed: the test owns it.
#pragma once

#include "CameraStatusText.h"

#include "tevokcam/TevokCam.h"

#include "win/ThreadSafety.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace camtest {

// Queries and commands take the same path: the text is recorded, then looked up among the
// failures, and only then answered or passed to the hook. The long variants convert to text and go
// through the string variants, so the script and the recordings see one form of every request.
class ScriptedDevice final : public IDevice {
public:
    ScriptedDevice() = default;
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    // ---- Script -----------------------------------------------------------------------------
    StatusText& Status() { return m_status; }
    // A second reply to the same query replaces the first. One set for "r_INFS" has no effect, as
    // the status block answers that query.
    void Reply(const std::string& query, const std::string& reply)
    {
        win::LockGuard lock(m_mutex);
        m_replies[query] = reply;
    }
    // Commands (exact text) and queries answered with `error` instead.
    void Fail(const std::string& text, HRESULT error)
    {
        // The failure stays in force for every later request with this text. For a command with an
        // argument the text includes it: "X 5" fails, while "X 6" still succeeds.
        win::LockGuard lock(m_mutex);
        m_failures[text] = error;
    }
    // Called with each command text before it is answered.
    void OnCommand(std::function<void(const std::string&, StatusText&)> hook)
    {
        win::LockGuard lock(m_mutex);
        m_hook = std::move(hook);
    }

    // Commands sent, as one text each (command, a blank and the argument when there is one).
    std::vector<std::string> Commands() const
    {
        // Returns a copy made under the lock, so the test can go through it while further commands
        // arrive.
        win::LockGuard lock(m_mutex);
        return m_commands;
    }
    std::vector<std::string> Queries() const
    {
        win::LockGuard lock(m_mutex);
        return m_queries;
    }
    // Empties the recordings only; status, replies, failures and hook stay, so a test can set up
    // first and then count from here.
    void Clear()
    {
        win::LockGuard lock(m_mutex);
        m_commands.clear();
        m_queries.clear();
    }

    // ---- IUnknown, IDispatch ----------------------------------------------------------------
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // One base class carries all four interfaces, so the same pointer serves each of them.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IPort || riid == IID_IDevice) {
            *ppv = static_cast<IDevice*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 0, not 1, because the owner holds no reference; back at 0 means that
    // every reference taken has been returned.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

    // ---- IPort ------------------------------------------------------------------------------
    HRESULT get_Address(BSTR* address) override
    {
        *address = com::AllocBstr(std::string_view("Scripted"));
        return S_OK;
    }
    HRESULT Connect() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT get_Connected(LONG* connected) override
    {
        *connected = 1;
        return S_OK;
    }
    HRESULT put_Connected(LONG) override { return S_OK; }
    HRESULT get_LastResponse(BSTR* response) override
    {
        *response = nullptr;
        return S_OK;
    }

    // ---- IDevice ----------------------------------------------------------------------------
    HRESULT GetStringData(BSTR, BSTR command, BSTR* value) override
    {
        const std::string text = Utf8(command);
        std::string reply;
        {
            win::LockGuard lock(m_mutex);
            // Recorded before the failure lookup, so failed queries show up in Queries() too.
            m_queries.push_back(text);
            // Leaves before the value is touched: on failure the caller keeps the string it passed
            // in.
            if (auto failure = m_failures.find(text); failure != m_failures.end())
                return failure->second;
            // The block's text is built anew for each query, so changes made by the test or the
            // hook show at once. A query without a reply gets an empty text and still succeeds.
            if (text == "r_INFS")
                reply = m_status.Text();
            else if (auto found = m_replies.find(text); found != m_replies.end())
                reply = found->second;
        }
        // The value is passed in and out: the old string is freed here, so the caller must hand
        // over null or a valid string.
        SysFreeString(*value);
        *value = com::AllocBstr(reply);
        return S_OK;
    }
    HRESULT GetStatusData(BSTR, BSTR, EnumStatus*) override { return E_NOTIMPL; }
    HRESULT GetLongData(BSTR cookie, BSTR command, LONG* value) override
    {
        // The present value goes in as text, giving the string query something to free and
        // replace. A reply of "12" yields 12, an empty one 0; on failure the number stays as it
        // was.
        BSTR reply = com::AllocBstr(std::to_string(*value));
        const HRESULT hr = GetStringData(cookie, command, &reply);
        if (SUCCEEDED(hr))
            *value = std::atol(Utf8(reply).c_str());
        SysFreeString(reply);
        return hr;
    }
    HRESULT SendStringData(BSTR, BSTR command, BSTR argument) override
    {
        std::string text = Utf8(command);
        // A null or empty argument adds no trailing blank, so the command is recorded and matched
        // by its bare name.
        if (const std::string arg = Utf8(argument); !arg.empty())
            text += " " + arg;
        std::function<void(const std::string&, StatusText&)> hook;
        {
            win::LockGuard lock(m_mutex);
            m_commands.push_back(text);
            if (auto failure = m_failures.find(text); failure != m_failures.end())
                return failure->second;
            // The hook is copied under the lock and called after it is released, so it may use
            // Reply, Fail or Commands without locking the mutex twice. A failed command does not
            // reach it.
            hook = m_hook;
        }
        if (hook)
            hook(text, m_status);
        return S_OK;
    }
    HRESULT SendStatusData(BSTR, BSTR, EnumStatus) override { return E_NOTIMPL; }
    HRESULT SendLongData(BSTR cookie, BSTR command, LONG value) override
    {
        // The value 5 is sent as the argument "5", so the command is recorded as its name, a blank
        // and 5.
        BSTR argument = com::AllocBstr(std::to_string(value));
        const HRESULT hr = SendStringData(cookie, command, argument);
        SysFreeString(argument);
        return hr;
    }
    HRESULT _GetSupportedFormat(LONG* value) override
    {
        if (value)
            *value = 0;
        return S_OK;
    }

private:
    // A null string counts as empty, which lets callers leave out an argument.
    static std::string Utf8(BSTR text) { return text ? com::BstrToUtf8(text) : std::string(); }

    std::atomic<ULONG> m_refs{0};
    // Mutable because the const getters lock it as well.
    mutable win::Mutex m_mutex;
    StatusText m_status;
    std::map<std::string, std::string> m_replies TEVOK_GUARDED_BY(m_mutex);
    std::map<std::string, HRESULT> m_failures TEVOK_GUARDED_BY(m_mutex);
    std::vector<std::string> m_commands TEVOK_GUARDED_BY(m_mutex);
    std::vector<std::string> m_queries TEVOK_GUARDED_BY(m_mutex);
    std::function<void(const std::string&, StatusText&)> m_hook TEVOK_GUARDED_BY(m_mutex);
};

} // namespace camtest
