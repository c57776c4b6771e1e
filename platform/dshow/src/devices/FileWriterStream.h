// How the AVI mux writes through the file writer it is connected to: positioned writes into the
// file between a begin (which opens it) and an end (which closes it). The mux ends the file when
// it stops, after the writer downstream has stopped, so the file's lifetime follows the mux.
#pragma once

#include "dshow/DShow.h"

COM_INTERFACE_ID(IFileWriterStream, "B7E0C3D4-2F61-4A8B-9C5D-7E1F0A2B3C4D")
struct IFileWriterStream : IUnknown {
    virtual HRESULT BeginWrite() = 0;
    virtual HRESULT WriteAt(ULONGLONG offset, const void* data, ULONG size) = 0;
    virtual HRESULT EndWrite() = 0;

protected:
    ~IFileWriterStream() = default;
};
