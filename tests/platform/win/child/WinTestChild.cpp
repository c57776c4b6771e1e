// Helper process of the core tests.
//   hold <name>   take the named mutex, print "ready" and wait to be killed
//   try <name>    exit 0 when the named mutex could be taken at once, 1 when not,
//                 2 when it could not be created, 3 when it was taken as abandoned
//   regset <key> <value name> <text>   create the key below HKEY_CURRENT_USER and set the text;
//                                      exit 0 when it was stored
//   regget <key> <value name> <text>   exit 0 when the key holds that text, 1 when it does not
#include "win/Registry.h"
#include "win/Sync.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "regset") == 0) {
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
            return 1;
        const LONG rc = RegSetValueEx(key, argv[3], 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[4]),
                                      static_cast<DWORD>(std::strlen(argv[4]) + 1));
        RegCloseKey(key);
        return rc == 0 ? 0 : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "regget") == 0) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) != 0)
            return 1;
        char text[256] = {};
        DWORD size = sizeof text - 1;
        const LONG rc = RegQueryValueEx(key, argv[3], nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        return rc == 0 && std::strcmp(text, argv[4]) == 0 ? 0 : 1;
    }
    if (argc < 3)
        return 64;
    HANDLE m = CreateMutex(nullptr, FALSE, argv[2]);
    if (!m)
        return 2;
    const DWORD r = WaitForSingleObject(m, 0);
    if (std::strcmp(argv[1], "try") == 0)
        return r == WAIT_OBJECT_0 ? 0 : (r == WAIT_ABANDONED_0 ? 3 : 1);
    if (std::strcmp(argv[1], "hold") == 0) {
        if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED_0)
            return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    return 64;
}
