#pragma once
// The branding archive "resdata.zlr": its pictures and the values of its "settings.dat",
// read once into memory and then served to the windows. One loader serves the client and
// the update wizard; each passes its own member and key lists (TResLayout). A picture is
// read and decoded when it is first asked for (the archive stays open for it): most are
// not needed to show the first window, and some formats need an image plug-in that the
// start would otherwise load.

#include "core/text/ColorNames.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ZipReader;
}

// Where a picture member goes.
enum class TResPicture { TabBackground, ProgramIcon, AppLogo, AboutBox, UnknownProfilePicture, AlertLogo, UpdateBox };
inline constexpr size_t kResPictureCount = 7;

// The keys of "settings.dat".
enum class TResKey {
    CustId,
    CustName,
    SkinName,
    TabColor,
    LinkHelp,
    LinkForum,
    LinkWeb,
    UseReg,
    AdBox,
    AdServer,
    AboutHeight,
    AboutTextTop
};

struct TResMember {
    std::string name; // exact member name
    TResPicture picture;
    const char *format; // the image reader's format hint
};

// The members a program reads, in reading order, and the keys it takes from "settings.dat".
struct TResLayout {
    std::vector<TResMember> members;
    std::vector<TResKey> keys;
};

const TResLayout &ClientResLayout();
const TResLayout &WizardResLayout();

// Caps on what one member may hold; larger members are refused before they are read.
constexpr size_t kMaxPictureBytes = 8u << 20;
constexpr size_t kMaxSettingsBytes = 256u << 10;

class TObjResManager {
public:
    explicit TObjResManager(const TResLayout &layout = ClientResLayout());

    // Loads what the archive at path holds. A missing or unreadable archive, a member that
    // cannot be read, or a value that is not a number leaves the defaults in place; what
    // went wrong is logged and kept in Problems(). A picture that cannot be read or
    // decoded is reported the same way when it is first asked for. The result is always 0.
    int LoadResourceFile(const std::string &path);

    // CustId for the connection hub, which takes no negative partner id.
    int ExtPartnerId() const { return CustId < 0 ? 0 : CustId; }
    // The panels take TabColor only when it differs from their own colour.
    bool TabColorApplies() const { return TabColor != clBtnFace; }
    const QStringList &Problems() const { return m_problems; }

    // Pictures, decoded on the first call; an empty one was not in the archive (or could
    // not be read or decoded).
    QImage TabBackground() const { return firstPicture(TResPicture::TabBackground); }
    QList<QImage> ProgramIcon() const { return pictures(TResPicture::ProgramIcon); } // every size it holds
    QImage AppLogo() const { return firstPicture(TResPicture::AppLogo); }
    QImage AboutBox() const { return firstPicture(TResPicture::AboutBox); }
    QImage UnknownProfilePicture() const { return firstPicture(TResPicture::UnknownProfilePicture); }
    QImage AlertLogo() const { return firstPicture(TResPicture::AlertLogo); }
    QImage UpdateBox() const { return firstPicture(TResPicture::UpdateBox); }

    // The archive holds the picture's member (which may still fail to read or decode);
    // asking reads nothing.
    bool HasPicture(TResPicture picture) const;

    // Values of "settings.dat".
    int CustId = -1;
    QString CustName;
    QString SkinName;
    TColor TabColor = clBtnFace;
    QString LinkHelp;
    QString LinkForum;
    QString LinkWeb;
    bool UseReg = false;
    bool AdBox = false;
    QString AdServer;
    int AboutHeight = -1;
    int AboutTextTop = -1;

private:
    static size_t index(TResPicture picture) { return static_cast<size_t>(picture); }
    const TResMember *member(TResPicture picture) const;
    std::optional<std::string> readMember(const TResMember &member) const;
    static QList<QImage> decodePicture(const std::string &bytes, const char *format, bool allImages, QString *why);
    void reset();
    void problem(const QString &text) const;
    const QList<QImage> &pictures(TResPicture picture) const;
    QImage firstPicture(TResPicture picture) const;
    void loadSettings(const std::string &bytes);

    TResLayout m_layout;
    std::shared_ptr<const platform::ZipReader> m_archive;
    mutable std::array<std::optional<QList<QImage>>, kResPictureCount> m_decoded;
    mutable QStringList m_problems;
};
