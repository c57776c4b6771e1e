/*
 * Checks that ids survive the way to text and back, that interfaces carry their standard ids, and
 * that joining an apartment is counted per thread. The text test compares both the strings and the
 * binary values against one shared constant. The apartment test changes the state of the thread it
 * runs on, so it must balance that state before it ends.
 */
#include "com/Com.h"

#include <gtest/gtest.h>

COM_DEFINE_GUID(kSample, "D8DA140B-EC14-4576-81CE-EF2C9339168F")

TEST(Guid, TextFormsRoundTrip)
{
    EXPECT_EQ(com::GuidToString(kSample), "{D8DA140B-EC14-4576-81CE-EF2C9339168F}");
    // The braced text has 38 characters and needs one more for the terminator, so 39 fits and 38
    // yields 0.
    OLECHAR buf[39];
    EXPECT_EQ(StringFromGUID2(kSample, buf, 39), 39);
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
    CLSID back{};
    EXPECT_EQ(CLSIDFromString(buf, &back), S_OK);
    EXPECT_EQ(back, kSample);

    GUID g{};
    EXPECT_TRUE(com::GuidFromString("d8da140b-ec14-4576-81ce-ef2c9339168f", &g));
    EXPECT_EQ(g, kSample);
    // In turn: no text, a missing closing brace, a plus where a dash belongs, and a G among the
    // hexadecimal digits.
    for (const char* bad : {"", "{D8DA140B-EC14-4576-81CE-EF2C9339168F", "D8DA140B+EC14-4576-81CE-EF2C9339168F",
                            "{D8DA140B-EC14-4576-81CE-EF2C9339168G}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(com::GuidFromString(bad, &g));
    }
    EXPECT_EQ(CLSIDFromString(u"{nonsense}", &back), CO_E_CLASSSTRING);
}

TEST(Guid, InterfacesCarryTheirWellKnownIds)
{
    EXPECT_EQ(com::GuidToString(__uuidof(IUnknown)), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(com::GuidToString(__uuidof(IDispatch)), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(com::GuidToString(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(com::GuidToString(IID_IConnectionPointContainer), "{B196B284-BAB4-101A-B69C-00AA00341D07}");
    EXPECT_EQ(com::GuidToString(IID_IErrorInfo), "{1CF2B120-547D-101B-8E65-08002B2BD119}");
}

TEST(Apartment, InitialisationIsCountedPerThread)
{
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE); // needs no CoUninitialize
    // The S_FALSE call counted as well, so two calls are needed to leave the apartment.
    CoUninitialize();
    CoUninitialize();
    // Fully uninitialised: the other model is welcome again.
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}
