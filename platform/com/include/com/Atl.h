// Templates for writing COM objects and servers, all of them. A file that needs only a part
// includes that part's header:
//   com/AtlWrappers.h    CComPtr, CComQIPtr, CComBSTR, CComVariant
//   com/AtlModule.h      the module's object map and registration data
//   com/AtlObject.h      object roots, interface maps, object wrappers
//   com/AtlCoClass.h     creators, class factories, CComCoClass, object-map entries, entry points
//   com/AtlDispatch.h    dispatch tables and IDispatchImpl (what interface headers need)
//   com/AtlConnection.h  enumerators, connection points, dispatch event sinks
#pragma once

#include "com/AtlCoClass.h"
#include "com/AtlConnection.h"
#include "com/AtlDispatch.h"
#include "com/AtlModule.h"
#include "com/AtlObject.h"
#include "com/AtlWrappers.h"
