// Profile (INI) functions: lookups, numbers, listings and rewrites that keep the rest of the file.
#include "TestSandbox.h"

#include "win/Profile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using tevok::test::FileExists;
using tevok::test::ReadFileText;
using tevok::test::SandboxDir;
using tevok::test::WriteFileText;

namespace {

// Gives each test an INI path named after the test, with no file there yet. Tests put raw text on
// disk or let the write functions create it, read it back through Get or the list calls, and
// compare the file's bytes where its layout matters. Get goes through a marked buffer, and Split
// unpacks the lists that the API returns in one buffer.
class ProfileTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::filesystem::create_directories(SandboxDir() + "/profile");
        m_path = SandboxDir() + "/profile/" + info->name() + ".ini";
        // A file left from an earlier run would break the tests that start from a missing file.
        // Removing a path that does not exist is no error here.
        std::filesystem::remove(m_path);
    }
    // Reads one string while telling the API that the buffer holds size characters. The default
    // "<def>" lets a test tell a missing key from a key with an empty value.
    std::string Get(const char* section, const char* key, const char* def = "<def>", DWORD size = 256) const
    {
        // The extra character keeps buf[n] readable even if n came back equal to size. The 'X'
        // filling means a null found there was written by the call.
        std::vector<char> buf(size + 1, 'X');
        const DWORD n = GetPrivateProfileString(section, key, def, buf.data(), size, m_path.c_str());
        EXPECT_EQ(buf[n], '\0');
        // Built from the returned length, not from the first null, so a wrong length shows up in
        // the comparison.
        return std::string(buf.data(), n);
    }
    // A null-separated list as returned, with its returned length.
    static std::vector<std::string> Split(const char* buf, DWORD n)
    {
        std::vector<std::string> out;
        // Each step passes one string and its null: "a\0B\0" with n = 4 moves i from 0 to 2 to 4
        // and gives "a" and "B". A null must follow the last string even when n stops before it,
        // as it does for a cut list.
        for (DWORD i = 0; i < n;) {
            out.emplace_back(buf + i);
            i += static_cast<DWORD>(out.back().size()) + 1;
        }
        return out;
    }
    std::string m_path;
};

TEST_F(ProfileTest, NumbersAreReadAsTheOriginalDoes)
{
    // The rows cover a value that is no number, signs, a leading blank with trailing text, both
    // spellings of the hex prefix, quotes and an empty value.
    WriteFileText(m_path,
                  "[Num]\n"
                  "text=abc\nneg=-3\nplus=+7\nlead= 12x\nhex=0x1F\nHEXU=0XfF\nquoted=\"42\"\n"
                  "empty=\nzero=0\nnegdef=x\n");
    // A missing key and an empty value give the default, but text without digits gives 0. Negative
    // numbers come back wrapped into UINT, so -3 is expected as 4294967293.
    const struct {
        const char* key;
        int def;
        UINT expected;
    } cases[] = {
        {"absent", 99, 99u}, {"absent", -5, static_cast<UINT>(-5)},
        {"text", 99, 0u},    {"neg", 99, static_cast<UINT>(-3)},
        {"plus", 99, 7u},    {"lead", 99, 12u},
        {"hex", 99, 0x1Fu},  {"hexu", 99, 0xFFu},
        {"quoted", 99, 42u}, {"empty", 99, 99u},
        {"zero", 99, 0u},    {"NEG", 99, static_cast<UINT>(-3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The file spells the section "Num" and the call asks for "num", so each row also depends
        // on section names matching without case.
        EXPECT_EQ(GetPrivateProfileInt("num", c.key, c.def, m_path.c_str()), c.expected);
    }
}

TEST_F(ProfileTest, StringsAreTrimmedUnquotedAndMatchedWithoutCase)
{
    // Both sections hold a Folder key, so a lookup that ran past the end of its section would
    // return the wrong one.
    WriteFileText(m_path,
                  "; settings\n"
                  "[Paths]\n"
                  "  Folder =  /data/my experiments/run 1  \n"
                  "dq=\"  inner spaces  \"\n"
                  "sq='single'\n"
                  "mixed=\"half'\n"
                  "lonely=\"\n"
                  "eq=a=b\n"
                  "[Other]\n"
                  "Folder=other\n");
    // Only a matching pair of quotes is removed, and blanks inside it survive; "half' and a single
    // quote character stay as they are. The first '=' splits the line, so "eq=a=b" gives "a=b". A
    // default loses its trailing blanks, and a null default reads as empty.
    const struct {
        const char* section;
        const char* key;
        const char* def;
        std::string expected;
    } cases[] = {
        {"Paths", "Folder", "d", "/data/my experiments/run 1"},
        {"PATHS", "folder", "d", "/data/my experiments/run 1"},
        {"Paths", "dq", "d", "  inner spaces  "},
        {"Paths", "sq", "d", "single"},
        {"Paths", "mixed", "d", "\"half'"},
        {"Paths", "lonely", "d", "\""},
        {"Paths", "eq", "d", "a=b"},
        {"Other", "folder", "d", "other"},
        {"Paths", "missing", "fallback", "fallback"},
        {"Paths", "missing", "trailing  ", "trailing"},
        {"Paths", "missing", nullptr, ""},
        {"Nowhere", "Folder", "d", "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected);
    }
}

TEST_F(ProfileTest, ValuesAreCutToTheBuffer)
{
    // The size counts the terminator: 4 leaves room for "abc", 7 is the exact fit for six
    // characters, and 1 leaves room for the null alone.
    WriteFileText(m_path, "[S]\nk=abcdef\n");
    EXPECT_EQ(Get("S", "k", "", 4), "abc");
    EXPECT_EQ(Get("S", "k", "", 7), "abcdef");
    EXPECT_EQ(Get("S", "k", "", 1), "");
    // A default is cut by the same rule as a stored value.
    EXPECT_EQ(Get("S", "none", "defaultvalue", 5), "defa");
}

TEST_F(ProfileTest, MissingFileReadsAsEmpty)
{
    EXPECT_EQ(Get("S", "k", "def"), "def");
    EXPECT_EQ(GetPrivateProfileInt("S", "k", 17, m_path.c_str()), 17u);
    // The leading 'X' characters show that the call wrote both nulls. An empty list is two nulls
    // with a returned length of 0.
    char buf[8] = {'X', 'X', 'X'};
    EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, m_path.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(FileExists(m_path));
}

TEST_F(ProfileTest, ListsSectionsKeysAndSectionLines)
{
    WriteFileText(m_path, "[First]\na=1\n; note\nB = two words \n\n[Second]\nc='3'\nbare\n");
    char buf[256];
    // A null section asks for the section names, and the key argument then has no influence.
    DWORD n = GetPrivateProfileString(nullptr, "ignored", "", buf, sizeof buf, m_path.c_str());
    EXPECT_EQ(Split(buf, n), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(buf[n], '\0');

    // A null key asks for the section's key names, in the file's own spelling and without the
    // comment line.
    n = GetPrivateProfileString("first", nullptr, "", buf, sizeof buf, m_path.c_str());
    EXPECT_EQ(Split(buf, n), (std::vector<std::string>{"a", "B"}));
    EXPECT_EQ(buf[n], '\0');

    // Section lines keep their quotes, unlike single values, and a line without '=' is listed too.
    n = GetPrivateProfileSection("Second", buf, sizeof buf, m_path.c_str());
    EXPECT_EQ(Split(buf, n), (std::vector<std::string>{"c='3'", "bare"}));
    // Blanks around '=' and at the line's end are dropped, so "B = two words " is listed as "B=two
    // words". The comment and the empty line are left out.
    n = GetPrivateProfileSection("First", buf, sizeof buf, m_path.c_str());
    EXPECT_EQ(Split(buf, n), (std::vector<std::string>{"a=1", "B=two words"}));
}

TEST_F(ProfileTest, CutListsEndInTwoNullsAndReturnSizeMinusTwo)
{
    WriteFileText(m_path, "[Alpha]\n[Beta]\n");
    // "Alpha\0Beta\0\0" needs 12 characters.
    const struct {
        DWORD size;
        DWORD expected;
        std::string text;
    } cases[] = {
        {12, 11, std::string("Alpha\0Beta\0", 12)},
        {11, 9, std::string("Alpha\0Bet\0\0", 11)},
        {4, 2, std::string("Al\0\0", 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The four characters past the stated size are guards; the first of them must still be 'X'
        // after the call.
        std::vector<char> buf(c.size + 4, 'X');
        EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buf.data(), c.size, m_path.c_str()), c.expected);
        EXPECT_EQ(std::string(buf.data(), c.text.size()), c.text);
        EXPECT_EQ(buf[c.size], 'X') << "wrote past the buffer";
    }
}

TEST_F(ProfileTest, RewriteChangesOnlyWhatWasAsked)
{
    const std::string before = "; Station settings\n"
                               "\n"
                               "[Camera]\n"
                               "; exposure in ms\n"
                               "Exposure=100\n"
                               "Gain = 2\n"
                               "\n"
                               "; stage section follows\n"
                               "[Stage]\n"
                               "Speed=7\n";
    WriteFileText(m_path, before);

    // The name matches without case, and the line keeps the file's spelling "Exposure", not the
    // caller's.
    ASSERT_TRUE(WritePrivateProfileString("camera", "EXPOSURE", "250", m_path.c_str()));
    // A new key goes after the section's last entry, ahead of the blank line and the comment that
    // lead to the next section.
    ASSERT_TRUE(WritePrivateProfileString("Camera", "Binning", "2 x 2", m_path.c_str()));
    // A new section is added at the end of the file with an empty line before it.
    ASSERT_TRUE(WritePrivateProfileString("Light", "Level", "80", m_path.c_str()));
    EXPECT_EQ(ReadFileText(m_path),
              "; Station settings\n"
              "\n"
              "[Camera]\n"
              "; exposure in ms\n"
              "Exposure=250\n"
              "Gain = 2\n"
              "Binning=2 x 2\n"
              "\n"
              "; stage section follows\n"
              "[Stage]\n"
              "Speed=7\n"
              "\n"
              "[Light]\n"
              "Level=80\n");
    EXPECT_EQ(Get("Camera", "Binning"), "2 x 2");

    // A null value deletes the key's line, and a null key deletes the whole section.
    ASSERT_TRUE(WritePrivateProfileString("Camera", "gain", nullptr, m_path.c_str()));
    // The removal runs from the [Stage] header up to the next header, including the blank line
    // between them. The comment above [Stage] lies in Camera's part of the file and stays.
    ASSERT_TRUE(WritePrivateProfileString("stage", nullptr, nullptr, m_path.c_str()));
    EXPECT_EQ(ReadFileText(m_path),
              "; Station settings\n"
              "\n"
              "[Camera]\n"
              "; exposure in ms\n"
              "Exposure=250\n"
              "Binning=2 x 2\n"
              "\n"
              "; stage section follows\n"
              "[Light]\n"
              "Level=80\n");
    EXPECT_EQ(Get("Stage", "Speed"), "<def>");
}

TEST_F(ProfileTest, WritingCreatesTheFileAndKeepsItsLineEnds)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", m_path.c_str()));
    EXPECT_EQ(ReadFileText(m_path), "[S]\nk=v\n");

    // The last line has no line end. The write has to finish it first, in the file's own CRLF
    // style, or the result would be "k=vn=w".
    WriteFileText(m_path, "[S]\r\nk=v");
    ASSERT_TRUE(WritePrivateProfileString("S", "n", "w", m_path.c_str()));
    EXPECT_EQ(ReadFileText(m_path), "[S]\r\nk=v\r\nn=w\r\n");
}

TEST_F(ProfileTest, DeletingFromAMissingFileCreatesNothing)
{
    // Deleting what is not there counts as success, so callers need not check for it first.
    EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, m_path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, m_path.c_str()));
    EXPECT_FALSE(FileExists(m_path));
}

TEST_F(ProfileTest, TextThatWouldBreakTheFileIsRefused)
{
    WriteFileText(m_path, "[S]\nk=v\n");
    // Each row holds text that would read back as something else: a line break starts a new line,
    // '=' in a key moves the split, a leading '[' or ';' makes a header or a comment, and ']' ends
    // a section name early.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"S", "k", "line\n[Injected]\nx=1"},
        {"S", "k", "cr\rlf"},
        {"S", "a=b", "v"},
        {"S", "[x", "v"},
        {"S", ";x", "v"},
        {"S]x", "k", "v"},
        {"S\nT", "k", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        // Cleared for each row so that the error code checked below comes from this row's call.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, m_path.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(ReadFileText(m_path), "[S]\nk=v\n");
}

TEST_F(ProfileTest, WriteLeavesNoTemporaryFileAndFailsInAMissingFolder)
{
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", m_path.c_str()));
    // The second write replaces an existing file, so creating and replacing are both covered
    // before the folder is searched.
    ASSERT_TRUE(WritePrivateProfileString("S", "k", "w", m_path.c_str()));
    DIR* dir = opendir((SandboxDir() + "/profile").c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* e = readdir(dir))
        EXPECT_EQ(std::string(e->d_name).find(".tmp"), std::string::npos) << e->d_name;
    closedir(dir);

    const std::string lost = SandboxDir() + "/no/such/folder/x.ini";
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", lost.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(ProfileTest, ConcurrentWritersOfDifferentKeysAllLand)
{
    constexpr int kThreads = 8;
    constexpr int kKeys = 25;
    std::vector<std::thread> threads;
    // The lambda takes t by value because the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
                // The threads share three sections and one file but never a key. A write based on
                // an older copy of the file would drop another thread's key, and the check after
                // the joins would miss it among the 200.
                const std::string section = "Section" + std::to_string(k % 3);
                EXPECT_TRUE(WritePrivateProfileString(section.c_str(), key.c_str(), key.c_str(), m_path.c_str()));
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
            const std::string section = "Section" + std::to_string(k % 3);
            EXPECT_EQ(Get(section.c_str(), key.c_str()), key);
        }
}

TEST_F(ProfileTest, ALastLineEndingInALoneCrStaysItsOwnLine)
{
    // The file uses CRLF, but its last line ends in CR alone. The added line must neither join
    // "k=1" nor change its value.
    WriteFileText(m_path, "[S]\r\nk=1\r");
    ASSERT_TRUE(WritePrivateProfileString("S", "n", "2", m_path.c_str()));
    EXPECT_EQ(Get("S", "k"), "1");
    EXPECT_EQ(Get("S", "n"), "2");

    // Lone CRs separate lines for reads as they do for writes.
    WriteFileText(m_path, "[S]\rk=1\r[T]\rm=3");
    EXPECT_EQ(Get("S", "k"), "1");
    EXPECT_EQ(Get("T", "m"), "3");
}

TEST_F(ProfileTest, ReadsAndWritesTrimNamesAlike)
{
    const struct {
        const char* section;
        const char* key;
    } cases[] = {{" S ", " k "}, {"\tS", "k\t"}, {"S", "  k"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.section + "]" + c.key);
        // Each row starts without a file, so the padded names themselves create the section and
        // the key.
        std::filesystem::remove(m_path);
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, "v", m_path.c_str()));
        EXPECT_EQ(Get(c.section, c.key), "v");
        // The plain names find the entry too, which shows that the blanks were not stored.
        EXPECT_EQ(Get("S", "k"), "v");
        // "v" is no number and gives 0, while a key that was not found would give the default 7.
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, 7, m_path.c_str()), 0u) << "key not found";
        char buf[64];
        const DWORD n = GetPrivateProfileString(c.section, nullptr, "", buf, sizeof buf, m_path.c_str());
        EXPECT_EQ(Split(buf, n), std::vector<std::string>{"k"});
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, nullptr, m_path.c_str()));
        EXPECT_EQ(Get("S", "k"), "<def>");
    }
}

TEST_F(ProfileTest, EveryValueReadsBackAsWritten)
{
    // Reading trims blanks and removes a matching pair of quotes, so values such as "trailing " or
    // one already in quotes come back changed unless the writer protects them.
    const char* values[] = {"trailing ", " leading", "  ", "\t tab \t", "\"quoted\"", "'single'",       "\"",
                            "\"half'",   "a \"b\"",  "",   "plain",     "x = y",      "; not a comment"};
    for (const char* v : values) {
        SCOPED_TRACE(std::string("<") + v + ">");
        ASSERT_TRUE(WritePrivateProfileString("S", "k", v, m_path.c_str()));
        // For the empty value, "" instead of "<def>" shows that the key exists.
        EXPECT_EQ(Get("S", "k"), v);
    }
    // Stored files keep their reading: blanks around a value are not part of it.
    WriteFileText(m_path, "[S]\nk = value  \n");
    EXPECT_EQ(Get("S", "k"), "value");
}

TEST_F(ProfileTest, AByteOrderMarkIsSkippedAndKept)
{
    // If the three mark bytes counted as text, the first line would not begin with '[' and the
    // section First would not be found.
    WriteFileText(m_path, "\xEF\xBB\xBF[First]\nk=v\n[Second]\nm=w\n");
    EXPECT_EQ(Get("First", "k"), "v");
    char buf[64];
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, m_path.c_str());
    EXPECT_EQ(Split(buf, n), (std::vector<std::string>{"First", "Second"}));
    n = GetPrivateProfileSection("first", buf, sizeof buf, m_path.c_str());
    EXPECT_EQ(Split(buf, n), std::vector<std::string>{"k=v"});

    ASSERT_TRUE(WritePrivateProfileString("First", "k", "changed", m_path.c_str()));
    EXPECT_EQ(ReadFileText(m_path), "\xEF\xBB\xBF[First]\nk=changed\n[Second]\nm=w\n");
}

TEST_F(ProfileTest, ManySectionsKeepTheirOrderAndFirstOfAName)
{
    std::string text;
    constexpr int kSections = 40000;
    for (int i = 0; i < kSections; ++i)
        text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
    // The same name as S5 in another case. It must not be listed a second time, and its value
    // stays hidden behind the first section's.
    text += "[s5]\nk=duplicate\n";
    WriteFileText(m_path, text);

    // A name takes at most 7 characters with its null, so 40000 names need under 280,000 of the
    // 1,048,576 available and the list is not cut.
    std::vector<char> buf(1 << 20);
    const DWORD n =
        GetPrivateProfileString(nullptr, nullptr, "", buf.data(), static_cast<DWORD>(buf.size()), m_path.c_str());
    const auto names = Split(buf.data(), n);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kSections));
    EXPECT_EQ(names.front(), "S0");
    EXPECT_EQ(names.back(), "S" + std::to_string(kSections - 1));
    EXPECT_EQ(Get("S5", "k"), "5");

    // Only the first section of that name is removed, so the later "[s5]" now answers for it.
    ASSERT_TRUE(WritePrivateProfileString("S5", nullptr, nullptr, m_path.c_str()));
    EXPECT_EQ(Get("S5", "k"), "duplicate");
    EXPECT_EQ(Get("S39999", "k"), "39999");
}

} // namespace
