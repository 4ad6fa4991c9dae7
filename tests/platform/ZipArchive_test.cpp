// The branding archive container: methods, caps and refused archives.
#include "platform/FileIo.h"
#include "platform/ZipArchive.h"
#include "tests/support/TempHome.h"
#include "tools/ZipWriter.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <cstring>
#include <functional>

using platform::ZipError;
using platform::ZipReader;
using tools::ZipMethod;
using tools::ZipWriter;

namespace {

// Each test writes its archives under the temporary home of TempHomeTest; writeArchive records a
// failure of any writer step as a test failure but still returns the path.
class ZipArchiveTest : public TempHomeTest {
protected:
    // The name is appended to the home path as it stands, with no separator added.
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
        // The method is a 2-byte field at offset 8 of each local header and offset 10 of each
        // directory record; every copy of either signature is patched so both headers agree.
        for (size_t at = 0; (at = bytes.find("PK\x03\x04", at)) != std::string::npos; at += 4)
            std::memcpy(&bytes[at + 8], &method, 2);
        for (size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4)
            std::memcpy(&bytes[at + 10], &method, 2);
    }
};

TEST_F(ZipArchiveTest, ReadsEveryAllowedMethodBackExactly)
{
    // Varied bytes, so the stored, deflated and bzip2 members carry data that does not reduce to
    // one repeated byte.
    std::string binary;
    for (int i = 0; i < 5000; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xFF));
    const std::string path = writeArchive("a.zip", {{"stored.bin", binary, ZipMethod::Store},
                                                    {"deflated.txt", std::string(3000, 'x'), ZipMethod::Deflate},
                                                    {"packed.bz2", binary + binary, ZipMethod::Bzip2},
                                                    {"empty", "", ZipMethod::Deflate}});
    ZipReader reader;
    ASSERT_TRUE(reader.open(path));
    // Member names come back in the order they were written.
    EXPECT_EQ(reader.memberNames(), (std::vector<std::string>{"stored.bin", "deflated.txt", "packed.bz2", "empty"}));
    EXPECT_EQ(reader.read("stored.bin", 1 << 20), binary);
    EXPECT_EQ(reader.read("deflated.txt", 1 << 20), std::string(3000, 'x'));
    EXPECT_EQ(reader.read("packed.bz2", 1 << 20), binary + binary);
    // A cap of 0 admits a member of length 0, and the result is an empty string, not an absent
    // one.
    EXPECT_EQ(reader.read("empty", 0), std::string());

    // Names are exact: another letter case is another member.
    EXPECT_TRUE(reader.contains("stored.bin"));
    EXPECT_FALSE(reader.contains("STORED.BIN"));
    ZipError error = ZipError::None;
    // A name differing only in letter case reads as absent and sets NoSuchMember through the error
    // pointer.
    EXPECT_FALSE(reader.read("Stored.bin", 1 << 20, &error));
    EXPECT_EQ(error, ZipError::NoSuchMember);
}

TEST_F(ZipArchiveTest, SizeCapIsCheckedBeforeReading)
{
    const std::string path = writeArchive("a.zip", {{"big", std::string(1000, 'a'), ZipMethod::Deflate}});
    ZipReader reader;
    ASSERT_TRUE(reader.open(path));
    ZipError error = ZipError::None;
    // The member holds 1000 bytes: a cap of 999 fails with TooLarge, a cap of 1000 succeeds, so a
    // size equal to the cap passes.
    EXPECT_FALSE(reader.read("big", 999, &error));
    EXPECT_EQ(error, ZipError::TooLarge);
    EXPECT_EQ(reader.read("big", 1000, &error)->size(), 1000u);
}

TEST_F(ZipArchiveTest, FilesThatAreNoArchivesAreRefused)
{
    const std::string good = writeArchive("good.zip", {{"m", std::string(500, 'q'), ZipMethod::Deflate}});
    std::string bytes = *platform::readFile(good);
    ASSERT_TRUE(platform::writeFileAtomically(pathOf("text.zip"), "just some text, no archive"));
    // Half of a valid archive loses its directory and end record.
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
        // After a failed open the reader reports no members and reads nothing.
        EXPECT_FALSE(reader.contains("m"));
        EXPECT_FALSE(reader.read("m", 1000));
    }
}

TEST_F(ZipArchiveTest, DamagedDataAndUnknownMethodsAreRefused)
{
    // A stored member, so its 4000 bytes sit unchanged in the file and can be damaged at a known
    // place.
    const std::string path = writeArchive("a.zip", {{"m", std::string(4000, 'z'), ZipMethod::Store}});
    const std::string bytes = *platform::readFile(path);

    std::string flipped = bytes;
    // A local header is 30 bytes and the name "m" is 1, so this flips data byte 100; the check of
    // the data then fails and the read reports Damaged.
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
        // Both headers get the same method, so the method is the only thing wrong with the member.
        patchMethod(patched, method);
        ASSERT_TRUE(platform::writeFileAtomically(pathOf("method.zip"), patched));
        // The same reader is opened again on the new file, replacing the archive it had.
        ASSERT_TRUE(reader.open(pathOf("method.zip")));
        EXPECT_FALSE(reader.read("m", 1 << 20, &error)) << method;
        EXPECT_EQ(error, ZipError::UnsupportedCompression) << method;
    }
}

TEST_F(ZipArchiveTest, EncryptedMembersAreRefused)
{
    // The test needs libzip to write at least one of the two encryption methods.
    if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1) && !zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        GTEST_SKIP() << "this libzip cannot write encrypted members";
    // AES-256 is used where available, otherwise the traditional method.
    const uint16_t method = zip_encryption_method_supported(ZIP_EM_AES_256, 1) ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    int code = 0;
    zip_t *archive = zip_open(pathOf("enc.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    static const char kData[] = "secret branding";
    // The buffer is not freed by libzip and must outlive zip_close; it is static, and its
    // terminating NUL is left out.
    zip_source_t *source = zip_source_buffer(archive, kData, sizeof kData - 1, 0);
    const zip_int64_t index = zip_file_add(archive, "settings.dat", source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), method, "pw"), 0);
    ASSERT_EQ(zip_close(archive), 0);

    ZipReader reader;
    ASSERT_TRUE(reader.open(pathOf("enc.zip")));
    // An encrypted member is still listed; only reading it is refused.
    EXPECT_TRUE(reader.contains("settings.dat"));
    ZipError error = ZipError::None;
    EXPECT_FALSE(reader.read("settings.dat", 1 << 20, &error));
    EXPECT_EQ(error, ZipError::Encrypted);
}

// Hostile and unusual archives: what the reader meets in a file it did not write. The base
// holds "a" (deflated) and then "b" (stored); each case changes a few bytes of it.
class ZipHostileTest : public ZipArchiveTest {
protected:
    // Fixed parts of a local header and of a directory record, before the name.
    static constexpr size_t kLocalSize = 30;
    static constexpr size_t kCentralSize = 46;

    // File offsets of both headers of a and b and of the end record, found once per test in SetUp.
    struct Layout {
        size_t localA = 0, localB = 0, centralA = 0, centralB = 0, end = 0;
    };

    // Zip fields are little-endian: low byte first.
    static void put16(std::string &bytes, size_t at, uint16_t value)
    {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
    }
    static void put32(std::string &bytes, size_t at, uint32_t value)
    {
        put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
        put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
    }
    // Reads a little-endian 32-bit field by starting from its highest byte.
    static uint32_t get32(const std::string &bytes, size_t at)
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
        return value;
    }
    // Both headers of one member: the local one and its directory record.
    static void putBoth(std::string &bytes, size_t local, size_t central, size_t localField, uint32_t value, int width)
    {
        // From the version field onward a directory record's fields sit 2 bytes later than the
        // local header's: the flags at local 6 are at 8, the CRC at local 14 at 16.
        const size_t centralField = localField + 2; // a directory record has "made by" in front
        if (width == 2) {
            put16(bytes, local + localField, static_cast<uint16_t>(value));
            put16(bytes, central + centralField, static_cast<uint16_t>(value));
        } else {
            put32(bytes, local + localField, value);
            put32(bytes, central + centralField, value);
        }
    }

    // 1500 repeated letters plus a tail, so a deflates to far fewer bytes than its 1535 and a
    // wrong size shows up in the data.
    static const std::string &content()
    {
        static const std::string text = [] {
            std::string t(1500, 'a');
            t.append("tail of a, not repeated: 0123456789");
            return t;
        }();
        return text;
    }

    void SetUp() override
    {
        ZipArchiveTest::SetUp();
        m_base = *platform::readFile(
            writeArchive("base.zip", {{"a", content(), ZipMethod::Deflate}, {"b", "hello stored", ZipMethod::Store}}));
        m_at.localA = 0;
        // b's local header is the next local signature after a's, searched from past a's own.
        m_at.localB = m_base.find("PK\x03\x04", 4);
        m_at.centralA = m_base.find("PK\x01\x02");
        m_at.centralB = m_base.find("PK\x01\x02", m_at.centralA + 4);
        // The base has no archive comment, so its end record is exactly the last 22 bytes; the
        // assert checks its signature.
        m_at.end = m_base.size() - 22;
        ASSERT_EQ(get32(m_base, m_at.end), 0x06054b50u);
    }

    std::string m_base;
    Layout m_at;
};

TEST_F(ZipHostileTest, ForgedCountsOffsetsAndHeadersAreRefused)
{
    using Mutate = std::function<void(std::string &, const Layout &)>;
    // None as the open outcome means open succeeds and the members are then read.
    const ZipError kOpens = ZipError::None;
    const struct {
        const char *what;
        Mutate mutate;
        ZipError atOpen;
        ZipError readingA; // when it opens
    } cases[] = {
        {"untouched", [](std::string &, const Layout &) {}, kOpens, ZipError::None},
        {"directory offset past the file", [](std::string &b, const Layout &at) { put32(b, at.end + 16, 0x7FFFFFF0); },
         ZipError::NotAnArchive, ZipError::None},
        {"directory larger than the file", [](std::string &b, const Layout &at) { put32(b, at.end + 12, 1u << 30); },
         ZipError::NotAnArchive, ZipError::None},
        {"more entries than the directory can hold",
         [](std::string &b, const Layout &at) {
             // Offsets 8 and 10 of the end record are the entry counts for this disk and in total;
             // the directory holds only 2.
             put16(b, at.end + 8, 1000);
             put16(b, at.end + 10, 1000);
         },
         ZipError::NotAnArchive, ZipError::None},
        {"fewer entries than the directory holds",
         [](std::string &b, const Layout &at) {
             put16(b, at.end + 8, 1);
             put16(b, at.end + 10, 1);
         },
         ZipError::NotAnArchive, ZipError::None},
        {"name length past the record", [](std::string &b, const Layout &at) { put16(b, at.centralB + 28, 0xF000); },
         ZipError::NotAnArchive, ZipError::None},
        {"local header past the directory",
         [](std::string &b, const Layout &at) { put32(b, at.centralB + 42, static_cast<uint32_t>(at.centralA)); },
         ZipError::NotAnArchive, ZipError::None},
        {"two members on one local header", [](std::string &b, const Layout &at) { put32(b, at.centralB + 42, 0); },
         ZipError::NotAnArchive, ZipError::None},
        {"packed data reaching into the next member",
         [](std::string &b, const Layout &at) { putBoth(b, at.localA, at.centralA, 18, get32(b, 18) + 8, 4); },
         ZipError::NotAnArchive, ZipError::None},
        {"zip64 size marker", [](std::string &b, const Layout &at) { put32(b, at.centralA + 24, 0xFFFFFFFF); },
         ZipError::NotAnArchive, ZipError::None},
        {"split archive", [](std::string &b, const Layout &at) { put16(b, at.end + 4, 1); }, ZipError::NotAnArchive,
         ZipError::None},
        {"one name twice",
         [](std::string &b, const Layout &at) {
             // Names are one byte long, so changing b's name byte in both headers to "a" gives two
             // members of that name.
             b[at.localB + 30] = 'a';
             b[at.centralB + 46] = 'a';
         },
         ZipError::NotAnArchive, ZipError::None},
        {"comment length beyond the end", [](std::string &b, const Layout &at) { put16(b, at.end + 20, 5); },
         ZipError::NotAnArchive, ZipError::None},
        {"a comment that holds an end record's signature",
         [](std::string &b, const Layout &at) {
             // The comment starts with a full 22-byte end record of zeros; the length field is set
             // so the real end record still accounts for the whole file, and the archive must
             // open.
             std::string comment("PK\x05\x06", 4);
             comment.append(18, '\0');
             comment.append("branding");
             put16(b, at.end + 20, static_cast<uint16_t>(comment.size()));
             b += comment;
         },
         kOpens, ZipError::None},
        {"local name unlike the directory's", [](std::string &b, const Layout &at) { b[at.localA + 30] = 'x'; }, kOpens,
         ZipError::Damaged},
        {"local method unlike the directory's", [](std::string &b, const Layout &at) { put16(b, at.localA + 8, 0); },
         kOpens, ZipError::Damaged},
        {"local signature broken", [](std::string &b, const Layout &at) { b[at.localA + 3] = 9; }, kOpens,
         ZipError::Damaged},
        {"local extra field pushing the data into the next member",
         [](std::string &b, const Layout &at) { put16(b, at.localA + 28, 40); }, kOpens, ZipError::Damaged},
        {"declared size one more than the stream gives",
         [](std::string &b, const Layout &at) {
             // Offset 22 is the uncompressed size: 1536 declared against the 1535 the stream
             // yields.
             putBoth(b, at.localA, at.centralA, 22, static_cast<uint32_t>(content().size() + 1), 4);
         },
         kOpens, ZipError::Damaged},
        {"declared size one less than the stream gives",
         [](std::string &b, const Layout &at) {
             putBoth(b, at.localA, at.centralA, 22, static_cast<uint32_t>(content().size() - 1), 4);
         },
         kOpens, ZipError::Damaged},
        {"packed data cut short",
         [](std::string &b, const Layout &at) { putBoth(b, at.localA, at.centralA, 18, 3, 4); }, kOpens,
         ZipError::Damaged},
        {"CRC of other data", [](std::string &b, const Layout &at) { putBoth(b, at.localA, at.centralA, 14, 1234, 4); },
         kOpens, ZipError::Damaged},
        {"CRC and sizes in a data descriptor",
         [](std::string &b, const Layout &at) {
             // Flag bit 3 moves CRC and sizes to a descriptor; the local fields are zeroed while
             // the directory keeps the real values, and a must still read correctly.
             putBoth(b, at.localA, at.centralA, 6, 1u << 3, 2);
             for (size_t field : {14, 18, 22})
                 put32(b, at.localA + field, 0);
         },
         kOpens, ZipError::None},
        {"encryption flag", [](std::string &b, const Layout &at) { putBoth(b, at.localA, at.centralA, 6, 1, 2); },
         kOpens, ZipError::Encrypted},
        {"AES method", [](std::string &b, const Layout &at) { putBoth(b, at.localA, at.centralA, 8, 99, 2); }, kOpens,
         ZipError::Encrypted},
    };
    for (const auto &c : cases) {
        // Each case changes a fresh copy of the base.
        std::string bytes = m_base;
        c.mutate(bytes, m_at);
        ASSERT_TRUE(platform::writeFileAtomically(pathOf("hostile.zip"), bytes));
        ZipReader reader;
        // Starting from CannotOpen, the check below shows open sets the error to None when it
        // succeeds.
        ZipError error = ZipError::CannotOpen;
        // open must succeed exactly for the cases expected to open.
        EXPECT_EQ(reader.open(pathOf("hostile.zip"), &error), c.atOpen == kOpens) << c.what;
        EXPECT_EQ(error, c.atOpen) << c.what;
        if (c.atOpen != kOpens)
            continue;
        // The error from reading a is compared for every case, including None for those that
        // succeed.
        const std::optional<std::string> a = reader.read("a", 1 << 20, &error);
        EXPECT_EQ(error, c.readingA) << c.what;
        if (c.readingA == ZipError::None)
            EXPECT_EQ(a, content()) << c.what;
        else
            EXPECT_FALSE(a) << c.what;
        // Whatever is wrong with a, b must still read back, so a fault in one member does not
        // spoil the others.
        EXPECT_EQ(reader.read("b", 100), "hello stored") << c.what; // its neighbour stays readable
    }
}

// Archives of other packers carry extra fields, comments and attributes ours never
// writes.
TEST_F(ZipHostileTest, ReadsLibzipsExtras)
{
    // An archive made by libzip with bzip2, an extra field in both headers, a member comment and
    // an archive comment, none of which ZipWriter writes.
    int code = 0;
    zip_t *archive = zip_open(pathOf("theirs.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    const std::string data = content();
    // libzip does not free the buffer; data stays alive past zip_close.
    zip_source_t *source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "settings.dat", source, 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_BZIP2, 9), 0);
    static const zip_uint8_t kExtra[] = {1, 2, 3, 4, 5};
    // Five bytes under an arbitrary field id, added new to both the local header and the directory
    // record.
    ASSERT_EQ(zip_file_extra_field_set(archive, static_cast<zip_uint64_t>(index), 0xCAFE, ZIP_EXTRA_FIELD_NEW, kExtra,
                                       sizeof kExtra, ZIP_FL_LOCAL | ZIP_FL_CENTRAL),
              0);
    ASSERT_EQ(zip_file_set_comment(archive, static_cast<zip_uint64_t>(index), "member note", 11, 0), 0);
    // With an archive comment the end record is no longer the file's last 22 bytes, so the reader
    // has to find it further back.
    ASSERT_EQ(zip_set_archive_comment(archive, "archive note", 12), 0);
    ASSERT_EQ(zip_close(archive), 0);

    ZipReader reader;
    ASSERT_TRUE(reader.open(pathOf("theirs.zip")));
    // The member reads back exactly despite the extras and comments.
    EXPECT_EQ(reader.read("settings.dat", 1 << 20), data);
}

} // namespace
