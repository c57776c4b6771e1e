// Helper process of the single-instance tests.
//   hold <name>   take the named mutex, print "ready" and wait to be killed
//   try <name>    exit 0 when the named mutex could be taken at once, 1 when not,
//                 2 when it could not be created, 3 when it was taken as abandoned
#include "win/Sync.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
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
