// The branding packer's zip writer: libzip reads what it writes back, every method with
// its CRC checked, and an archive that was not committed leaves no file.
#include "platform/FileIo.h"
#include "tests/support/TempHome.h"
#include "tools/ZipWriter.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using tools::ZipMethod;
using tools::ZipWriter;

// Each test gets its own temporary home, and every archive path is built from it.
class ZipWriterTest : public TempHomeTest {
protected:
    // The name is appended with no separator, so the home path must already end with one for the
    // file to land inside the home.
    std::string pathOf(const std::string &name) const { return m_home.path() + name; }
};

TEST_F(ZipWriterTest, LibzipReadsEveryMethodBack)
{
    std::string binary;
    // The bytes vary with i (for example, i = 1 gives 7919 & 0xFF = 239), so the data is not one
    // repeated byte.
    for (int i = 0; i < 5000; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    struct Member {
        std::string name;
        std::string data;
        ZipMethod method;
        zip_uint16_t stored; // the method libzip sees
    };
    // The empty member asks for Deflate but is expected back as stored.
    const std::vector<Member> members = {
        {"stored.bin", binary, ZipMethod::Store, ZIP_CM_STORE},
        {"deflated.txt", std::string(3000, 'x'), ZipMethod::Deflate, ZIP_CM_DEFLATE},
        {"packed.bz2", binary + binary, ZipMethod::Bzip2, ZIP_CM_BZIP2},
        {"empty", "", ZipMethod::Deflate, ZIP_CM_STORE}, // nothing to pack
        {"n\xC3\xA4me.txt", "utf-8 name", ZipMethod::Deflate, ZIP_CM_DEFLATE},
    };
    ZipWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(pathOf("ours.zip"), &error)) << error;
    for (const Member &m : members)
        ASSERT_TRUE(writer.add(m.name, m.data, m.method, &error)) << error;
    ASSERT_TRUE(writer.commit(&error)) << error;

    int code = 0;
    // ZIP_CHECKCONS has libzip check the archive's consistency as it opens, not only when members
    // are read.
    zip_t *archive = zip_open(pathOf("ours.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    ASSERT_NE(archive, nullptr) << code;
    ASSERT_EQ(zip_get_num_entries(archive, 0), static_cast<zip_int64_t>(members.size()));
    for (const Member &m : members) {
        SCOPED_TRACE(m.name);
        zip_stat_t stat;
        ASSERT_EQ(zip_stat(archive, m.name.c_str(), ZIP_FL_ENC_UTF_8, &stat), 0);
        EXPECT_EQ(stat.comp_method, m.stored);
        EXPECT_EQ(stat.size, m.data.size());
        zip_file_t *file = zip_fopen(archive, m.name.c_str(), 0);
        ASSERT_NE(file, nullptr);
        // The buffer is one byte longer than the data, so a read that returns more bytes than were
        // written shows up as a count mismatch.
        std::string back(m.data.size() + 1, '\0');
        EXPECT_EQ(zip_fread(file, back.data(), back.size()), static_cast<zip_int64_t>(m.data.size()));
        back.resize(m.data.size());
        EXPECT_EQ(back, m.data);
        EXPECT_EQ(zip_fclose(file), 0); // its CRC is checked here
    }
    // The archive was opened read-only, so it is released with zip_discard rather than written
    // back.
    zip_discard(archive);
}

TEST_F(ZipWriterTest, UncommittedWriterLeavesNoFile)
{
    {
        // The writer goes out of scope with no call to commit.
        ZipWriter writer;
        ASSERT_TRUE(writer.open(pathOf("never.zip")));
        ASSERT_TRUE(writer.add("m", "data"));
    }
    // readFile gives no value here, which means the scope's end removed the file instead of
    // leaving it at that path.
    EXPECT_FALSE(platform::readFile(pathOf("never.zip")));
}

} // namespace
