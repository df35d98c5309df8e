/*
 * Exercises the settings file under the profile's config directory: reads with defaults, writes
 * that leave no temporary files, values cut to the read buffer, recovery from a corrupt file, and
 * lines the writer does not touch kept byte for byte. It also covers the recent-file list stored
 * in that file, newest first, without duplicates and with at most five entries. Each test runs in
 * its own TempDir, and the settings file is placed under that TempDir's config directory, so a
 * value written in one test or case does not reach the next.
 */
#include "app/RecentFiles.h"
#include "app/Settings.h"
#include "platform/profile/ConfigDir.h"
#include "platform/profile/ProfileFile.h"
#include "platform/profile/SettingsStore.h"
#include "tests/support/Books.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testing_support::TempDir;
using testing_support::fileBytes;

TEST(SettingsFile, ReadsDefaultsWritesAtomicallyAndCutsToTheBuffer)
{
    TempDir dir;
    EXPECT_EQ(app::readSetting("vorlak", "Folianta", "nichts"), "nichts");
    app::writeSetting("vorlak", "Folianta", "/a/b.tif/3");
    app::writeSetting("andere", "Schluessel", "x");
    // An empty value is stored as empty, so the later read returns "" and not the default
    // "nichts".
    app::writeSetting("vorlak", "Folianta", "");
    EXPECT_EQ(app::readSetting("vorlak", "Folianta", "nichts"), "");
    EXPECT_EQ(app::readSetting("andere", "Schluessel"), "x");
    EXPECT_TRUE(app::settingsFilePath().startsWith(dir.configDir()));

    QString longValue(5000, 'a');
    app::writeSetting("vorlak", "Folianta", longValue);
    // The value is written in full, but a read returns at most kReadBufferSize - 1 characters, so
    // 5000 'a's come back shortened to that length.
    EXPECT_EQ(app::readSetting("vorlak", "Folianta").size(), profile::kReadBufferSize - 1);

    // No temporary files are left beside the settings file.
    EXPECT_EQ(QDir(dir.configDir()).entryList(QDir::Files), QStringList{"Folianta.ini"});
}

TEST(SettingsFile, ACorruptFileReadsAsDefaults)
{
    TempDir dir;
    QDir().mkpath(dir.configDir());
    QFile f(app::settingsFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // sizeof - 1 drops the array's own terminating NUL but keeps the embedded one at the start,
    // which a write stopping at the first NUL would lose.
    const char garbage[] = "\0\xff\xfe[vorlak\nFolianta=x";
    f.write(garbage, sizeof garbage - 1);
    f.close();
    // A file that cannot be parsed gives the default, and a write after it succeeds and reads
    // back, so the damage does not block later saves.
    EXPECT_EQ(app::readSetting("vorlak", "Folianta", "leer"), "leer");
    app::writeSetting("vorlak", "Folianta", "neu");
    EXPECT_EQ(app::readSetting("vorlak", "Folianta", "leer"), "neu");
}

TEST(RecentFiles, KeepsTheNewestFirstNeverTwiceAndAtMostFive)
{
    struct Case {
        QStringList before;
        QString opened;
        QStringList after;
    } cases[] = {
        {{"A", "B", "C", "D", "E"}, "C", {"C", "A", "B", "D", "E"}},
        {{"A", "B", "C", "D", "E"}, "F", {"F", "A", "B", "C", "D"}},
        {{"A", "B", "C", "D", "E"}, "E", {"E", "A", "B", "C", "D"}},
        {{"A", "B", "C"}, "C", {"C", "A", "B"}},
        {{"A", "B", "C"}, "D", {"D", "A", "B", "C"}},
        {{"A", "B", "C"}, "A", {"A", "B", "C"}},
        {{}, "A", {"A"}},
    };
    for (const Case& c : cases) {
        // A fresh TempDir for each case starts it from an empty list.
        TempDir dir;
        // Storing the expected list in reverse leaves its first entry as the newest, so the list
        // reads back as before; the ASSERT confirms that starting state. For example, with
        // {A,B,C,D,E}, opening F puts F first and drops E to keep five entries, while opening C
        // only moves C to the front.
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it)
            app::storeRecentFile(*it);
        ASSERT_EQ(app::recentFiles(), c.before);
        app::storeRecentFile(c.opened);
        EXPECT_EQ(app::recentFiles(), c.after) << c.opened.toStdString();
    }
    // Index 0 is shown as "&1" followed by three spaces and then the path, and pathOfRecentCaption
    // strips that prefix again.
    EXPECT_EQ(app::recentCaption(0, "/a/b.tif"), "&1   /a/b.tif");
    EXPECT_EQ(app::pathOfRecentCaption("&1   /a/b.tif"), "/a/b.tif");
}

TEST(SettingsFile, DamagedBytesAreReadAroundAndUntouchedLinesKeptByteForByte)
{
    TempDir dir;
    const QString file = profile::settingsFile("Folianta");
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A Latin-1 "ü" in a path, a NUL in one line, Windows line endings.
    const char raw[] = "; von Hand\r\n"
                       "[Recent Files]\r\n"
                       "RecentFile1=/home/b\xfc" "cher/band.tif\r\n"
                       "Kaputt=a\0b\r\n"
                       "RecentFile2=/home/zwei.tif\r\n"
                       "\r\n"
                       "[Andere]\r\n"
                       "X = 1\r\n";
    // The length is given explicitly so that the QByteArray keeps the NUL inside the Kaputt line
    // instead of stopping at it; the ASSERT checks that exactly one NUL got in.
    const QByteArray before(raw, sizeof raw - 1);
    ASSERT_EQ(before.count('\0'), 1);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // The single non-UTF-8 byte in the path still reads back as "ü", so the line is read around
    // the damage instead of being rejected.
    EXPECT_EQ(profile::getSetting("Folianta", "Recent Files", "RecentFile1"), "/home/bücher/band.tif");
    EXPECT_EQ(profile::getSetting("Folianta", "Recent Files", "RecentFile2"), "/home/zwei.tif");
    // The line holding a NUL gives no value, so the default "-" comes back.
    EXPECT_EQ(profile::getSetting("Folianta", "Recent Files", "Kaputt", "-"), "-");
    EXPECT_EQ(profile::getSetting("Folianta", "Andere", "X"), "1");

    ASSERT_TRUE(profile::saveSetting("Folianta", "Andere", "X", "2"));
    QByteArray expected = before;
    // Only the changed line is rewritten, as "X =2": the space before "=" stays and the one after
    // it is dropped. The CRLF endings, the hand-written comment and the damaged line keep their
    // exact bytes.
    expected.replace("X = 1\r\n", "X =2\r\n");
    EXPECT_EQ(fileBytes(file), expected);

    ASSERT_TRUE(profile::saveSetting("Folianta", "Recent Files", "Neu", "ä"));
    // A new key goes at the end of its own section, after RecentFile2 and before the blank line,
    // with the file's CRLF ending and its value in UTF-8.
    expected.replace("zwei.tif\r\n", "zwei.tif\r\nNeu=\xc3\xa4\r\n");
    EXPECT_EQ(fileBytes(file), expected);
    EXPECT_EQ(profile::getSetting("Folianta", "Recent Files", "Neu"), "ä");

    // The recent-file list goes on with what it could read; the damaged line stays as it was.
    ASSERT_TRUE(app::storeRecentFile("/neu.tif"));
    // Storing /neu.tif moves the old first entry down to RecentFile2. The Kaputt line is searched
    // for with an explicit length of 14, because a C-string constructor would stop at its NUL.
    EXPECT_EQ(profile::getSetting("Folianta", "Recent Files", "RecentFile2"), "/home/bücher/band.tif");
    EXPECT_TRUE(fileBytes(file).contains(QByteArray("\r\nKaputt=a\0b\r\n", 14)));
}
