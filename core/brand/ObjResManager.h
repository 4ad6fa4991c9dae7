#pragma once
// The branding archive "resdata.zlr": its pictures and the values of its "settings.dat",
// read once into memory and then served to the windows. One loader serves the client and
// the update wizard; each passes its own member and key lists (TResLayout).

#include "core/text/ColorNames.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Where a picture member goes.
enum class TResPicture { TabBackground, ProgramIcon, AppLogo, AboutBox, UnknownProfilePicture, AlertLogo, UpdateBox };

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
    // cannot be read or decoded, or a value that is not a number leaves the defaults in
    // place; what went wrong is logged and kept in Problems(). The result is always 0.
    int LoadResourceFile(const std::string &path);

    // CustId for the connection hub, which takes no negative partner id.
    int ExtPartnerId() const { return CustId < 0 ? 0 : CustId; }
    // The panels take TabColor only when it differs from their own colour.
    bool TabColorApplies() const { return TabColor != clBtnFace; }
    const QStringList &Problems() const { return m_problems; }

    // Pictures; an empty one was not in the archive (or could not be read).
    QImage TabBackground;
    QList<QImage> ProgramIcon; // every size the icon holds
    QImage AppLogo;
    QImage AboutBox;
    QImage UnknownProfilePicture;
    QImage AlertLogo;
    QImage UpdateBox;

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
    void reset();
    void problem(const QString &text);
    void loadPicture(const TResMember &member, const std::string &bytes);
    void loadSettings(const std::string &bytes);

    TResLayout m_layout;
    QStringList m_problems;
};
