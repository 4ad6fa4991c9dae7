// The branding archive container: methods, caps and refused archives.
#include "platform/FileIo.h"
#include "platform/ZipArchive.h"
#include "platform/ZipWriter.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>

using platform::ZipError;
using platform::ZipMethod;
using platform::ZipReader;
using platform::ZipWriter;

namespace {

class ZipArchiveTest : public TempHomeTest {
protected:
    std::string pathOf(const std::string &name) const { return m_home.path() + name; }

    std::string writeArchive(const std::string &name,
                             const std::vector<std::tuple<std::string, std::string, ZipMethod>> &members)
    {
        ZipWriter writer;
        std::string error;
        EXPECT_TRUE(writer.open(pathOf(name), &error)) << error;
        for (const auto &[member, data, method] : members)
            EXPECT_TRUE(writer.add(member, data, method, &error)) << error;
        EXPECT_TRUE(writer.commit(&error)) << error;
        return pathOf(name);
    }

    // Replaces the compression method in the member's local and central headers.
    static void patchMethod(std::string &bytes, uint16_t method)
    {
        for (size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4)
            std::memcpy(&bytes[at + 8], &method, 2);
        for (size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4)
            std::memcpy(&bytes[at + 10], &method, 2);
    }
};

TEST_F(ZipArchiveTest, ReadsEveryAllowedMethodBackExactly)
{
    std::string binary;
    for (int i = 0; i < 5000; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    const std::string path = writeArchive("a.zip", {{"stored.bin", binary, ZipMethod::Store},
                                                    {"deflated.txt", std::string(3000, 'x'), ZipMethod::Deflate},
                                                    {"packed.bz2", binary + binary, ZipMethod::Bzip2},
                                                    {"empty", "", ZipMethod::Deflate}});
    ZipReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_EQ(reader.memberNames(), (std::vector<std::string>{"stored.bin", "deflated.txt", "packed.bz2", "empty"}));
    EXPECT_EQ(reader.read("stored.bin", 1 << 20), binary);
    EXPECT_EQ(reader.read("deflated.txt", 1 << 20), std::string(3000, 'x'));
    EXPECT_EQ(reader.read("packed.bz2", 1 << 20), binary + binary);
    EXPECT_EQ(reader.read("empty", 0), std::string());

    // Names are exact: another letter case is another member.
    EXPECT_TRUE(reader.contains("stored.bin"));
    EXPECT_FALSE(reader.contains("STORED.BIN"));
    ZipError error = ZipError::None;
    EXPECT_FALSE(reader.read("Stored.bin", 1 << 20, &error));
    EXPECT_EQ(error, ZipError::NoSuchMember);
}

TEST_F(ZipArchiveTest, SizeCapIsCheckedBeforeReading)
{
    const std::string path = writeArchive("a.zip", {{"big", std::string(1000, 'a'), ZipMethod::Deflate}});
    ZipReader reader;
    ASSERT_TRUE(reader.open(path));
    ZipError error = ZipError::None;
    EXPECT_FALSE(reader.read("big", 999, &error));
    EXPECT_EQ(error, ZipError::TooLarge);
    EXPECT_EQ(reader.read("big", 1000, &error)->size(), 1000u);
}

TEST_F(ZipArchiveTest, FilesThatAreNoArchivesAreRefused)
{
    const std::string good = writeArchive("good.zip", {{"m", std::string(500, 'q'), ZipMethod::Deflate}});
    std::string bytes = *platform::readFile(good);
    ASSERT_TRUE(platform::writeFileAtomically(pathOf("text.zip"), "just some text, no archive"));
    ASSERT_TRUE(platform::writeFileAtomically(pathOf("cut.zip"), bytes.substr(0, bytes.size() / 2)));
    ASSERT_TRUE(platform::writeFileAtomically(pathOf("empty.zip"), ""));

    const struct {
        std::string path;
        ZipError expected;
    } cases[] = {
        {pathOf("missing.zip"), ZipError::CannotOpen},
        {pathOf("text.zip"), ZipError::NotAnArchive},
        {pathOf("cut.zip"), ZipError::NotAnArchive},
        {pathOf("empty.zip"), ZipError::NotAnArchive},
    };
    for (const auto &c : cases) {
        ZipReader reader;
        ZipError error = ZipError::None;
        EXPECT_FALSE(reader.open(c.path, &error)) << c.path;
        EXPECT_EQ(error, c.expected) << c.path;
        EXPECT_FALSE(reader.contains("m"));
        EXPECT_FALSE(reader.read("m", 1000));
    }
}

TEST_F(ZipArchiveTest, DamagedDataAndUnknownMethodsAreRefused)
{
    const std::string path = writeArchive("a.zip", {{"m", std::string(4000, 'z'), ZipMethod::Store}});
    const std::string bytes = *platform::readFile(path);

    std::string flipped = bytes;
    flipped[30 + 1 + 100] ^= 0x55; // inside the stored data, after the local header and name
    ASSERT_TRUE(platform::writeFileAtomically(pathOf("flipped.zip"), flipped));
    ZipReader reader;
    ASSERT_TRUE(reader.open(pathOf("flipped.zip")));
    ZipError error = ZipError::None;
    EXPECT_FALSE(reader.read("m", 1 << 20, &error));
    EXPECT_EQ(error, ZipError::Damaged);

    // LZMA and an unassigned number: neither is a method the branding archive may use.
    for (uint16_t method : {uint16_t(14), uint16_t(77)}) {
        std::string patched = bytes;
        patchMethod(patched, method);
        ASSERT_TRUE(platform::writeFileAtomically(pathOf("method.zip"), patched));
        ASSERT_TRUE(reader.open(pathOf("method.zip")));
        EXPECT_FALSE(reader.read("m", 1 << 20, &error)) << method;
        EXPECT_EQ(error, ZipError::UnsupportedCompression) << method;
    }
}

TEST_F(ZipArchiveTest, EncryptedMembersAreRefused)
{
    if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) && !zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        GTEST_SKIP() << "this libzip cannot write encrypted members";
    const uint16_t method = zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    int code = 0;
    zip_t *archive = zip_open(pathOf("enc.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    static const char kData[] = "secret branding";
    zip_source_t *source = zip_source_buffer(archive, kData, sizeof kData - 1, 0);
    const zip_int64_t index = zip_file_add(archive, "settings.dat", source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), method, "pw"), 0);
    ASSERT_EQ(zip_close(archive), 0);

    ZipReader reader;
    ASSERT_TRUE(reader.open(pathOf("enc.zip")));
    EXPECT_TRUE(reader.contains("settings.dat"));
    ZipError error = ZipError::None;
    EXPECT_FALSE(reader.read("settings.dat", 1 << 20, &error));
    EXPECT_EQ(error, ZipError::Encrypted);
}

TEST_F(ZipArchiveTest, UncommittedWriterLeavesNoFile)
{
    {
        ZipWriter writer;
        ASSERT_TRUE(writer.open(pathOf("never.zip")));
        ASSERT_TRUE(writer.add("m", "data"));
    }
    EXPECT_FALSE(platform::readFile(pathOf("never.zip")));
}

} // namespace
