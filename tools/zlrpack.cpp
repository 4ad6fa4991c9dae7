// Packs the branding sources into the archive "resdata.zlr":
//   zlrpack <archive> <file>...
// Each file becomes a member under its own file name. The finished archive is read back
// the way both programs read it, and any member they could not use fails the build.

#include "core/brand/ObjResManager.h"
#include "platform/FileIo.h"
#include "tools/ZipWriter.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace {

// Pictures are compressed already; packing them again gains nothing.
tools::ZipMethod methodFor(const std::string &name)
{
    const std::string extension = std::filesystem::path(name).extension().string();
    return extension == ".png" || extension == ".jpg" ? tools::ZipMethod::Store : tools::ZipMethod::Deflate;
}

bool check(const std::string &archive, const TResLayout &layout, const char *program)
{
    TObjResManager res(layout);
    res.LoadResourceFile(archive);
    for (const QString &problem : res.Problems())
        std::fprintf(stderr, "zlrpack: %s: %s\n", program, qPrintable(problem));
    return res.Problems().isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // the image plug-ins are found through it
    if (argc < 3) {
        std::fprintf(stderr, "usage: zlrpack <archive> <file>...\n");
        return 2;
    }
    const std::string archive = argv[1];
    tools::ZipWriter writer;
    std::string error;
    if (!writer.open(archive, &error)) {
        std::fprintf(stderr, "zlrpack: %s\n", error.c_str());
        return 1;
    }
    std::set<std::string> names;
    for (int i = 2; i < argc; ++i) {
        const std::string path = argv[i];
        const std::string name = std::filesystem::path(path).filename().string();
        if (!names.insert(name).second) {
            std::fprintf(stderr, "zlrpack: %s is given twice\n", name.c_str());
            return 1;
        }
        const std::optional<std::string> data = platform::readFile(path, kMaxPictureBytes);
        if (!data) {
            std::fprintf(stderr, "zlrpack: cannot read %s (or it is larger than a member may be)\n", path.c_str());
            return 1;
        }
        if (!writer.add(name, *data, methodFor(name), &error)) {
            std::fprintf(stderr, "zlrpack: %s\n", error.c_str());
            return 1;
        }
    }
    if (!writer.commit(&error)) {
        std::fprintf(stderr, "zlrpack: %s\n", error.c_str());
        return 1;
    }
    const bool ok = check(archive, ClientResLayout(), "client") && check(archive, WizardResLayout(), "wizard");
    if (!ok)
        std::filesystem::remove(archive);
    return ok ? 0 : 1;
}
