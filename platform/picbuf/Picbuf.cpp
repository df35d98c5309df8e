/*
 * Keeps one picture in picture_: it is filled from the clipboard, from file_, or as a blank page,
 * turned into two colours, and given out as BMP bytes, saved to file_ or put on the clipboard. A
 * method that reads the picture raises NoImage when there is none, except picColorKind, which
 * answers 0. Each change assigns picture_ only once the new picture is complete, so a raised error
 * leaves the old one in place.
 */
#include "platform/picbuf/Picbuf.h"
#include "platform/imaging/AtomicFile.h"
#include "platform/imaging/BmpFormat.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageStatus.h"
#include "platform/imaging/PageImage.h"
#include "platform/imaging/PageTypes.h"
#include "platform/imaging/PictureFile.h"
#include "platform/imaging/Threshold.h"

#include <QClipboard>
#include <QGuiApplication>

namespace picbuf {

void Picbuf::picFromClipboard()
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        imaging::raise(imaging::status::InvalidClipboard);
    picture_ = imaging::detail::onWhitePaper(image);
}

void Picbuf::picLoad()
{
    picture_ = imaging::openPageSource(file_)->decode(1);
}

void Picbuf::picNew(int16_t colourKind, int32_t width, int32_t height, int16_t background)
{
    if (width < 1 || height < 1)
        imaging::raise(imaging::status::InvalidOptions);
    QImage image(width, height, QImage::Format_Grayscale8);
    if (image.isNull())
        imaging::raise(imaging::status::OutOfMemory);
    // A background of 0 fills black, any other value white. A colourKind of 1 gives a
    // black-and-white page, 3 an 8-bit grey one, and any other value, 2 included, 24-bit RGB.
    image.fill(background ? 255 : 0);
    const int16_t type = colourKind == 1   ? imaging::pagetype::BlackWhite
                         : colourKind == 3 ? imaging::pagetype::Gray8
                                           : imaging::pagetype::Rgb24;
    picture_ = imaging::detail::toPageImage(image, type);
}

int16_t Picbuf::picColorKind() const
{
    return picture_.isNull() ? int16_t(0) : imaging::pageTypeOfPicture(picture_);
}

void Picbuf::picConvert(int16_t colours, bool dither, bool inverted, bool adaptive)
{
    if (picture_.isNull())
        imaging::raise(imaging::status::NoImage);
    if (colours != 2)
        imaging::raise(imaging::status::InvalidOptions);
    QImage out;
    // Dithering wins over adaptive when both are asked for; the last branch thresholds each pixel.
    // Inverting comes after the conversion, on the two-colour result.
    if (dither) {
        out = picture_.convertToFormat(QImage::Format_Mono, Qt::DiffuseDither);
        out = imaging::detail::toPageImage(out, imaging::pagetype::BlackWhite);
    } else if (adaptive) {
        out = imaging::detail::toTwoColours(picture_);
    } else {
        out = picture_.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        out = imaging::detail::toPageImage(out, imaging::pagetype::BlackWhite);
    }
    if (out.isNull())
        imaging::raise(imaging::status::OutOfMemory);
    if (inverted)
        out.invertPixels();
    // The resolution is taken from the picture being replaced, whichever branch made out.
    out.setDotsPerMeterX(picture_.dotsPerMeterX());
    out.setDotsPerMeterY(picture_.dotsPerMeterY());
    picture_ = out;
}

QByteArray Picbuf::picBitmap() const
{
    if (picture_.isNull())
        imaging::raise(imaging::status::NoImage);
    if (format_ != 0)
        imaging::raise(imaging::status::InvalidFormat);
    const int16_t type = picColorKind();
    return imaging::detail::encodeBmp(imaging::detail::toPageImage(picture_, type), type);
}

void Picbuf::picSave()
{
    // picBitmap runs before the file is created, so a missing picture or a format other than 0
    // raises with the target untouched.
    const QByteArray bytes = picBitmap();
    imaging::detail::AtomicFile file(file_);
    if (!file.write(bytes.constData(), size_t(bytes.size())))
        file.fail(imaging::status::TempFileFailed);
    file.commit();
}

void Picbuf::picToClipboard()
{
    if (picture_.isNull())
        imaging::raise(imaging::status::NoImage);
    QGuiApplication::clipboard()->setImage(picture_);
}

} // namespace picbuf
