#pragma once
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace imaging {

// What a failing image-control operation raises: the error number that callers test
// (32755 for Cancel), the control's status code shown in hexadecimal, and a German description.
class ImageError : public std::runtime_error {
public:
    ImageError(int32_t number, int32_t status, QString description);

    int32_t number() const { return number_; }
    int32_t status() const { return status_; }
    const QString& description() const { return description_; }

private:
    int32_t number_;
    int32_t status_;
    QString description_;
};

// The error for a status code, with its number and description from the error translation.
ImageError errorFor(int32_t status);
[[noreturn]] void raise(int32_t status);
// The error raised when the user cancels a dialog of an image control.
[[noreturn]] void raiseCancelled();

// "description Fehlercode = HEX": the message the program shows for a failed operation.
QString failureMessage(const QString& description, int32_t status);

} // namespace imaging
