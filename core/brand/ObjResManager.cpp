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

// True only when stat succeeds and the path is a regular file, so a directory or a missing path is
// reported as "no such file" before any attempt to open it as an archive.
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

// Built once on the first call and returned by reference for the rest of the run. The client takes
// the alert logo where the wizard takes the update box, and the wizard reads no SkinName, UseReg,
// AboutHeight or AboutTextTop, so those keep their defaults there.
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

// Brings every value back to the defaults the header gives it and drops the archive and every
// decoded picture, so nothing from an earlier archive survives a new load; a default changed in
// one place must be changed in the other too.
void TObjResManager::reset()
{
    m_archive.reset();
    m_decoded = {};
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

// Const because pictures() reports decode failures from const getters, which is why m_problems is
// mutable.
void TObjResManager::problem(const QString &text) const
{
    qCWarning(lcBranding).noquote() << text;
    m_problems.append(text);
}

int TObjResManager::LoadResourceFile(const std::string &path)
{
    // Reset comes first, so a failed load leaves defaults rather than the values of an archive
    // loaded before.
    reset();
    const QString where = QString::fromStdString(path);
    if (!isRegularFile(path)) {
        problem(QStringLiteral("%1: no such file").arg(where));
        return 0;
    }
    // The archive stays open for the pictures, which are read when first asked for.
    auto archive = std::make_shared<platform::ZipReader>();
    platform::ZipError error = platform::ZipError::None;
    if (!archive->open(path, &error)) {
        problem(QStringLiteral("%1: %2").arg(where, QString::fromUtf8(platform::zipErrorText(error))));
        return 0;
    }
    // Kept only once it has opened; without an archive HasPicture is false for every picture.
    m_archive = archive;
    // An archive without settings.dat is not reported: every value simply keeps its default.
    if (archive->contains(kSettingsMember)) {
        const std::optional<std::string> bytes = archive->read(kSettingsMember, kMaxSettingsBytes, &error);
        if (bytes)
            loadSettings(*bytes);
        else
            problem(QStringLiteral("%1: %2").arg(QString::fromUtf8(kSettingsMember),
                                                 QString::fromUtf8(platform::zipErrorText(error))));
    }
    return 0;
}

// The first member of the layout for that picture, or nullptr when the layout has none, as for
// UpdateBox in the client's layout.
const TResMember *TObjResManager::member(TResPicture picture) const
{
    for (const TResMember &member : m_layout.members)
        if (member.picture == picture)
            return &member;
    return nullptr;
}

bool TObjResManager::HasPicture(TResPicture picture) const
{
    const TResMember *wanted = member(picture);
    // False before any successful load, when the layout lacks the picture, or when the archive
    // lacks its member.
    return m_archive && wanted && m_archive->contains(wanted->name);
}

// Needs m_archive to be set; its only caller checks HasPicture first. The read is capped at
// kMaxPictureBytes, and a failed read is reported under the member's name.
std::optional<std::string> TObjResManager::readMember(const TResMember &member) const
{
    platform::ZipError error = platform::ZipError::None;
    std::optional<std::string> bytes = m_archive->read(member.name, kMaxPictureBytes, &error);
    if (!bytes)
        problem(QStringLiteral("%1: %2").arg(QString::fromStdString(member.name),
                                             QString::fromUtf8(platform::zipErrorText(error))));
    return bytes;
}

QList<QImage> TObjResManager::decodePicture(const std::string &bytes, const char *format, bool allImages, QString *why)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The limit counts megabytes of decoded image, so a small file whose header claims huge
    // dimensions fails to decode instead of allocating that much.
    reader.setAllocationLimit(kMaxDecodedMegabytes);
    // The member's name gives its format: asking every image plug-in whether it reads the
    // format better would load them all, for formats Qt reads itself.
    reader.setAutoDetectImageFormat(false);

    QList<QImage> images;
    // At least one read is tried. With allImages, as for an icon holding several sizes, reading
    // goes on while another image follows; the first failure ends the loop and keeps the images
    // read so far.
    do {
        QImage image;
        if (!reader.read(&image))
            break;
        images.append(image);
    } while (allImages && reader.jumpToNextImage());
    // The reason is filled in only when nothing decoded, so a partly read icon is not reported.
    if (images.isEmpty() && why)
        *why = reader.errorString();
    return images;
}

const QList<QImage> &TObjResManager::pictures(TResPicture picture) const
{
    // The cache is indexed by the enum's value, so kResPictureCount must cover every TResPicture.
    // An empty optional means not yet tried; an engaged but empty list means it was tried and
    // nothing came of it.
    std::optional<QList<QImage>> &decoded = m_decoded[index(picture)];
    if (!decoded) {
        // Engaged before any check, so a missing, unreadable or undecodable picture is tried and
        // reported once only, not on every call.
        decoded.emplace();
        if (!HasPicture(picture))
            return *decoded;
        const TResMember &wanted = *member(picture);
        if (const std::optional<std::string> bytes = readMember(wanted)) {
            QString why;
            *decoded = decodePicture(*bytes, wanted.format, picture == TResPicture::ProgramIcon, &why);
            if (decoded->isEmpty())
                problem(QStringLiteral("%1: the picture cannot be decoded (%2)")
                            .arg(QString::fromStdString(wanted.name), why));
        }
    }
    // The reference stays valid until the next LoadResourceFile, whose reset replaces the cache.
    return *decoded;
}

QImage TObjResManager::firstPicture(TResPicture picture) const
{
    const QList<QImage> &images = pictures(picture);
    return images.isEmpty() ? QImage() : images.first();
}

// Only keys in the layout are read; the others keep the defaults reset gave them.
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
    // An empty or missing SKIN_NAME gives "ZelvoSkin", since GetValueDef treats both alike.
    if (wants(TResKey::SkinName))
        SkinName = fromSettings(dat.GetValueDef("SKIN_NAME", "ZelvoSkin"));
    if (wants(TResKey::TabColor)) {
        const std::string text = dat.GetValue("TAB_COLOR");
        // An empty TAB_COLOR keeps clBtnFace without a report, so TabColorApplies stays false.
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
    // Only the exact text "1" is true; "true", "yes" or " 1" all give false.
    if (wants(TResKey::UseReg))
        UseReg = dat.GetValue("USE_REG") == "1";
    if (wants(TResKey::AdBox))
        AdBox = dat.GetValue("AD_BOX") == "1";
    // Must come after AD_BOX is read: AD_SERVER is taken only when the ad box is on, otherwise
    // AdServer stays empty.
    if (wants(TResKey::AdServer) && AdBox)
        AdServer = fromSettings(dat.GetValue("AD_SERVER"));
    // Absent keys keep -1; only a given value that TextToInt rejects is reported.
    if (wants(TResKey::AboutHeight))
        readInt("ABOUT_HEIGHT", AboutHeight, true);
    if (wants(TResKey::AboutTextTop))
        readInt("ABOUT_TT", AboutTextTop, true);
}
