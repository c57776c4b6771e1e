// The tests' handle on the test compressor module: installs it into the registry and reads its
// journal of received messages.
#pragma once

#include "vfw/Vfw.h"

#include <dlfcn.h>

#include <string>

class TestCompressor {
public:
    static constexpr DWORD kHandler = MakeFourCC('T', 'C', 'M', 'P');
    static constexpr DWORD kFormatExtra = 16;
    static constexpr DWORD kFrameHeader = 8;

    explicit TestCompressor(std::string path) : m_path(std::move(path)), m_module(::dlopen(m_path.c_str(), RTLD_NOW))
    {
        if (m_module)
            Reset();
    }
    ~TestCompressor()
    {
        if (m_module)
            ::dlclose(m_module);
    }
    TestCompressor(const TestCompressor&) = delete;
    TestCompressor& operator=(const TestCompressor&) = delete;

    bool Loaded() const { return m_module != nullptr; }
    bool Install() const
    {
        return ICInstall(ICTYPE_VIDEO, kHandler, reinterpret_cast<LPARAM>(m_path.c_str()), nullptr, ICINSTALL_DRIVER);
    }
    std::string Journal() const { return Call<const char* (*)()>("TestCompressorJournal")(); }
    void Reset() const { Call<void (*)()>("TestCompressorReset")(); }
    void FailOn(UINT msg) const { Call<void (*)(UINT)>("TestCompressorFailOn")(msg); }
    // The next `msg` waits inside the driver until Release; WaitHeld returns once it waits.
    void Hold(UINT msg) const { Call<void (*)(UINT)>("TestCompressorHold")(msg); }
    void WaitHeld() const { Call<void (*)()>("TestCompressorWaitHeld")(); }
    void Release() const { Call<void (*)()>("TestCompressorRelease")(); }

private:
    template <class F> F Call(const char* name) const { return reinterpret_cast<F>(::dlsym(m_module, name)); }
    std::string m_path;
    void* m_module;
};
