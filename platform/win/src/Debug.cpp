#include "win/Debug.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

void OutputDebugString(LPCSTR text)
{
    if (!text)
        return;
    // One write per message keeps lines from several threads whole.
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}
