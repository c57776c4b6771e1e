// The module entry points of the parameter library.
#include "paramlib/ZelParam.h"

#include "com/AtlCoClass.h"

namespace {
// Both servers embed parameter objects, so neither owns the class: registered here, once, so that
// a parameter error's source names it.
struct CZelParamMemberRegistration {
    DECLARE_REGISTRY_DATA("TevokParam.ZelParamMember.1", "TevokParam.ZelParamMember", "ZelParamMember Class", "Both")
};
} // namespace

OBJECT_ENTRY_NON_CREATEABLE_EX_AUTO(CLSID_ZelParamMember, CZelParamMemberRegistration)

TEVOK_COM_MODULE_EXPORTS()
