// CRC-32 and the file check value.
#include "core/text/Checksum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The byte-at-a-time definition, on the raw register.
uint32_t referenceUpdate(uint32_t crc, const std::string &text)
{
    // Each byte is XORed into the low end of the register and then shifted out over eight
    // single-bit steps. Whenever the bit shifted out is set, the polynomial is folded in. This
    // slow form is the reference that the library routines must match.
    for (unsigned char b : text) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    // The register is returned as it stands, with no complement, so each caller picks both the
    // start value and the final step.
    return crc;
}

// Starts at all ones and complements at the end. For "" the loop does nothing, and ~0xFFFFFFFF
// gives 0, which is the first known value below.
uint32_t referenceCrc(const std::string &text) { return ~referenceUpdate(0xFFFFFFFFu, text); }

// Crc32OfText must apply the start value and the final complement itself, so these expectations
// are whole CRC-32 results.
TEST(Crc32, KnownValues)
{
    struct Case {
        std::string text;
        uint32_t crc;
    };
    // The last two cases use 32 zero bytes and 32 0xFF bytes, so a byte with its high bit set is
    // not sign-extended into the register.
    const Case cases[] = {
        {"", 0u},
        {"a", 0xE8B7BE43u},
        {"abc", 0x352441C2u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
        {std::string(32, '\xFF'), 0xFF6CAB0Bu},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Crc32OfText(c.text), c.crc) << c.text;
}

TEST(Crc32, RawRegisterAsThePeerToPeerTrailerUsesIt)
{
    // Started at 0 and not complemented: "abc" gives the trailer D0 98 65 CA.
    struct Case {
        uint32_t start;
        std::string text;
        uint32_t register_;
    };
    // Read lowest byte first, 0xCA6598D0 is D0 98 65 CA, the trailer in the comment above.
    // Starting at all ones without the complement gives the complement of the check value, so
    // Crc32Update never complements.
    const Case cases[] = {
        {0u, "abc", 0xCA6598D0u},
        {0u, "", 0u},
        {0xFFFFFFFFu, "123456789", ~0xCBF43926u},
        {0x12345678u, "running", referenceUpdate(0x12345678u, "running")},
    };
    for (const Case &c : cases) {
        uint32_t crc = c.start;
        // Empty text skips the call entirely, so the empty case only checks that the start value
        // passes through unchanged.
        if (!c.text.empty())
            Crc32Update(c.text.data(), c.text.size(), crc);
        EXPECT_EQ(crc, c.register_) << c.text;
    }
}

TEST(Crc32, MatchesBytewiseDefinitionAtEveryLengthAndAlignment)
{
    std::string data;
    // The cast keeps i*7+3 modulo 256, which alone would repeat every 256 bytes. Adding i>>9
    // shifts the pattern every 512 bytes, so long runs are not periodic.
    for (int i = 0; i < 70000; ++i)
        data.push_back(static_cast<char>(i * 7 + 3 + (i >> 9)));
    // Offsets 0 to 7 cover every start remainder modulo 8. Lengths 0, 13, …, 299 cover short and
    // odd tails.
    for (size_t offset = 0; offset < 8; ++offset)
        for (size_t len = 0; len <= 300; len += 13)
            EXPECT_EQ(Crc32OfText(data.substr(offset, len)), referenceCrc(data.substr(offset, len)));
    // These lengths sit on either side of 4096 and 65536 and reach up to most of the buffer (1 +
    // 69993 ≤ 70000). Offset 1 keeps the start unaligned.
    for (size_t len : {4095u, 4096u, 4097u, 4103u, 9999u, 65536u, 69993u})
        EXPECT_EQ(Crc32OfText(data.substr(1, len)), referenceCrc(data.substr(1, len))) << len;
}

TEST(Crc32, UpdateInPiecesEqualsWhole)
{
    const std::string text = "running value across several calls";
    // The running register starts at all ones and is carried through three pieces of 5 bytes, 1
    // byte and the rest. Only the final result is complemented.
    uint32_t crc = 0xFFFFFFFFu;
    Crc32Update(text.data(), 5, crc);
    Crc32Update(text.data() + 5, 1, crc);
    Crc32Update(text.data() + 6, text.size() - 6, crc);
    EXPECT_EQ(~crc, Crc32OfText(text));
}

class FileCheckValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps test processes that run at the same time apart.
        // The "other" subfolder is needed by the two-path test.
        m_dir = fs::temp_directory_path() / ("zelvo_crc_" + std::to_string(::getpid()));
        fs::create_directories(m_dir / "other");
    }
    // Removes the folder and everything written in it, even after a failed expectation.
    void TearDown() override { fs::remove_all(m_dir); }

    std::string write(const fs::path &path, const std::string &bytes)
    {
        // Binary mode keeps bytes such as 0x00 and 0xFF as they are. The temporary stream closes
        // at the end of the statement, so the file is complete before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path m_dir;
};

TEST_F(FileCheckValueTest, NameAndDecimalBytes)
{
    const std::string name = write(m_dir / "f.bin", std::string("\x07\x00\xff", 3));
    // The bytes 7, 0 and 255 become the decimal texts "7", "0" and "255". These are appended to
    // the path as "70255", and the CRC-32 of that text is returned in decimal.
    EXPECT_EQ(FileCheckValue(name), std::to_string(Crc32OfText(name + "70255")));
}

TEST_F(FileCheckValueTest, OnlyTheFirst8KiBCount)
{
    std::string big(10000, 'a');
    const std::string name = write(m_dir / "big.bin", big);
    std::string expected = name;
    // Of the 10000 bytes of 'a' (97), only the first 8192 add their "97".
    for (int i = 0; i < 8192; ++i)
        expected += "97";
    EXPECT_EQ(FileCheckValue(name), std::to_string(Crc32OfText(expected)));
}

TEST_F(FileCheckValueTest, SameFileUnderTwoPathsDiffers)
{
    const std::string a = write(m_dir / "same.bin", "content");
    const std::string b = write(m_dir / "other" / "same.bin", "content");
    // The path is part of the checked text, so equal content under different paths gives different
    // values.
    EXPECT_NE(FileCheckValue(a), FileCheckValue(b));
}

TEST_F(FileCheckValueTest, MissingOrUnreadableFileThrows)
{
    EXPECT_THROW(FileCheckValue((m_dir / "missing").string()), std::system_error);
    // Both a missing file and a folder must throw rather than return a value.
    EXPECT_THROW(FileCheckValue(m_dir.string()), std::system_error); // a folder
}

TEST_F(FileCheckValueTest, SparseFileOver4GiB)
{
    // Sizes are 64-bit: a file past 4 GiB still gives the value of its first 8 KiB.
    const std::string name = write(m_dir / "sparse.bin", "head");
    std::error_code ec;
    // 5 << 30 bytes is 5 GiB. The extended part reads back as zero bytes.
    fs::resize_file(name, (5ull << 30), ec);
    // Some file systems refuse the resize. The test is then skipped instead of failed.
    if (ec)
        GTEST_SKIP() << "no sparse files here";
    std::string expected = name + "10410197100"; // h e a d
    // The bytes after "head" up to 8192 are zeros, and each adds the single digit "0".
    for (int i = 4; i < 8192; ++i)
        expected += "0";
    EXPECT_EQ(FileCheckValue(name), std::to_string(Crc32OfText(expected)));
}

} // namespace
