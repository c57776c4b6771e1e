// The file-backed registry: exact value round trips, sizing, enumeration, delete rules and
// reloading what another process wrote.
#include "TestSandbox.h"
#include "WinTestChild.h"

#include "win/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

// A literal's bytes, inner nulls included, without the compiler's terminator.
template <std::size_t N> std::string Bytes(const char (&s)[N]) { return std::string(s, N - 1); }

// Each test works below its own key of HKEY_CURRENT_USER and drops it afterwards.
class RegistryTest : public testing::Test {
protected:
    // The test's name is part of the path, so tests do not see each other's values. A failed
    // assertion here is fatal, and the test body then does not run with an unopened key.
    void SetUp() override
    {
        m_base = std::string("Software\\Tests\\") + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(
            RegCreateKeyEx(HKEY_CURRENT_USER, m_base.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
            static_cast<LONG>(ERROR_SUCCESS));
    }
    void TearDown() override
    {
        // The handle is closed first; the delete works from the root by path and does not need it.
        RegCloseKey(m_key);
        RegDeleteTree(HKEY_CURRENT_USER, m_base.c_str());
    }
    // Passes the bytes and their exact count, without adding a terminator. Callers put the null
    // into the data themselves, which lets tests store strings that have none.
    LONG Set(HKEY k, const char* name, DWORD type, const std::string& data)
    {
        return RegSetValueEx(k, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size()));
    }
    // The value's type and exact bytes, or nothing when the query fails.
    static bool Query(HKEY k, const char* name, DWORD& type, std::string& data)
    {
        // The first call passes no buffer and learns the size and the type; the second fetches the
        // bytes.
        DWORD size = 0;
        if (RegQueryValueEx(k, name, nullptr, &type, nullptr, &size) != static_cast<LONG>(ERROR_SUCCESS))
            return false;
        data.assign(size, '\0');
        // The spare byte keeps the pointer non-null for an empty value. A null pointer would turn
        // the second call into another size query.
        std::vector<BYTE> buf(size + 1);
        if (RegQueryValueEx(k, name, nullptr, &type, buf.data(), &size) != static_cast<LONG>(ERROR_SUCCESS))
            return false;
        // Uses the size set by the second call, so the spare byte is not part of the result.
        data.assign(reinterpret_cast<const char*>(buf.data()), size);
        return true;
    }
    // Setting the folder already in use makes the next reads come from the files instead of the
    // loaded store. Handles opened earlier are not used for the checks that follow; tests call
    // Reopen or open the key again.
    void Reload() { win::SetRegistryFolder(win::GetRegistryFolder()); }
    // Replaces m_key with a handle opened by path, for reading only. A test that goes on to write
    // needs a handle with more access.
    HKEY Reopen()
    {
        RegCloseKey(m_key);
        // If the open fails, m_key must not still hold the handle closed above, because TearDown
        // closes it again.
        m_key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, m_base.c_str(), 0, KEY_READ, &m_key),
                  static_cast<LONG>(ERROR_SUCCESS));
        return m_key;
    }

    // The path below HKEY_CURRENT_USER, without the root, so tests can append subkeys and hand it
    // to child processes.
    std::string m_base;
    HKEY m_key = nullptr;
};

TEST_F(RegistryTest, EveryValueTypeRoundTripsExactlyThroughTheFile)
{
    // Holds each byte value once, so nulls, quotes, backslashes and line ends all pass through the
    // file's text form.
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    // Strings without a terminator, with inner nulls or with no bytes must keep their exact
    // length. OddList has an empty string in its middle, where a simple list reader would stop.
    // The value named "@" must stay apart from the default value, whose name is empty and which
    // the file writes as @. One name needs escaping for its quote, backslash and line end.
    const struct {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"Text", REG_SZ, Bytes("h\xC3\xA9llo \"w\\orld\"\n\ttab=1\0")},
        {"Path", REG_EXPAND_SZ, Bytes("%HOME%\\data\0")},
        {"List", REG_MULTI_SZ, Bytes("one\0two words\0\0")},
        {"OddList", REG_MULTI_SZ, Bytes("a\0\0b\0\0")},
        {"NoTerminator", REG_SZ, "abc"},
        {"InnerNull", REG_SZ, Bytes("a\0b\0")},
        {"Empty", REG_SZ, ""},
        {"Count", REG_DWORD, Bytes("\x2A\x00\x00\x80")},
        {"Big", REG_QWORD, Bytes("\x01\x02\x03\x04\x05\x06\x07\xF8")},
        {"Blob", REG_BINARY, allBytes},
        {"NoBytes", REG_BINARY, ""},
        {"Other", 0x1234, "xyz"},
        {"@", REG_SZ, Bytes("at sign\0")},
        {"na\"me\\ with=signs\n", REG_DWORD, Bytes("\x01\x00\x00\x00")},
        {"", REG_SZ, Bytes("default\0")},
    };
    for (const auto& c : cases)
        ASSERT_EQ(Set(m_key, c.name, c.type, c.data), static_cast<LONG>(ERROR_SUCCESS)) << c.name;

    // Without this the queries could be answered from memory, and the file format would go
    // untested.
    Reload();
    const HKEY k = Reopen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0;
        std::string data;
        ASSERT_TRUE(Query(k, c.name, type, data));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
    }
    // The default value answers to a null name too.
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Query(k, nullptr, type, data));
    EXPECT_EQ(data, Bytes("default\0"));
}

TEST_F(RegistryTest, QuerySizesIncludeTheTerminatorAndShortBuffersGetMoreData)
{
    // Six letters and the null make the 7 bytes that the sizes below expect.
    ASSERT_EQ(Set(m_key, "Name", REG_SZ, Bytes("camera\0")), static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueEx(m_key, "name", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 7u);

    BYTE small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    // A buffer that is too small reports the full size needed, not the number of bytes that
    // fitted, so a caller can allocate and ask again.
    EXPECT_EQ(RegQueryValueEx(m_key, "Name", nullptr, &type, small, &size), static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(size, 7u);

    // Exactly 7 bytes are enough; the call must not ask for room beyond the stored data.
    BYTE exact[7];
    size = sizeof exact;
    // The type pointer is optional.
    EXPECT_EQ(RegQueryValueEx(m_key, "Name", nullptr, nullptr, exact, &size), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_STREQ(reinterpret_cast<const char*>(exact), "camera");

    EXPECT_EQ(RegQueryValueEx(m_key, "Missing", nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, KeysOpenWithoutRegardToCase)
{
    HKEY sub = nullptr;
    DWORD disposition = 0;
    // One call creates both levels of the path. The disposition tells whether the key was new.
    ASSERT_EQ(RegCreateKeyEx(m_key, "Camera\\Settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(sub);
    // The same path in other letters must open the existing key, not create a second one beside
    // it.
    ASSERT_EQ(RegCreateKeyEx(m_key, "CAMERA\\settings", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(Set(sub, "Gain", REG_DWORD, Bytes("\x05\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(sub);

    // Reaches the key from the root in a third spelling, while the value was set through a handle
    // opened with the second.
    const std::string full = m_base + "\\camera\\SETTINGS";
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &sub), static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(Query(sub, "GAIN", type, data));
    RegCloseKey(sub);

    // A non-null start value shows that the failed open itself clears the handle. This made-up
    // handle is never passed in for use.
    sub = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyEx(m_key, "Camera\\Nothing", 0, KEY_READ, &sub), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(sub, nullptr);
}

TEST_F(RegistryTest, EnumerationListsSubkeysByNameAndValuesInOrder)
{
    // Created out of order, so the sorted listing below cannot come from the order of creation.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyEx(m_key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
                  static_cast<LONG>(ERROR_SUCCESS));
        RegCloseKey(sub);
    }
    // "z" is set before "a", and values must keep that order, unlike subkeys.
    ASSERT_EQ(Set(m_key, "z", REG_DWORD, Bytes("\x01\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
    ASSERT_EQ(Set(m_key, "a", REG_SZ, Bytes("text\0")), static_cast<LONG>(ERROR_SUCCESS));
    Reload();
    const HKEY k = Reopen();

    std::vector<std::string> keys;
    char name[64];
    for (DWORD i = 0;; ++i) {
        // Set again in each round because the call overwrites it. Going in it is the room
        // including the null; coming out it is the length without it, so "Alpha" needs 6 and
        // returns 5.
        DWORD size = sizeof name;
        const LONG rc = RegEnumKeyEx(k, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == static_cast<LONG>(ERROR_NO_MORE_ITEMS))
            break;
        ASSERT_EQ(rc, static_cast<LONG>(ERROR_SUCCESS));
        EXPECT_EQ(size, std::strlen(name));
        keys.emplace_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    // Three characters cannot hold "Alpha" and its null.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumKeyEx(k, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), static_cast<LONG>(ERROR_MORE_DATA));

    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        // Both sizes are in-out values, so the name and the data each get their full room back
        // before the next call.
        DWORD size = sizeof name;
        DWORD type = 0;
        BYTE data[16];
        DWORD dataSize = sizeof data;
        const LONG rc = RegEnumValue(k, i, name, &size, nullptr, &type, data, &dataSize);
        if (rc == static_cast<LONG>(ERROR_NO_MORE_ITEMS))
            break;
        ASSERT_EQ(rc, static_cast<LONG>(ERROR_SUCCESS));
        values.push_back(std::string(name) + ":" + std::to_string(type) + ":" + std::to_string(dataSize));
    }
    // Each entry is name, type and byte count: a REG_DWORD of 4 bytes, then a REG_SZ of 5, which
    // is "text" with its null.
    EXPECT_EQ(values, (std::vector<std::string>{"z:4:4", "a:1:5"}));

    DWORD size = sizeof name;
    BYTE data[2];
    DWORD dataSize = sizeof data;
    // Index 1 is the value "a". Its data does not fit in 2 bytes, and the needed 5 is reported
    // even though the name had room.
    EXPECT_EQ(RegEnumValue(k, 1, name, &size, nullptr, nullptr, data, &dataSize), static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(dataSize, 5u);
}

TEST_F(RegistryTest, DeleteRules)
{
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyEx(m_key, "Parent\\Child\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    ASSERT_EQ(Set(sub, "v", REG_DWORD, Bytes("\x01\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));

    // A key with subkeys is not deleted by RegDeleteKey; the caller has to use RegDeleteTree or
    // start from the leaves.
    EXPECT_EQ(RegDeleteKey(m_key, "Parent"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKey(m_key, "Parent\\Missing"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValue(m_key, "nothing"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegDeleteValue(sub, "V"), static_cast<LONG>(ERROR_SUCCESS));
    // Leaf has no subkeys, so it can go, even though sub is still open on it.
    EXPECT_EQ(RegDeleteKey(m_key, "parent\\child\\leaf"), static_cast<LONG>(ERROR_SUCCESS));
    // A handle to a deleted key no longer reaches anything.
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_NE(RegQueryValueEx(sub, "v", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_SUCCESS));
    // Writing through the old handle must fail, not quietly bring the deleted key back.
    EXPECT_NE(Set(sub, "v", REG_DWORD, Bytes("\x01\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(sub);

    // Builds the leaf again so that the tree delete has more than one level to remove.
    ASSERT_EQ(RegCreateKeyEx(m_key, "Parent\\Child\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(sub);
    EXPECT_EQ(RegDeleteTree(m_key, "Parent"), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(RegOpenKeyEx(m_key, "Parent", 0, KEY_READ, &sub), static_cast<LONG>(ERROR_FILE_NOT_FOUND));

    // A null subkey empties the key itself and keeps it.
    ASSERT_EQ(Set(m_key, "kept?", REG_DWORD, Bytes("\x01\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(RegDeleteTree(m_key, nullptr), static_cast<LONG>(ERROR_SUCCESS));
    char name[16];
    DWORD nameSize = sizeof name;
    // No value at index 0 means that the key is empty, and the open that follows shows the key
    // itself is still there.
    EXPECT_EQ(RegEnumValue(m_key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, m_base.c_str(), 0, KEY_READ, &sub), static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(sub);
}

TEST_F(RegistryTest, ChangesFromAnotherProcessAreSeenAndNotLost)
{
    // Set before the fork so that the child starts with this value already in its loaded store.
    ASSERT_EQ(Set(m_key, "Parent", REG_DWORD, Bytes("\x01\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
    // The child writes from its copy of the loaded store, as the registration tool would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY k = nullptr;
        // The child reports through its exit code. A failed test assertion there would be recorded
        // only in the child's own memory.
        const bool ok = RegOpenKeyEx(HKEY_CURRENT_USER, m_base.c_str(), 0, KEY_ALL_ACCESS, &k) ==
                static_cast<LONG>(ERROR_SUCCESS) &&
            Set(k, "Child", REG_SZ, Bytes("from child\0")) == static_cast<LONG>(ERROR_SUCCESS);
        // _exit skips the exit handlers and static destructors copied from the parent, which would
        // otherwise run a second time.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // The child's write is complete once this returns, so the query below does not race with it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    DWORD type = 0;
    std::string data;
    // m_key was opened before the fork and nothing has been reloaded, so the query itself has to
    // notice that the file changed.
    ASSERT_TRUE(Query(m_key, "Child", type, data));
    EXPECT_EQ(data, Bytes("from child\0"));

    // Our next change is made on top of the child's, not on our stale copy.
    ASSERT_EQ(Set(m_key, "Later", REG_DWORD, Bytes("\x02\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
    // Reads all three values from the file, which shows that the parent's last write did not drop
    // the child's.
    Reload();
    const HKEY k = Reopen();
    for (const char* name : {"Parent", "Child", "Later"})
        EXPECT_TRUE(Query(k, name, type, data)) << name;
}

TEST_F(RegistryTest, ABatchWritesItsChangesOnceAtItsEndOnTopOfAWriterItKeptOut)
{
    const std::string hive = win::GetRegistryFolder() + "/HKEY_CURRENT_USER.hive";
    // Already holds the fixture's key, so any write during the batch would show up as a difference
    // from this text.
    const std::string before = ReadFileText(hive);
    pid_t child = -1;
    int out = -1;
    {
        win::RegistryBatch batch;
        ASSERT_EQ(Set(m_key, "One", REG_DWORD, Bytes("\x01\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
        {
            // A nested batch. Its End reports success but writes nothing while the outer one is
            // open, as the comparison with the earlier file text shows.
            win::RegistryBatch inner;
            ASSERT_EQ(Set(m_key, "Two", REG_SZ, Bytes("two\0")), static_cast<LONG>(ERROR_SUCCESS));
            EXPECT_EQ(inner.End(), static_cast<LONG>(ERROR_SUCCESS));
        }
        // "One" was set and deleted within the same batch, so it must not appear in the file at
        // all.
        ASSERT_EQ(RegDeleteValue(m_key, "One"), static_cast<LONG>(ERROR_SUCCESS));
        ASSERT_EQ(Set(m_key, "Three", REG_DWORD, Bytes("\x03\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
        // This process sees the changes; the file does not have them yet.
        DWORD type = 0;
        std::string data;
        EXPECT_TRUE(Query(m_key, "Two", type, data));
        EXPECT_FALSE(Query(m_key, "One", type, data));
        EXPECT_EQ(ReadFileText(hive), before);
        // Another process's writer waits for the batch and then writes on top of it.
        child = SpawnWinTestChild({"regset", m_base, "Child", "from the child"}, &out);
        ASSERT_GE(child, 0);
        EXPECT_EQ(batch.End(), static_cast<LONG>(ERROR_SUCCESS));
        EXPECT_EQ(batch.End(), static_cast<LONG>(ERROR_SUCCESS)) << "a second end does nothing";
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(out);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Drops the memory copy, so the checks below depend on what the two processes left in the
    // file.
    Reload();
    const HKEY k = Reopen();
    DWORD type = 0;
    std::string data;
    for (const char* name : {"Two", "Three", "Child"})
        EXPECT_TRUE(Query(k, name, type, data)) << name;
    EXPECT_FALSE(Query(k, "One", type, data));
}

TEST_F(RegistryTest, ConcurrentWritersAllLand)
{
    constexpr int kThreads = 6;
    constexpr int kValues = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // Even and odd threads share a key each, so three threads write into the same key
            // while the others change its neighbour in the same file.
            const std::string sub = m_base + "\\T" + std::to_string(t % 2);
            HKEY k = nullptr;
            // A failure leaves only this thread's lambda; the other threads go on, and the missing
            // values show up below.
            ASSERT_EQ(
                RegCreateKeyEx(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
                static_cast<LONG>(ERROR_SUCCESS));
            for (int v = 0; v < kValues; ++v) {
                const std::string name = "t" + std::to_string(t) + "v" + std::to_string(v);
                // The appended null is part of the stored data, and the check below expects it
                // back.
                EXPECT_EQ(Set(k, name.c_str(), REG_SZ, name + '\0'), static_cast<LONG>(ERROR_SUCCESS));
            }
            RegCloseKey(k);
        });
    for (auto& th : threads)
        th.join();
    // The 120 values must be in the file, not just in the store that the threads shared.
    Reload();
    for (int t = 0; t < kThreads; ++t) {
        const std::string sub = m_base + "\\T" + std::to_string(t % 2);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &k), static_cast<LONG>(ERROR_SUCCESS));
        for (int v = 0; v < kValues; ++v) {
            const std::string name = "t" + std::to_string(t) + "v" + std::to_string(v);
            DWORD type = 0;
            std::string data;
            EXPECT_TRUE(Query(k, name.c_str(), type, data)) << name;
            EXPECT_EQ(data, name + '\0');
        }
        RegCloseKey(k);
    }
}

TEST_F(RegistryTest, AHandEditedFileIsReadAndAnUnreadableOneIsNotOverwritten)
{
    // Uses the other root's file, so the damage done below does not touch the fixture's own key.
    const std::string file = win::GetRegistryFolder() + "/HKEY_LOCAL_MACHINE.hive";
    // "%5D" stands for ']', which would otherwise end the header early. Strings are written
    // without their nulls, and the reader adds them: "default" becomes 8 bytes, and the list
    // "a","b" becomes 5.
    WriteFileText(file,
                  "; edited by hand\n"
                  "[Software\\Vendor%5D]\n"
                  "@=sz:\"default\"\n"
                  "\"Count\"=dword:0000002a\n"
                  "\"Items\"=multi:\"a\",\"b\"\n");
    HKEY k = nullptr;
    // Opened with no reload after the file was written, with the escaped name given in its plain
    // form and other case.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\vendor]", 0, KEY_READ, &k), static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(Query(k, "count", type, data));
    // The file holds the number in hex digits, and the value comes back as four bytes with the
    // lowest first.
    EXPECT_EQ(data, Bytes("\x2A\0\0\0"));
    ASSERT_TRUE(Query(k, "Items", type, data));
    EXPECT_EQ(data, Bytes("a\0b\0\0"));
    ASSERT_TRUE(Query(k, "", type, data));
    EXPECT_EQ(data, Bytes("default\0"));

    RegCloseKey(k);

    // "zz" is no hex number, so one line cannot be read while the section's other line can.
    const std::string damaged = "[Software\\Vendor]\n\"Count\"=dword:zz\n\"Keep\"=sz:\"me\"\n";
    WriteFileText(file, damaged);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_ALL_ACCESS, &k),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_TRUE(Query(k, "Keep", type, data));
    // What can be read stays available, but writes to this root are refused. Saving would replace
    // the file with only the readable part and lose the damaged line for good.
    EXPECT_EQ(Set(k, "New", REG_DWORD, Bytes("\x01\0\0\0")), 1009) << "ERROR_BADDB";
    EXPECT_EQ(ReadFileText(file), damaged);
    RegCloseKey(k);
    // The file is removed because its damage would affect later tests that use this root.
    std::filesystem::remove(file);
}

TEST_F(RegistryTest, AVeryDeepPathInTheFileIsRefusedWithoutHarmToTheRest)
{
    // One header naming 200,000 levels, as a damaged or hostile file might hold.
    const std::string file = win::GetRegistryFolder() + "/HKEY_LOCAL_MACHINE.hive";
    std::string deep = "[Software\\Deep";
    for (int i = 0; i < 200000; ++i)
        deep += "\\a";
    // A good section stands before the deep header, and a value follows it. The first must still
    // be readable, and the second cannot be kept.
    const std::string text = "[Software\\Vendor]\n\"Keep\"=sz:\"me\"\n" + deep + "]\n\"Lost\"=dword:00000001\n";
    WriteFileText(file, text);
    HKEY k = nullptr;
    // The open must succeed, so the reader has to get past the deep header without running out of
    // stack or giving up on the whole file.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Vendor", 0, KEY_ALL_ACCESS, &k),
              static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(Query(k, "Keep", type, data));
    EXPECT_EQ(data, Bytes("me\0"));
    EXPECT_EQ(Set(k, "New", REG_DWORD, Bytes("\x01\0\0\0")), 1009) << "ERROR_BADDB: the file is not overwritten";
    // The deep section is still in the file, byte for byte, although the store did not take it.
    EXPECT_EQ(ReadFileText(file), text);
    RegCloseKey(k);
    // Removed before the reload, so that the next test finds neither the file nor anything loaded
    // from it.
    std::filesystem::remove(file);
    Reload();
}

TEST_F(RegistryTest, DeepKeysAreBoundedAndWrittenAtASizeLinearInTheirDepth)
{
    // The fixture's key is three levels deep; the store takes 512 levels below a root.
    std::string atLimit = m_base;
    // Starts at 3 for Software, Tests and the test's name. The loop adds 509 levels, which makes
    // exactly 512.
    for (int level = 3; level < 512; ++level)
        atLimit += "\\k";
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, atLimit.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    ASSERT_EQ(Set(k, "Leaf", REG_DWORD, Bytes("\x07\0\0\0")), static_cast<LONG>(ERROR_SUCCESS));
    HKEY below = nullptr;
    // The limit also counts through a handle: k is at level 512, so a path below it has to fail,
    // and the output handle stays null.
    EXPECT_NE(RegCreateKeyEx(k, "one\\too\\many", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &below, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(below, nullptr);
    RegCloseKey(k);

    // Every level once in the file, not the path of each level again.
    const std::string text = ReadFileText(win::GetRegistryFolder() + "/HKEY_CURRENT_USER.hive");
    // The path is roughly 1,100 characters long. A separate header for each of the 509 added
    // levels would come to well over 200,000, far beyond the four path lengths allowed here.
    EXPECT_LT(text.size(), 4 * atLimit.size()) << "a header per level repeats the path";

    Reload();
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, atLimit.c_str(), 0, KEY_READ, &k), static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(Query(k, "Leaf", type, data));
    RegCloseKey(k);
    // The levels without values came back from the path below them.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, (m_base + "\\k\\k").c_str(), 0, KEY_READ, &k),
              static_cast<LONG>(ERROR_SUCCESS));
    char name[8] = {};
    DWORD nameSize = sizeof name;
    // The second "k" level has no value of its own, so its place in the tree was rebuilt from the
    // deeper path alone, and its child must be listed.
    EXPECT_EQ(RegEnumKeyEx(k, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_STREQ(name, "k");
    RegCloseKey(k);
}

TEST_F(RegistryTest, AKeyWithManyValuesIsReadWhole)
{
    // Large enough that a reader quadratic in the values does not finish within the test's time.
    constexpr int kValues = 150000;
    const std::string file = win::GetRegistryFolder() + "/HKEY_LOCAL_MACHINE.hive";
    std::string text = "[Software\\Many]\n";
    for (int i = 0; i < kValues; ++i)
        text += "\"Value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    text += "\"value7\"=dword:0000002a\n"; // the same name in another case replaces the first
    WriteFileText(file, text);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Many", 0, KEY_ALL_ACCESS, &k),
              static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    std::string data;
    // Takes the first two, the middle and the last value. The names are asked for in lower case
    // while the file writes "Value", so the lookup by name ignores case at this size too.
    for (int i : {0, 1, kValues / 2, kValues - 1}) {
        const std::string name = "value" + std::to_string(i);
        ASSERT_TRUE(Query(k, name.c_str(), type, data)) << name;
        // The number is i % 10 in the lowest byte with three zero bytes after it; for i = 149999
        // that is 9, 0, 0, 0.
        EXPECT_EQ(data, std::string(1, static_cast<char>(i % 10)) + std::string(3, '\0'));
    }
    ASSERT_TRUE(Query(k, "Value7", type, data));
    EXPECT_EQ(data, Bytes("\x2A\0\0\0"));
    char name[32] = {};
    DWORD nameSize = sizeof name;
    // Indexes run from 0 to 149999. An item at 150000 would mean that the repeated "value7" had
    // been added as a further value instead of replacing the first.
    EXPECT_EQ(RegEnumValue(k, kValues, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_NO_MORE_ITEMS));

    // Deleting one keeps the others reachable by name and in their order.
    ASSERT_EQ(RegDeleteValue(k, "VALUE3"), static_cast<LONG>(ERROR_SUCCESS));
    ASSERT_TRUE(Query(k, "Value4", type, data));
    EXPECT_EQ(data, Bytes("\x04\0\0\0"));
    // Restored because the enumeration call may have changed it.
    nameSize = sizeof name;
    // With Value3 gone, Value0 to Value2 keep the indexes 0 to 2 and Value4 moves up to 3.
    EXPECT_EQ(RegEnumValue(k, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_STREQ(name, "Value4");
    EXPECT_FALSE(Query(k, "Value3", type, data));
    RegCloseKey(k);
    std::filesystem::remove(file);
    Reload();
}

TEST_F(RegistryTest, AKeyNameWithPercentSignsCrossesProcesses)
{
    // "%25" and "%" must not be confused by the file's escape of key names.
    const std::string sub = m_base + "\\100% sure %25 [x]";
    // The child creates the key and writes the file on its own, so the parent can know the name
    // only through the file's escaped form.
    ASSERT_EQ(RunWinTestChild({"regset", sub, "Written", "by the child"}), 0);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_READ, &k), static_cast<LONG>(ERROR_SUCCESS));
    DWORD type = 0;
    std::string data;
    EXPECT_TRUE(Query(k, "Written", type, data));
    EXPECT_EQ(data, Bytes("by the child\0"));
    RegCloseKey(k);
    char name[64] = {};
    DWORD nameSize = sizeof name;
    // This is the test key's only subkey so far, so index 0 finds it. The name must come back
    // exactly: unescaping it twice would turn "%25" into "%".
    EXPECT_EQ(RegEnumKeyEx(m_key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_STREQ(name, "100% sure %25 [x]");

    // And the other way round.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, (m_base + "\\%41%").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                             nullptr),
              static_cast<LONG>(ERROR_SUCCESS));
    ASSERT_EQ(Set(k, "Written", REG_SZ, Bytes("by the parent\0")), static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(k);
    // The child must find the key under its literal name and read the parent's text, giving exit
    // code 0.
    EXPECT_EQ(RunWinTestChild({"regget", m_base + "\\%41%", "Written", "by the parent"}), 0);
    // Hex 41 is the letter A, so a name stored without escaping would be read back as "A%". That
    // key must not exist, and the child reports 1.
    EXPECT_EQ(RunWinTestChild({"regget", m_base + "\\A%", "Written", "by the parent"}), 1);
}

} // namespace
