/*
 * Builds ImageError values from status codes, using the error translation for the number and the
 * description.
 */
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ErrorText.h"
#include "platform/imaging/ImageStatus.h"

namespace imaging {

ImageError::ImageError(int32_t number, int32_t status, QString description)
    : std::runtime_error(description.toStdString()), number_(number), status_(status),
      description_(std::move(description))
{
}

ImageError errorFor(int32_t status)
{
    TranslatedError t = translateStatus(status);
    // The number is the low word of the translated hresult. Cancel always gets kCancelNumber,
    // whatever the translation returns.
    int32_t number = status == status::Cancelled ? kCancelNumber : (t.hresult & 0xFFFF);
    return ImageError(number, status, t.description);
}

void raise(int32_t status)
{
    throw errorFor(status);
}

void raiseCancelled()
{
    throw errorFor(status::Cancelled);
}

QString failureMessage(const QString& description, int32_t status)
{
    // The status is shown as unsigned uppercase hex, so FileNotFound appears as 2215.
    return description + QStringLiteral(" Fehlercode = ") + QString::number(uint32_t(status), 16).toUpper();
}

} // namespace imaging
