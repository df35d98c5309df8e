// Installed, the library finds its worker where the installation put it.
#include "platform/ocrengine/SampleText.h"
#include "platform/ocrengine/TOCRDll.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>

namespace {

template <typename F>
F symbol(void* lib, const char* name)
{
    return reinterpret_cast<F>(dlsym(lib, name));
}

TEST(Installed, TheLibraryFindsItsWorkerAndReads)
{
    testing_support::TempDir dir;
    const QString prefix = dir.file(QStringLiteral("prefix"));
    // Installs the build tree into a fresh prefix inside the temporary directory, so the library
    // below is loaded from where the installation put it and not from the build directory.
    QProcess install;
    install.start(QStringLiteral(CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(BINARY_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QByteArray library = QFile::encodeName(prefix + QStringLiteral("/" INSTALL_LIBDIR "/folianta/libtocr.so"));
    // RTLD_NOW resolves every undefined symbol at load, so a dependency the installation lacks
    // fails here, with dlerror's text, rather than at the first call.
    void* lib = dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto initialise = symbol<int32_t (*)(int32_t*)>(lib, "TOCRInitialise");
    auto doJob = symbol<int32_t (*)(int32_t, TOCRJOBINFO*)>(lib, "TOCRDoJob");
    auto status = symbol<int32_t (*)(int32_t, int32_t*)>(lib, "TOCRGetJobStatus");
    auto results = symbol<int32_t (*)(int32_t, int32_t*, void*)>(lib, "TOCRGetJobResults");
    auto shutdown = symbol<int32_t (*)(int32_t)>(lib, "TOCRShutdown");
    ASSERT_TRUE(initialise && doJob && status && results && shutdown);

    const auto page = ocrengine::sample::render({QStringLiteral("Übung macht den Meister.")}, QSize(900, 200));
    const QString picture = dir.file(QStringLiteral("bild.bmp"));
    ASSERT_TRUE(page.picture.save(picture, "BMP"));
    const QByteArray name = QFile::encodeName(picture);

    int32_t job = 0;
    ASSERT_EQ(initialise(&job), TOCR_OK);
    TOCRJOBINFO info{};
    info.JobType = TOCRJOBTYPE_DIBFILE;
    info.InputFile = name.constData();
    ASSERT_EQ(doJob(job, &info), TOCR_OK);
    int32_t s = TOCRJOBSTATUS_BUSY;
    // The engine's own time limit ends the job; the test waits a little longer, not for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TOCR_DEFAULT_TIME_LIMIT + 30);
    // Polls every 5 ms and stops when the status call fails, the job leaves BUSY, or the deadline
    // passes; the assertion after it then tells a finished job from one still busy at the
    // deadline.
    while (status(job, &s) == TOCR_OK && s == TOCRJOBSTATUS_BUSY && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(s, TOCRJOBSTATUS_DONE);
    int32_t size = 0;
    // The first call passes no buffer and only learns the size, which then sizes the buffer the
    // second call fills.
    ASSERT_EQ(results(job, &size, nullptr), TOCR_OK);
    std::vector<char> bytes(static_cast<size_t>(size));
    ASSERT_EQ(results(job, &size, bytes.data()), TOCR_OK);
    // The results are a header followed by whole items, so the item count is what follows the
    // header divided by one item's size; the items are then copied out of the byte buffer.
    std::vector<TOCRRESULTSITEM> items((bytes.size() - sizeof(TOCRRESULTSHEADER)) / sizeof(TOCRRESULTSITEM));
    std::memcpy(items.data(), bytes.data() + sizeof(TOCRRESULTSHEADER), items.size() * sizeof(TOCRRESULTSITEM));
    EXPECT_EQ(ocrengine::sample::textOf(items), QStringLiteral("Übung macht den Meister.\n"));
    // Ends every job before dlclose unloads the library.
    shutdown(TOCRJOBNO_ALL);
    dlclose(lib);
}

} // namespace
