/*
 * Checks that only one program instance runs, using a local socket that the first instance listens
 * on and that later instances probe. The tests expect the socket to sit in a folder under the
 * runtime folder, and that folder's mode to be forced to 0700. A socket file left bound by an
 * instance that no longer listens must be taken over. A planted link, or a folder owned by another
 * user, must leave the instance with no socket name and no way to listen. Each test creates its
 * own TempDir first, so every instance looks in a fresh runtime folder.
 */
#include "platform/instance/SingleInstance.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testing_support::TempDir;

namespace {

// Returns only the permission bits of the path, without following a final link, or 0 when lstat
// fails, so a missing folder never compares equal to 0700.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST(SingleInstance, TheSocketLivesInAPrivateFolderOfTheRuntimeFolder)
{
    TempDir tmp;
    const QString folder = tmp.runtimeDir() + "/folianta";
    // A folder left open to others by some earlier program is closed again.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Mode 0777 makes the tightening visible: the check below expects 0700, which only holds if
    // SingleInstance changes the mode of a folder that already exists.
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0777), 0);

    instance::SingleInstance first;
    EXPECT_TRUE(first.socketName().startsWith(folder + "/")) << first.socketName().toStdString();
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_FALSE(first.anotherRunning());
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(QFileInfo::exists(first.socketName()));

    // The second instance never listens; anotherRunning() must find the first one's listener
    // through the same socket name.
    instance::SingleInstance second;
    EXPECT_EQ(second.socketName(), first.socketName());
    EXPECT_TRUE(second.anotherRunning());
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceDoesNotStopTheNextStart)
{
    TempDir tmp;
    // A throwaway instance only supplies the path it would use; it never listens, so the path is
    // still free for the hand-made socket.
    const QString name = instance::SingleInstance().socketName();
    ASSERT_FALSE(name.isEmpty());
    // What a killed instance leaves behind: a bound socket file that nobody listens on.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    QByteArray native = QFile::encodeName(name);
    // sun_path must keep a byte for the terminating zero, which the zero-initialised address
    // provides; a path of full length would not be terminated.
    ASSERT_LT(size_t(native.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Closing without calling listen leaves the file in place but refuses every connection, which
    // the next instance has to recognise as stale.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(name));

    instance::SingleInstance next;
    EXPECT_FALSE(next.anotherRunning());
    ASSERT_TRUE(next.listen());
    // A further instance seeing next as running shows that next replaced the stale file and now
    // really owns the name.
    instance::SingleInstance later;
    EXPECT_TRUE(later.anotherRunning());
}

TEST(SingleInstance, AFolderSomeoneElseControlsIsNeverUsed)
{
    struct Case {
        const char* what;
        std::function<bool(const QString& folder, const QString& elsewhere)> plant;
    } cases[] = {
        {"a link to another folder", [](const QString& folder, const QString& elsewhere) {
             return QFile::link(elsewhere, folder);
         }},
        {"a folder of another user", [](const QString& folder, const QString&) {
             return QDir().mkpath(folder) && chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        QTemporaryDir elsewhere;
        // When a case cannot be planted, for example when chown lacks the right to give the folder
        // away, the case is reported and skipped instead of failed.
        if (!c.plant(tmp.runtimeDir() + "/folianta", elsewhere.path())) {
            std::printf("skipped (cannot be arranged here): %s\n", c.what);
            continue;
        }
        instance::SingleInstance planted;
        EXPECT_TRUE(planted.socketName().isEmpty()) << c.what;
        EXPECT_FALSE(planted.anotherRunning()) << c.what;
        EXPECT_FALSE(planted.listen()) << c.what;
        // Nothing may have been created through the link inside the other folder.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << c.what;
    }
}
