// The thread's error object, its EXCEPINFO form, and the exception fence of server methods.
#include "com/Com.h"
#include "com/ExceptionFence.h"

#include "TakenError.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

// This id only names an interface for the fence to report; no interface type stands behind it.
COM_DEFINE_GUID(IID_Fenced, "5C0D7E10-1A2B-4C3D-8E9F-A0B1C2D3E4F5")

std::string TakeDescription()
{
    const tevok::test::TakenError error = tevok::test::TakeError();
    return error.raised ? error.description : "<none>";
}

} // namespace

TEST(ErrorInfo, GetErrorInfoHandsOverTheThreadsErrorObjectAndClearsIt)
{
    ASSERT_EQ(com::SetErrorInfoFrom(GUID_NULL, u"Source", u"First."), S_OK);
    IErrorInfo* first = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &first), S_OK);
    ASSERT_NE(first, nullptr);
    // The pointer starts as a non-null dummy, so the null check below proves that GetErrorInfo
    // writes the output even when it answers S_FALSE.
    IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);
    first->Release();
}

TEST(ErrorInfo, ADeferredExcepInfoIsFilledInBeforeItIsRead)
{
    // The callback is a plain function pointer, so its lambda can capture nothing and the counter
    // has to be static. It is set to zero apart from its definition because a static keeps its
    // value when the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    EXCEPINFO excep{};
    excep.pfnDeferredFillIn = [](EXCEPINFO* e) -> HRESULT {
        ++calls;
        e->scode = E_ACCESSDENIED;
        e->bstrSource = com::AllocBstr(std::string_view("Filler"));
        e->bstrDescription = com::AllocBstr(std::string_view("Filled in late."));
        return S_OK;
    };
    // E_FAIL is only the fallback: the scode that the callback stores wins.
    EXPECT_EQ(com::ErrorInfoFromExcepInfo(&excep, E_FAIL), E_ACCESSDENIED);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(excep.pfnDeferredFillIn, nullptr);
    EXPECT_EQ(TakeDescription(), "Filled in late.");
}

TEST(ExceptionFence, NoExceptionLeavesAServerMethod)
{
    struct Case {
        const char* what;
        HRESULT (*body)();
        HRESULT result;
        const char* description;
    };
    const Case cases[] = {
        {"success passes", [] { return S_FALSE; }, S_FALSE, "<none>"},
        {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, "<none>"},
        {"standard exception", []() -> HRESULT { throw std::runtime_error("The table is broken."); }, E_FAIL,
         "The table is broken."},
        {"anything else", []() -> HRESULT { throw 42; }, E_UNEXPECTED, "An unexpected exception was raised."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stale explanation never rides on the fenced failure.
        com::SetErrorInfoFrom(GUID_NULL, u"Old", u"Stale.");
        if (c.result == S_FALSE)
            SetErrorInfo(0, nullptr);
        EXPECT_EQ(com::Fenced(CLSID_NULL, IID_Fenced, c.body), c.result);
        EXPECT_EQ(TakeDescription(), c.description);
    }
}
