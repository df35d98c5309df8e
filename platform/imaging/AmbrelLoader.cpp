#include "platform/imaging/AmbrelLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <string>

namespace imaging::ambrel {
namespace {

// The library exports C++ names only, so they are resolved by their mangled form (the Itanium
// C++ ABI that GCC and Clang share on Linux). Both are static members, so they are called as
// plain functions. A mismatch would leave the pointer empty and the library unavailable, never
// call a wrong function; the loader tests resolve both against the library built beside them.
//   int32_t ErrMap::Xlate(int32_t, std::string&, uint32_t&, const char*, int32_t)
constexpr const char* kXlateSymbol = "_ZN6ErrMap5XlateEiRNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERjPKci";
//   int CPagePropSheet::ShowPageInfo(QWidget*, const QString&, int16_t fileType, int16_t color,
//       int32_t width, int32_t height, int32_t xRes, int32_t yRes, int16_t compType, int32_t compOpts, bool readOnly)
constexpr const char* kShowSymbol = "_ZN14CPagePropSheet12ShowPageInfoEP7QWidgetRK7QStringssiiiisib";

using XlateFn = int32_t (*)(int32_t, std::string&, uint32_t&, const char*, int32_t);
using ShowFn = int (*)(QWidget*, const QString&, int16_t, int16_t, int32_t, int32_t, int32_t, int32_t, int16_t,
                       int32_t, bool);

struct Library {
    XlateFn xlate = nullptr;
    ShowFn show = nullptr;
};

QString executableDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

Library load()
{
    Library lib;
    const QByteArray candidates[] = {QDir(executableDir()).filePath(QStringLiteral("libambrel.so")).toLocal8Bit(),
                                     QByteArrayLiteral("libambrel.so")};
    for (const QByteArray& path : candidates) {
        // Never closed: the library's widgets and statics live as long as the process.
        if (void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) {
            lib.xlate = reinterpret_cast<XlateFn>(dlsym(handle, kXlateSymbol));
            lib.show = reinterpret_cast<ShowFn>(dlsym(handle, kShowSymbol));
            if (lib.xlate)
                return lib;
            dlclose(handle);
            lib = {};
        }
    }
    return lib;
}

const Library& library()
{
    static const Library lib = load();
    return lib;
}

int32_t dpi(double resolution)
{
    return std::isfinite(resolution) ? int32_t(std::lround(std::clamp(resolution, 0.0, 1e6))) : 0;
}

} // namespace

bool available()
{
    return library().xlate != nullptr;
}

bool xlate(int32_t code, int32_t& hresult, QString& text)
{
    if (!available())
        return false;
    std::string message;
    uint32_t helpContext = 0;
    hresult = library().xlate(code, message, helpContext, nullptr, 0);
    text = QString::fromStdString(message);
    return true;
}

bool showPageProperties(QWidget* parent, const imaging::PageInfo& info, int16_t fileType, const QString& filePath,
                        bool readOnly)
{
    if (!library().show)
        return false;
    library().show(parent, filePath, fileType, info.pageType, info.width, info.height, dpi(info.xResolution),
                   dpi(info.yResolution), info.compressionType, info.compressionInfo, readOnly);
    return true;
}

} // namespace imaging::ambrel
