#include "Handles.h"

#include <mutex>
#include <unordered_map>

namespace win::detail {

namespace {
struct HandleTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KObject>> objects;
    std::uintptr_t next = 1;
};

HandleTable& Table()
{
    static auto* table = new HandleTable; // lives past static destruction: handles may close late
    return *table;
}

std::uintptr_t Key(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h); }
} // namespace

HANDLE AddHandle(std::shared_ptr<KObject> object)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    // Multiples of four, as the original handles are; never 0 or INVALID_HANDLE_VALUE.
    const std::uintptr_t key = (t.next++) << 2;
    t.objects.emplace(key, std::move(object));
    return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<KObject> LookupHandle(HANDLE h)
{
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(Key(h));
    if (it == t.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

bool RemoveHandle(HANDLE h)
{
    std::shared_ptr<KObject> doomed; // destroyed outside the table lock
    auto& t = Table();
    {
        std::lock_guard lock(t.mutex);
        auto it = t.objects.find(Key(h));
        if (it == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        doomed = std::move(it->second);
        t.objects.erase(it);
    }
    return true;
}

} // namespace win::detail

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

BOOL CloseHandle(HANDLE h) { return win::detail::RemoveHandle(h) ? TRUE : FALSE; }
