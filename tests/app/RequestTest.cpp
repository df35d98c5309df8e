/*
 * Checks how a request string is split into a book path and a page, how a relative request is made
 * absolute while keeping its quotes and its page, and the small string helpers beside them. Real
 * files and folders are made in a TempDir because whether a path exists decides the split.
 */
#include "app/Request.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testing_support::TempDir;

TEST(Request, SplitsPathAndPageOnlyWhenThePathDoesNotExist)
{
    TempDir dir;
    QString book = dir.file("buch.tif");
    // The temporary QFile closes when the statement ends and leaves an empty file, which is enough
    // because only the file's existence matters here.
    QFile(book).open(QIODevice::WriteOnly);
    // A folder whose name ends in "/" and digits is a path, not a page.
    QDir(dir.path()).mkpath("band/2");
    QString folder = dir.file("band/2");

    // A page is split off only when the whole request names nothing on disk and its last part is
    // digits, kept as written ("03" stays "03"). A non-digit or empty last part leaves the request
    // whole, and the remaining path need not exist.
    struct Case {
        QString request, path, page;
    } cases[] = {
        {book, book, ""},
        {book + "/3", book, "3"},
        {book + "/03", book, "03"},
        {folder, folder, ""},
        {book + "/x", book + "/x", ""},
        {book + "/", book + "/", ""},
        {"/nirgends/buch.tif/12", "/nirgends/buch.tif", "12"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        app::Request r = app::splitRequest(c.request);
        EXPECT_EQ(r.path, c.path) << c.request.toStdString();
        EXPECT_EQ(r.page, c.page) << c.request.toStdString();
    }
}

TEST(Request, HandedOverRequestsAreAbsoluteAndKeepQuotesAndPage)
{
    TempDir dir;
    QString old = QDir::currentPath();
    // absoluteRequest resolves against the current directory, so the directory is switched for
    // these calls and restored before the checks that do not depend on it.
    QDir::setCurrent(dir.path());
    EXPECT_EQ(app::absoluteRequest("buch.tif/7"), dir.file("buch.tif") + "/7");
    EXPECT_EQ(app::absoluteRequest("\"mein buch.tif\""), "\"" + dir.file("mein buch.tif") + "\"");
    QDir::setCurrent(old);
    EXPECT_EQ(app::unquoted("\"a b\""), "a b");
    EXPECT_EQ(app::capitalise("bUCH"), "Buch");
    EXPECT_EQ(app::shortNameOf("/a/b/c.tif"), "c.tif");
}
