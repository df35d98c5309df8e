#pragma once
// Jobs through the library's C interface, as a caller runs them, with the worker it starts.
#include "platform/ocrengine/SampleText.h"
#include "platform/ocrengine/TOCRDll.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ocrtest {

struct JobRun {
    int32_t doJob = -1;          // status of TOCRDoJob
    int32_t jobStatus = 0;       // the final job status
    int32_t results = -1;        // status of TOCRGetJobResults
    TOCRRESULTSHEADER header{};
    std::vector<TOCRRESULTSITEM> items;
    QString text() const { return ocrengine::sample::textOf(items); }
};

// Writes grey pages into a TIFF, one directory each, at the pictures' resolution.
void writeTiff(const QString& path, const std::vector<QImage>& pages);

// The worker processes this process has started (normally one).
std::vector<pid_t> workers();

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Submits the job and polls it to its end, like the program does; fetches the results.
    JobRun run(TOCRJOBINFO info);
    JobRun runFile(const QString& path, int32_t jobType = TOCRJOBTYPE_DIBFILE, int32_t page = 0,
                const TOCRPROCESSOPTIONS& options = {});
    // Polls until the job is no longer running.
    int32_t waitFor(int32_t job);
    // Saves the picture as a bitmap in the temporary folder and runs it.
    JobRun runPicture(const QImage& picture, const TOCRPROCESSOPTIONS& options = {});

    testing_support::TempDir dir_;
    int32_t job_ = 0;
    std::string pathBytes_;
    QStringList messages_;   // what the library told the user
};

// Text with a known content at 300 dpi: several lines of German in the sample font.
ocrengine::sample::Rendered germanPage();

} // namespace ocrtest
