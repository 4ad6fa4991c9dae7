// Branding archive loader; see ObjResManager.h.
#include "core/brand/ObjResManager.h"

#include "core/brand/ObjSimpleDat.h"
#include "core/text/NumberText.h"
#include "platform/ZipArchive.h"

#include <QBuffer>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcBranding, "zelvo.branding")

namespace {

const char kSettingsMember[] = "settings.dat";

// Decoded pictures are small; this keeps a hostile header from asking for gigabytes.
constexpr int kMaxDecodedMegabytes = 64;

bool isRegularFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

QString fromSettings(const std::string &text)
{
    // Our settings.dat is UTF-8; bad sequences become replacement characters.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

const TResLayout &ClientResLayout()
{
    static const TResLayout layout{
        {
            {"img_tab_bg.bmp", TResPicture::TabBackground, "bmp"},
            {"program_icon.ico", TResPicture::ProgramIcon, "ico"},
            {"app_logo.png", TResPicture::AppLogo, "png"},
            {"about_box.png", TResPicture::AboutBox, "png"},
            {"usr_prof_unknown.jpg", TResPicture::UnknownProfilePicture, "jpg"},
            {"alert_logo.png", TResPicture::AlertLogo, "png"},
        },
        {TResKey::CustId, TResKey::CustName, TResKey::SkinName, TResKey::TabColor, TResKey::LinkHelp,
         TResKey::LinkForum, TResKey::LinkWeb, TResKey::UseReg, TResKey::AdBox, TResKey::AdServer, TResKey::AboutHeight,
         TResKey::AboutTextTop},
    };
    return layout;
}

const TResLayout &WizardResLayout()
{
    static const TResLayout layout{
        {
            {"img_tab_bg.bmp", TResPicture::TabBackground, "bmp"},
            {"program_icon.ico", TResPicture::ProgramIcon, "ico"},
            {"app_logo.png", TResPicture::AppLogo, "png"},
            {"about_box.png", TResPicture::AboutBox, "png"},
            {"usr_prof_unknown.jpg", TResPicture::UnknownProfilePicture, "jpg"},
            {"update_box.png", TResPicture::UpdateBox, "png"},
        },
        {TResKey::CustId, TResKey::CustName, TResKey::TabColor, TResKey::LinkHelp, TResKey::LinkForum, TResKey::LinkWeb,
         TResKey::AdBox, TResKey::AdServer},
    };
    return layout;
}

TObjResManager::TObjResManager(const TResLayout &layout) : m_layout(layout) {}

void TObjResManager::reset()
{
    TabBackground = QImage();
    ProgramIcon.clear();
    AppLogo = AboutBox = UnknownProfilePicture = AlertLogo = UpdateBox = QImage();
    CustId = -1;
    CustName.clear();
    SkinName.clear();
    TabColor = clBtnFace;
    LinkHelp.clear();
    LinkForum.clear();
    LinkWeb.clear();
    UseReg = AdBox = false;
    AdServer.clear();
    AboutHeight = AboutTextTop = -1;
    m_problems.clear();
}

void TObjResManager::problem(const QString &text)
{
    qCWarning(lcBranding).noquote() << text;
    m_problems.append(text);
}

int TObjResManager::LoadResourceFile(const std::string &path)
{
    reset();
    const QString where = QString::fromStdString(path);
    if (!isRegularFile(path)) {
        problem(QStringLiteral("%1: no such file").arg(where));
        return 0;
    }
    // The reader closes the archive when it goes out of scope, on every path.
    platform::ZipReader archive;
    platform::ZipError error = platform::ZipError::None;
    if (!archive.open(path, &error)) {
        problem(QStringLiteral("%1: %2").arg(where, QString::fromUtf8(platform::zipErrorText(error))));
        return 0;
    }
    for (const TResMember &member : m_layout.members) {
        if (!archive.contains(member.name))
            continue;
        const std::optional<std::string> bytes = archive.read(member.name, kMaxPictureBytes, &error);
        if (!bytes) {
            problem(QStringLiteral("%1: %2").arg(QString::fromStdString(member.name),
                                                 QString::fromUtf8(platform::zipErrorText(error))));
            continue;
        }
        loadPicture(member, *bytes);
    }
    if (archive.contains(kSettingsMember)) {
        const std::optional<std::string> bytes = archive.read(kSettingsMember, kMaxSettingsBytes, &error);
        if (bytes)
            loadSettings(*bytes);
        else
            problem(QStringLiteral("%1: %2").arg(QString::fromUtf8(kSettingsMember),
                                                 QString::fromUtf8(platform::zipErrorText(error))));
    }
    return 0;
}

void TObjResManager::loadPicture(const TResMember &member, const std::string &bytes)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, member.format);
    reader.setAllocationLimit(kMaxDecodedMegabytes);

    QList<QImage> images;
    do {
        QImage image;
        if (!reader.read(&image))
            break;
        images.append(image);
    } while (member.picture == TResPicture::ProgramIcon && reader.jumpToNextImage());

    if (images.isEmpty()) {
        problem(QStringLiteral("%1: the picture cannot be decoded (%2)")
                    .arg(QString::fromStdString(member.name), reader.errorString()));
        return;
    }
    switch (member.picture) {
    case TResPicture::TabBackground: TabBackground = images.first(); break;
    case TResPicture::ProgramIcon: ProgramIcon = images; break;
    case TResPicture::AppLogo: AppLogo = images.first(); break;
    case TResPicture::AboutBox: AboutBox = images.first(); break;
    case TResPicture::UnknownProfilePicture: UnknownProfilePicture = images.first(); break;
    case TResPicture::AlertLogo: AlertLogo = images.first(); break;
    case TResPicture::UpdateBox: UpdateBox = images.first(); break;
    }
}

void TObjResManager::loadSettings(const std::string &bytes)
{
    TObjSimpleDat dat;
    dat.LoadFromStream(bytes);
    const auto wants = [this](TResKey key) {
        return std::find(m_layout.keys.begin(), m_layout.keys.end(), key) != m_layout.keys.end();
    };
    // A number that is missing or unreadable keeps its default; the later keys are still read.
    const auto readInt = [&](const char *key, int &target, bool onlyWhenGiven) {
        const std::string text = dat.GetValue(key);
        if (onlyWhenGiven && text.empty())
            return;
        if (const std::optional<int32_t> value = TextToInt(text))
            target = *value;
        else
            problem(QStringLiteral("%1 is not a number: \"%2\"").arg(QString::fromUtf8(key), fromSettings(text)));
    };

    if (wants(TResKey::CustId))
        readInt("CUST_ID", CustId, false);
    if (wants(TResKey::CustName))
        CustName = fromSettings(dat.GetValue("CUST_NAME"));
    if (wants(TResKey::SkinName))
        SkinName = fromSettings(dat.GetValueDef("SKIN_NAME", "ZelvoSkin"));
    if (wants(TResKey::TabColor)) {
        const std::string text = dat.GetValue("TAB_COLOR");
        if (!text.empty()) {
            if (const std::optional<TColor> color = StringToColor(text))
                TabColor = *color;
            else
                problem(QStringLiteral("TAB_COLOR is not a colour: \"%1\"").arg(fromSettings(text)));
        }
    }
    if (wants(TResKey::LinkHelp))
        LinkHelp = fromSettings(dat.GetValue("LINK_HELP"));
    if (wants(TResKey::LinkForum))
        LinkForum = fromSettings(dat.GetValue("LINK_FORUM"));
    if (wants(TResKey::LinkWeb))
        LinkWeb = fromSettings(dat.GetValue("LINK_WEB"));
    if (wants(TResKey::UseReg))
        UseReg = dat.GetValue("USE_REG") == "1";
    if (wants(TResKey::AdBox))
        AdBox = dat.GetValue("AD_BOX") == "1";
    if (wants(TResKey::AdServer) && AdBox)
        AdServer = fromSettings(dat.GetValue("AD_SERVER"));
    if (wants(TResKey::AboutHeight))
        readInt("ABOUT_HEIGHT", AboutHeight, true);
    if (wants(TResKey::AboutTextTop))
        readInt("ABOUT_TT", AboutTextTop, true);
}
