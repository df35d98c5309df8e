/*
 * Turns the worker's installed-language list and the chosen-language string into Qt string lists.
 */
#include "platform/ocrengine/RecognitionLanguages.h"

#include "platform/ocrengine/Languages.h"
#include "platform/ocrengine/Worker.h"

namespace ocrengine {

QStringList installedLanguages()
{
    QStringList names;
    if (const auto installed = Worker::installedLanguages())
        for (const std::string& name : *installed)
            names << QString::fromStdString(name);
    return names;
}

QStringList recognitionLanguages()
{
    // Splits on "+": "deu+eng" gives deu then eng, and an empty choice gives an empty list.
    return QString::fromStdString(chosenLanguages()).split(QLatin1Char('+'), Qt::SkipEmptyParts);
}

} // namespace ocrengine
