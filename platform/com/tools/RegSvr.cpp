// tevokregsvr [/u] <module.so>... : registers (or with /u unregisters) the classes of each module
// in the registry store through the module's DllRegisterServer or DllUnregisterServer.
#include "com/ComApi.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    bool unregister = false;
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "/u") || !std::strcmp(argv[i], "-u"))
            unregister = true;
        else
            modules.emplace_back(argv[i]);
    }
    if (modules.empty()) {
        std::fprintf(stderr, "usage: tevokregsvr [/u] <module.so>...\n");
        return 2;
    }
    CoInitialize(nullptr);
    int failures = 0;
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    for (const std::string& m : modules) {
        char full[PATH_MAX];
        // An absolute path: the module must never be looked up through a search path.
        if (!::realpath(m.c_str(), full)) {
            std::fprintf(stderr, "tevokregsvr: %s: no such module\n", m.c_str());
            ++failures;
            continue;
        }
        void* handle = ::dlopen(full, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "tevokregsvr: %s: %s\n", full, ::dlerror());
            ++failures;
            continue;
        }
        auto fn = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(handle, entry));
        if (!fn) {
            std::fprintf(stderr, "tevokregsvr: %s: no %s\n", full, entry);
            ++failures;
        } else if (const HRESULT hr = fn(); FAILED(hr)) {
            std::fprintf(stderr, "tevokregsvr: %s: %s failed (0x%08X)\n", full, entry, static_cast<unsigned>(hr));
            ++failures;
        }
        // The modules stay loaded until the tool exits: unloading buys nothing in a short-lived
        // process, and unloading a module can take the system libraries it alone pulled in (the
        // toolkit and what it loads) with it, whose load-time allocations the leak checker of the
        // test build then reports as lost.
    }
    CoUninitialize();
    return failures ? 1 : 0;
}
