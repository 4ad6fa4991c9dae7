#pragma once
// A picture as the bytes of a file of the given format ("PNG", "BMP", ...), for what a
// test serves or packs: banners, site icons, branding pictures.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <string>

inline std::string ImageBytes(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A plain banner of the ad strip's size in one colour.
inline std::string BannerBytes(const QColor &colour)
{
    QImage image(234, 60, QImage::Format_ARGB32);
    image.fill(colour);
    return ImageBytes(image);
}
