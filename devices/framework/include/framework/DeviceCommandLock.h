// The per-device lock that serialises one command-and-reply exchange: the main program calls the
// servers from several threads, and a reply must reach the command that asked for it. A device
// holds one CDeviceCommandLock and marks what it guards with TEVOK_GUARDED_BY; every exchange runs
// under a CCommandExchange for its whole scope (command sent, reply read).
#pragma once

#include "win/ThreadSafety.h"

// Recursive, as the servers' critical sections are: an exchange may run a status read of its own
// on the same thread.
using CDeviceCommandLock = win::RecursiveMutex;
using CCommandExchange = win::LockGuard<CDeviceCommandLock>;
