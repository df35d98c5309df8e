#pragma once
// The recognition languages for C++ callers of libtocr: what is installed, and what every
// recognition now uses. The choice itself is made through TOCRSetLanguages (TOCRDll.h).
#include "platform/ocrengine/TOCRDll.h"

#include <QStringList>

namespace ocrengine {

// Tesseract's names of the installed recognition languages, sorted ("deu", "eng", "fra", "frk",
// "lat"), as the options offer them. Runs the worker program once (a few hundredths of a second,
// no model loaded). Empty when it cannot be run.
TOCR_API QStringList installedLanguages();

// The languages every recognition uses now, the main one first.
TOCR_API QStringList recognitionLanguages();

} // namespace ocrengine
