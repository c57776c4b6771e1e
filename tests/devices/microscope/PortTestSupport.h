// The microscope server loaded by class id in a test, with the controller model plugged in behind
// the driver interface, and a sink that records the status lines a port fires.
#pragma once

#include "hardware/MicroscopeModel.h"
#include "tevokmic/TevokMicPort.h"

#include "ComRegistration.h"
#include "MessagePump.h"
#include "RecordingDispatch.h"
#include "TakenError.h"
#include "TestSandbox.h"

#include "com/Com.h"
#include "win/Clock.h"
#include "win/Messages.h"
#include "win/StationPaths.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mictest {

// Takes over the string and frees it, so the caller must not use it afterwards. Null gives an
// empty text, and SysFreeString accepts null.
inline std::string TakeText(BSTR s)
{
    std::string t = s ? com::BstrToUtf8(s) : std::string();
    SysFreeString(s);
    return t;
}

// Records every OnStatusChanged line and the thread it arrived on.
class StatusSink final : public tevok::test::RecordingDispatch {
public:
    StatusSink()
    {
        // The connection point may ask the sink for the event interface, so it has to answer to
        // that id as well as to IDispatch.
        AlsoAnswer(DIID__ITevokDeviceEvents);
        On(DISPID_TEVOK_ONSTATUSCHANGED, [this](const Call& call, VARIANT*, EXCEPINFO*) {
            // Events may arrive on another thread than the one reading the lists, so both are
            // changed under one lock and keep matching indexes.
            win::LockGuard lock(m_mutex);
            m_lines.push_back(call.args.empty() ? std::string() : com::BstrToUtf8(call.args[0].bstrVal));
            m_threads.push_back(GetCurrentThreadId());
            return S_OK;
        });
    }
    // The port must not keep calling a sink that is being destroyed.
    ~StatusSink() override { Unadvise(); }

    HRESULT Advise(IUnknown* port)
    {
        CComPtr<IConnectionPointContainer> container;
        HRESULT hr = port->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
        if (FAILED(hr))
            return hr;
        // If this lookup fails, m_point stays null and a later Unadvise does nothing.
        hr = container->FindConnectionPoint(DIID__ITevokDeviceEvents, &m_point);
        if (FAILED(hr))
            return hr;
        return m_point->Advise(static_cast<IDispatch*>(this), &m_cookie);
    }
    void Unadvise()
    {
        if (m_point)
            m_point->Unadvise(m_cookie);
        // Releasing the pointer makes a second call harmless: TearDown calls this, and the
        // destructor calls it again.
        m_point.Release();
    }
    std::vector<std::string> Lines() const
    {
        win::LockGuard lock(m_mutex);
        return m_lines;
    }
    std::vector<DWORD> Threads() const
    {
        win::LockGuard lock(m_mutex);
        return m_threads;
    }
    std::size_t Count() const
    {
        win::LockGuard lock(m_mutex);
        return m_lines.size();
    }
    void Reset()
    {
        win::LockGuard lock(m_mutex);
        m_lines.clear();
        m_threads.clear();
    }

private:
    mutable win::Mutex m_mutex;
    std::vector<std::string> m_lines TEVOK_GUARDED_BY(m_mutex);
    std::vector<DWORD> m_threads TEVOK_GUARDED_BY(m_mutex);
    CComPtr<IConnectionPoint> m_point;
    // Has a meaning only together with m_point; it names the subscription to end.
    DWORD m_cookie = 0;
};

using tevok::test::PumpUntil;

// The server's log file, with what it holds so far (an error line flushes the lines before it).
inline std::string ServerLogText()
{
    return tevok::test::ReadFileText(win::StationLogFolder().Path() + "TevokMic.txt");
}

// Runs a test in a single-threaded apartment with the server module registered. SetUp makes the
// model without plugging it in; OpenList plugs it in, creates the list and subscribes the sink.
// Get and Send then drive the port, and Received shows what reached the model.
class MicServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_registration.Result(), S_OK);
        // S_OK also proves that the thread had no apartment yet; CoInitialize would otherwise
        // return S_FALSE.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        m_model = std::make_shared<hw::MicroscopeModel>();
    }
    void TearDown() override
    {
        // The sink leaves while the port still exists, then port and list are released, and only
        // then is the device unplugged.
        m_sink.Unadvise();
        m_port.Release();
        m_list.Release();
        // TearDown also runs after SetUp has failed, when there may be no model yet.
        if (m_model)
            m_model->Unplug();
        // A delay of 0 asks COM to unload the unused server at once, and it has to come before COM
        // is uninitialized.
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
    }

    // Plugs the model in, creates the port list and takes port `index`, with the sink advised.
    void OpenList(LONG index = 1, bool plug = true)
    {
        // Controllers are looked up when the list is created, so the model must be plugged in by
        // then.
        if (plug)
            m_model->Plug();
        // m_list and m_port must still be empty, since CComPtr expects a null pointer when its
        // address is taken. A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(CoCreateInstance(CLSID_Orlan2sDevices, nullptr, CLSCTX_INPROC_SERVER, IID_IOrlan2sDevices,
                                   reinterpret_cast<void**>(&m_list)),
                  S_OK);
        ASSERT_EQ(m_list->get_Item(index, &m_port), S_OK);
        ASSERT_EQ(m_sink.Advise(m_port), S_OK);
    }

    HRESULT Get(const std::string& command, std::string& answer)
    {
        BSTR cmd = com::AllocBstr(command);
        // The answer's old text is passed in as the default, so callers can check what a failed or
        // simulated read does to it.
        BSTR value = com::AllocBstr(answer);
        const HRESULT hr = m_port->GetStringData(nullptr, cmd, &value);
        SysFreeString(cmd);
        answer = TakeText(value);
        return hr;
    }
    HRESULT Send(const std::string& command, const std::string& argument = std::string())
    {
        BSTR cmd = com::AllocBstr(command);
        BSTR arg = com::AllocBstr(argument);
        // The port joins command and argument into one line. Both strings stay the caller's and
        // are freed here.
        const HRESULT hr = m_port->SendStringData(nullptr, cmd, arg);
        SysFreeString(cmd);
        SysFreeString(arg);
        return hr;
    }
    std::string LastResponse()
    {
        BSTR text = nullptr;
        m_port->get_LastResponse(&text);
        return TakeText(text);
    }
    std::vector<std::string> Received() const { return m_model->ReceivedLines(); }

    // Declared first and so destroyed last: the module stays registered until the pointers into it
    // are gone.
    tevok::test::ScopedModuleRegistration m_registration{TEVOKMIC_MODULE};
    std::shared_ptr<hw::MicroscopeModel> m_model;
    CComPtr<IOrlan2sDevices> m_list;
    CComPtr<IOrlan2sDevice> m_port;
    StatusSink m_sink;
};

// Device waits of the protocol (read time-outs, reconnect pauses) cost nothing.
class MicProtocolTest : public MicServerTest {
protected:
    MicProtocolTest() : m_clock(std::make_shared<win::ManualClock>())
    {
        // A sleep moves the time forward at once. This is set before the clock is installed, and
        // the constructor runs ahead of SetUp, so the server never starts on real time.
        m_clock->SetAutoAdvanceOnSleep(true);
        m_scopedClock.emplace(m_clock);
    }
    std::shared_ptr<win::ManualClock> m_clock;
    // Optional because it can only be made once the clock is ready; as the later member it is
    // destroyed before m_clock.
    std::optional<win::ScopedClock> m_scopedClock;
};

} // namespace mictest
