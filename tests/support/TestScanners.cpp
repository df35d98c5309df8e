/*
 * Writes dll.conf and the test backend's test.conf into a private folder from the setup's fields,
 * then points SANE_CONFIG_DIR there. A file that cannot be opened is left unwritten.
 */
#include "tests/support/TestScanners.h"

#include <QFile>
#include <QTextStream>

namespace testing_support {

TestScanners::TestScanners(const TestScannerSetup& s)
{
    QFile dll(dir_.filePath(QStringLiteral("dll.conf")));
    if (dll.open(QIODevice::WriteOnly))
        dll.write(s.noDevices ? "" : "test\n");
    QFile conf(dir_.filePath(QStringLiteral("test.conf")));
    if (conf.open(QIODevice::WriteOnly)) {
        QTextStream out(&conf);
        // With the defaults, width 20 and height 20 give "br_x 20" and "br_y 20": a scan area from
        // the corner 0,0 to 20 by 20 millimetres.
        out << "number_of_devices " << s.devices << "\n"
            << "mode " << s.mode << "\n"
            << "depth " << s.depth << "\n"
            << "resolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
            << "resolution " << s.resolution << "\n"
            << "scan-source \"" << s.source << "\"\n"
            << "test-picture \"" << s.picture << "\"\n"
            << "read-status-code \"" << s.readStatus << "\"\n"
            << "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 0.0\n"
            << "tl_x 0.0\ntl_y 0.0\n"
            << "br_x " << s.width << "\n"
            << "br_y " << s.height << "\n";
    }
    // Replaces the empty configuration folder that TestMain set for every test program.
    qputenv("SANE_CONFIG_DIR", dir_.path().toLocal8Bit());
}

} // namespace testing_support
