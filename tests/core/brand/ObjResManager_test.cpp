// The branding archive reader: pictures, settings keys and their fallbacks, damaged archives.
#include "core/brand/ObjResManager.h"

#include "platform/FileIo.h"
#include "platform/Paths.h"
#include "tools/ZipWriter.h"

#include "tests/support/TempHome.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using tools::ZipMethod;

namespace {

// Saves the image into an in-memory buffer in the given format and returns the bytes. A failed
// save is reported as a test failure tagged with the format, but the function still returns
// whatever bytes were written.
std::string encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

QImage solid(int width, int height, QColor color)
{
    // RGB32 has no alpha channel, so a filled pixel reads back as exactly the fill color; the
    // exact pixel check on the PNG alert logo depends on that, while the lossy JPG is checked only
    // by size.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

struct Member {
    std::string name;
    std::string data;
    ZipMethod method = ZipMethod::Deflate;
};

class ObjResManagerTest : public TempHomeTest {
protected:
    std::string archive(const std::vector<Member> &members)
    {
        // Every call writes to the same path in the temporary home, so a later archive replaces an
        // earlier one.
        const std::string path = m_home.path() + "resdata.zlr";
        tools::ZipWriter writer;
        std::string error;
        EXPECT_TRUE(writer.open(path, &error)) << error;
        // Members go into the archive in list order, each with its own compression method, so one
        // archive can mix stored, deflated and bzip2 members.
        for (const Member &m : members)
            EXPECT_TRUE(writer.add(m.name, m.data, m.method, &error)) << error;
        EXPECT_TRUE(writer.commit(&error)) << error;
        return path;
    }

    // The six client pictures, each of its own size so a mix-up shows.
    static std::vector<Member> clientPictures()
    {
        // Two members are stored and the rest deflated, so the reader is exercised with both
        // methods.
        return {
            {"img_tab_bg.bmp", encode(solid(30, 20, Qt::gray), "BMP")},
            {"program_icon.ico", encode(solid(32, 32, Qt::blue), "ICO")},
            {"app_logo.png", encode(solid(40, 10, Qt::green), "PNG"), ZipMethod::Store},
            {"about_box.png", encode(solid(50, 12, Qt::white), "PNG")},
            {"usr_prof_unknown.jpg", encode(solid(24, 24, Qt::black), "JPG"), ZipMethod::Store},
            {"alert_logo.png", encode(solid(16, 16, Qt::red), "PNG")},
        };
    }

    // These are the values a manager keeps when it reads no settings.dat at all. SkinName stays
    // empty here, whereas a settings.dat that lacks a skin name yields a fallback name.
    static void expectDefaults(const TObjResManager &res)
    {
        EXPECT_EQ(res.CustId, -1);
        EXPECT_EQ(res.ExtPartnerId(), 0);
        EXPECT_TRUE(res.CustName.isEmpty());
        EXPECT_TRUE(res.SkinName.isEmpty());
        EXPECT_EQ(res.TabColor, clBtnFace);
        EXPECT_FALSE(res.TabColorApplies());
        EXPECT_TRUE(res.LinkHelp.isEmpty() && res.LinkForum.isEmpty() && res.LinkWeb.isEmpty());
        EXPECT_FALSE(res.UseReg);
        EXPECT_FALSE(res.AdBox);
        EXPECT_TRUE(res.AdServer.isEmpty());
        EXPECT_EQ(res.AboutHeight, -1);
        EXPECT_EQ(res.AboutTextTop, -1);
    }
};

// A full archive loads with no problems, and every picture and key lands in its own accessor.
TEST_F(ObjResManagerTest, LoadsEveryPictureAndKey)
{
    std::vector<Member> members = clientPictures();
    members.push_back({"settings.dat",
                       "CUST_ID=42\r\nCUST_NAME=Kestrel Phone\r\nSKIN_NAME=Blue\r\nTAB_COLOR=clSkyBlue\r\n"
                       "LINK_HELP=https://help.example\r\nLINK_FORUM=https://forum.example\r\n"
                       "LINK_WEB=https://www.example/\r\nUSE_REG=1\r\nAD_BOX=1\r\nAD_SERVER=ads.example\r\n"
                       "ABOUT_HEIGHT=365\r\nABOUT_TT=130\r\n"});
    TObjResManager res;
    // A return value of 0 alone proves nothing, because a missing archive also returns 0; success
    // is judged by Problems() staying empty.
    EXPECT_EQ(res.LoadResourceFile(archive(members)), 0);
    EXPECT_TRUE(res.Problems().isEmpty()) << res.Problems().join("; ").toStdString();

    EXPECT_EQ(res.TabBackground().size(), QSize(30, 20));
    // The ICO encoded above holds a single image, so exactly one icon size is expected.
    ASSERT_EQ(res.ProgramIcon().size(), 1);
    EXPECT_EQ(res.ProgramIcon().first().size(), QSize(32, 32));
    EXPECT_EQ(res.AppLogo().size(), QSize(40, 10));
    EXPECT_EQ(res.AboutBox().size(), QSize(50, 12));
    EXPECT_EQ(res.UnknownProfilePicture().size(), QSize(24, 24));
    EXPECT_EQ(res.AlertLogo().size(), QSize(16, 16));
    EXPECT_EQ(res.AlertLogo().pixelColor(3, 3), QColor(Qt::red));
    // The archive has no update_box.png, so the update box stays null.
    EXPECT_TRUE(res.UpdateBox().isNull());

    EXPECT_EQ(res.CustId, 42);
    // The partner id follows CustId when CustId is non-negative.
    EXPECT_EQ(res.ExtPartnerId(), 42);
    EXPECT_EQ(res.CustName, "Kestrel Phone");
    EXPECT_EQ(res.SkinName, "Blue");
    // The named color resolves to a fixed TColor value, and a TAB_COLOR other than the default
    // makes TabColorApplies() true.
    EXPECT_EQ(res.TabColor, 0xF0CAA6);
    EXPECT_TRUE(res.TabColorApplies());
    EXPECT_EQ(res.LinkHelp, "https://help.example");
    EXPECT_EQ(res.LinkForum, "https://forum.example");
    EXPECT_EQ(res.LinkWeb, "https://www.example/");
    EXPECT_TRUE(res.UseReg);
    EXPECT_TRUE(res.AdBox);
    EXPECT_EQ(res.AdServer, "ads.example");
    EXPECT_EQ(res.AboutHeight, 365);
    EXPECT_EQ(res.AboutTextTop, 130);
}

TEST_F(ObjResManagerTest, SettingsValuesAndTheirFallbacks)
{
    // Each row is one settings.dat text and the values expected after loading it. The problems
    // column marks whether at least one problem is reported.
    const struct {
        const char *settings;
        int custId;
        QString skinName;
        TColor tabColor;
        bool adBox;
        QString adServer;
        int aboutHeight;
        int aboutTextTop;
        bool problems;
    } cases[] = {
        // A missing or unreadable number keeps its default and the later keys are still read.
        {"SKIN_NAME=S\nABOUT_HEIGHT=10", -1, "S", clBtnFace, false, "", 10, -1, true},
        {"cust_id=5\nABOUT_TT=3", -1, "ZelvoSkin", clBtnFace, false, "", -1, 3, true},
        {"CUST_ID=abc\nAD_BOX=1\nAD_SERVER=x", -1, "ZelvoSkin", clBtnFace, true, "x", -1, -1, true},
        {"CUST_ID=$10\nABOUT_HEIGHT=tall\nABOUT_TT=7", 16, "ZelvoSkin", clBtnFace, false, "", -1, 7, true},
        // Flags are true only for "1"; AD_SERVER is read only with the ad box.
        {"CUST_ID=1\nAD_BOX=yes\nAD_SERVER=x", 1, "ZelvoSkin", clBtnFace, false, "", -1, -1, false},
        {"CUST_ID=1\nAD_BOX=1", 1, "ZelvoSkin", clBtnFace, true, "", -1, -1, false},
        // Empty values keep the defaults; ABOUT_HEIGHT=0 and -5 are taken as they stand.
        {"CUST_ID=1\nSKIN_NAME=\nTAB_COLOR=\nABOUT_HEIGHT=", 1, "ZelvoSkin", clBtnFace, false, "", -1, -1, false},
        {"CUST_ID=1\nABOUT_HEIGHT=0\nABOUT_TT=-5", 1, "ZelvoSkin", clBtnFace, false, "", 0, -5, false},
        {"CUST_ID=1\nTAB_COLOR=clBtnFace", 1, "ZelvoSkin", clBtnFace, false, "", -1, -1, false},
        {"CUST_ID=1\nTAB_COLOR=$00FF0000", 1, "ZelvoSkin", 0xFF0000, false, "", -1, -1, false},
        {"CUST_ID=1\nTAB_COLOR=ultramarine", 1, "ZelvoSkin", clBtnFace, false, "", -1, -1, true},
        {"CUST_ID=-3", -3, "ZelvoSkin", clBtnFace, false, "", -1, -1, false},
    };
    // A fresh manager for each case keeps values from leaking between rows. The archive holds only
    // settings.dat, so no picture problems can appear.
    for (const auto &c : cases) {
        TObjResManager res;
        res.LoadResourceFile(archive({{"settings.dat", c.settings}}));
        // The trace is active for every expectation below it in this iteration, so a failure names
        // the settings text. Traced example: "CUST_ID=$10" gives 16, so a leading $ reads the
        // number as hex. "ABOUT_HEIGHT=tall" fails and keeps -1, and reading still goes on to
        // ABOUT_TT=7.
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(res.CustId, c.custId);
        // The partner id clamps a negative CustId to 0. For example, CUST_ID=-3 gives
        // ExtPartnerId() 0 while CustId stays -3.
        EXPECT_EQ(res.ExtPartnerId(), std::max(c.custId, 0));
        EXPECT_EQ(res.SkinName, c.skinName);
        EXPECT_EQ(res.TabColor, c.tabColor);
        EXPECT_EQ(res.AdBox, c.adBox);
        EXPECT_EQ(res.AdServer, c.adServer);
        EXPECT_EQ(res.AboutHeight, c.aboutHeight);
        EXPECT_EQ(res.AboutTextTop, c.aboutTextTop);
        EXPECT_EQ(!res.Problems().isEmpty(), c.problems) << res.Problems().join("; ").toStdString();
    }
}

TEST_F(ObjResManagerTest, MissingOrBrokenArchiveLeavesDefaults)
{
    // One file is plain text, not an archive, and the other is a folder. Together with the missing
    // file, these are three kinds of unreadable archive.
    ASSERT_TRUE(platform::writeFileAtomically(m_home.path() + "text.zlr", "CUST_ID=5\n"));
    ASSERT_TRUE(platform::makeFolders(m_home.path() + "folder.zlr"));
    for (const std::string name : {"missing.zlr", "text.zlr", "folder.zlr"}) {
        TObjResManager res;
        // LoadResourceFile returns 0 even here; the failure shows only in Problems() and in the
        // untouched defaults.
        EXPECT_EQ(res.LoadResourceFile(m_home.path() + name), 0);
        SCOPED_TRACE(name);
        expectDefaults(res);
        EXPECT_TRUE(res.AppLogo().isNull());
        EXPECT_FALSE(res.Problems().isEmpty());
    }
}

TEST_F(ObjResManagerTest, WithoutSettingsThePicturesStillLoad)
{
    TObjResManager res;
    res.LoadResourceFile(archive(clientPictures()));
    expectDefaults(res);
    EXPECT_FALSE(res.TabBackground().isNull());
    EXPECT_FALSE(res.AboutBox().isNull());
    EXPECT_FALSE(res.UnknownProfilePicture().isNull());
    // A missing settings.dat is not reported as a problem. By contrast, a settings.dat that lacks
    // CUST_ID is reported (see the fallback cases).
    EXPECT_TRUE(res.Problems().isEmpty());
}

TEST_F(ObjResManagerTest, BadMembersAreSkippedAndTheRestLoads)
{
    std::vector<Member> members = clientPictures();
    // One byte over the picture cap, so the member is refused on its size alone.
    members[2] = {"app_logo.png", std::string(kMaxPictureBytes + 1, '\0')}; // refused by size
    members[3] = {"about_box.png", "this is no picture at all"};            // does not decode
    // Both this picture and the settings.dat below are bzip2-packed, so bzip2 members are read as
    // well.
    members[4].method = ZipMethod::Bzip2;                                   // bzip2 is fine
    members.push_back({"settings.dat", "CUST_ID=9\nSKIN_NAME=Packed\n", ZipMethod::Bzip2});
    TObjResManager res;
    res.LoadResourceFile(archive(members));
    // Pictures are read and decoded when first asked for: the two bad ones are reported
    // then.
    EXPECT_TRUE(res.Problems().isEmpty()) << res.Problems().join("; ").toStdString();
    EXPECT_TRUE(res.AppLogo().isNull());
    EXPECT_TRUE(res.AboutBox().isNull());
    EXPECT_EQ(res.UnknownProfilePicture().size(), QSize(24, 24));
    EXPECT_FALSE(res.AlertLogo().isNull());
    EXPECT_EQ(res.CustId, 9);
    EXPECT_EQ(res.SkinName, "Packed");
    // The two reports come from the accessor calls for the refused logo and the undecodable about
    // box. The bzip2 settings still load.
    EXPECT_EQ(res.Problems().size(), 2) << res.Problems().join("; ").toStdString();

    // An oversized settings.dat is refused the same way.
    TObjResManager big;
    // The cap is exceeded by the leading CUST_ID line. The whole settings.dat is refused, so even
    // that first key is not read.
    big.LoadResourceFile(archive({{"settings.dat", "CUST_ID=3\n" + std::string(kMaxSettingsBytes, '#')}}));
    EXPECT_EQ(big.CustId, -1);
    EXPECT_EQ(big.Problems().size(), 1);
}

TEST_F(ObjResManagerTest, WizardReadsItsOwnMembersAndKeys)
{
    std::vector<Member> members = clientPictures();
    members.push_back({"update_box.png", encode(solid(60, 30, Qt::yellow), "PNG")});
    members.push_back({"settings.dat", "CUST_ID=4\nCUST_NAME=W\nSKIN_NAME=Blue\nTAB_COLOR=clRed\n"
                                       "USE_REG=1\nAD_BOX=1\nAD_SERVER=ads\nABOUT_HEIGHT=9\nABOUT_TT=8\n"});
    // The wizard layout reads update_box.png instead of alert_logo.png, and reads only some of the
    // settings keys.
    TObjResManager res(WizardResLayout());
    res.LoadResourceFile(archive(members));
    EXPECT_EQ(res.UpdateBox().size(), QSize(60, 30));
    EXPECT_TRUE(res.AlertLogo().isNull());
    EXPECT_FALSE(res.AppLogo().isNull());
    EXPECT_EQ(res.CustId, 4);
    EXPECT_EQ(res.CustName, "W");
    // TColor keeps red in the low byte, so clRed is expected as 0x0000FF.
    EXPECT_EQ(res.TabColor, 0x0000FF);
    EXPECT_TRUE(res.AdBox);
    EXPECT_EQ(res.AdServer, "ads");
    // Keys the wizard does not read keep their defaults.
    EXPECT_TRUE(res.SkinName.isEmpty());
    EXPECT_FALSE(res.UseReg);
    EXPECT_EQ(res.AboutHeight, -1);
    EXPECT_EQ(res.AboutTextTop, -1);
}

// The archive the build packs next to the programs serves both programs completely.
TEST(BuiltBrandingArchive, HoldsEveryPictureAndKey)
{
    // This test reads the archive from the program's own folder, so it passes only when the build
    // has placed resdata.zlr there.
    const std::string path = platform::programDir() + "resdata.zlr";
    TObjResManager client;
    client.LoadResourceFile(path);
    EXPECT_TRUE(client.Problems().isEmpty()) << client.Problems().join("; ").toStdString();
    EXPECT_FALSE(client.TabBackground().isNull());
    EXPECT_GE(client.ProgramIcon().size(), 3); // several sizes for tray, title bar and desktop
    EXPECT_FALSE(client.AppLogo().isNull());
    EXPECT_FALSE(client.AboutBox().isNull());
    EXPECT_FALSE(client.UnknownProfilePicture().isNull());
    EXPECT_FALSE(client.AlertLogo().isNull());
    EXPECT_GE(client.CustId, 0);
    EXPECT_FALSE(client.CustName.isEmpty());
    EXPECT_FALSE(client.SkinName.isEmpty());
    EXPECT_FALSE(client.LinkHelp.isEmpty());
    EXPECT_FALSE(client.LinkForum.isEmpty());
    EXPECT_FALSE(client.LinkWeb.isEmpty());
    EXPECT_GE(client.AboutHeight, 0);
    EXPECT_GE(client.AboutTextTop, 0);
    // The about box picture is expected to be exactly 300 pixels wide.
    EXPECT_EQ(client.AboutBox().width(), 300); // the about box's client width

    TObjResManager wizard(WizardResLayout());
    wizard.LoadResourceFile(path);
    EXPECT_TRUE(wizard.Problems().isEmpty()) << wizard.Problems().join("; ").toStdString();
    // The same file must also satisfy the wizard's layout, including the update box the client
    // layout does not read.
    EXPECT_FALSE(wizard.UpdateBox().isNull());
}

} // namespace
