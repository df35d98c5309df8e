#pragma once
// SANE's own "test" backend as the scanners of a test: a configuration folder of its own with a
// dll.conf that names only "test" and the backend's test.conf, made known through
// SANE_CONFIG_DIR before SANE is first used in the process. SANE reads it once per process, so a
// test program keeps to one setup (ctest runs every test in a process of its own).
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

struct TestScannerSetup {
    int devices = 2;
    QString mode = QStringLiteral("Gray");
    int depth = 1;
    int resolution = 50;
    QString source = QStringLiteral("Automatic Document Feeder");
    QString picture = QStringLiteral("Solid black");
    double width = 20, height = 20;   // scan area in millimetres
    QString readStatus = QStringLiteral("Default");
    bool noDevices = false;           // dll.conf names no backend at all
};

class TestScanners {
public:
    explicit TestScanners(const TestScannerSetup& setup = {});
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

} // namespace testing_support
