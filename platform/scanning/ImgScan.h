#pragma once
// The scanning control: brings pages from a scanner into a book, through the scanner library
// (libtarnex.so), which it loads at run time; the program never links or loads that library.
// Pages go into the file named by scanFile at the placement asked for, through the same atomic
// page writes as every other page change, or, with target 0, into an unnamed book that the viewer
// shows until it is saved. pageScanned follows every page that has been placed; pages that a
// fast feeder delivers within a fraction of a second are placed together, in one write.
#include "scanlib/tarnex.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

class QWidget;

namespace imaging {
class ImgEdit;
struct EncodedPage;
}

namespace scanning {

class ImgScan : public QObject {
    Q_OBJECT
public:
    // Placements.
    static constexpr int32_t NewDocument = 0;
    static constexpr int32_t Append = 2;
    static constexpr int32_t InsertBefore = 3;
    static constexpr int32_t Replace = 4;

    // owner: the window whose title and dialogs the scanner uses; viewer: where pages scanned
    // into no file are shown.
    ImgScan(QWidget* owner, imaging::ImgEdit* viewer);
    ~ImgScan() override;

    QString scanFile;
    int32_t scanPage = 0;
    int32_t scanPlacement = NewDocument;
    bool scanMultiPage = false;
    int32_t scanTarget = 0;
    bool scanShowSetup = false;
    int32_t scanStatus() const { return status_; }
    // Every placement is one durable write of the book, which costs more than a fast feeder takes
    // for a page: pages that come within this time of the last placement are placed together with
    // the pages after them. A page of a slower scanner is placed as soon as it has come.
    int32_t placeTogetherMs = 250;

    // 0 when the chosen source is open and ready.
    int32_t openScanner();
    void scanPages(bool multiple);
    // 0 when pages were scanned.
    int32_t startScan();
    void closeScanner();
    // Known once discovery has finished (false until then); presenceKnown tells when it has.
    bool scannerPresent() const { return present_; }
    // True once presenceKnown has been raised.
    bool presenceAnswered() const { return answered_; }
    // Starts discovery once per process; presenceKnown follows.
    void askPresence();
    void chooseSource();
    void scanSettingsDialog();

    bool scanning() const { return scanning_; }
    // Ends the running scan; the pages that came in stay.
    void cancelScan();

    // A scan whose pages cannot be written (a full or read-only disk) ends at the first failed
    // write, which it raises. The pages read by then are not lost: they are kept, already coded,
    // until they are stored elsewhere or dropped (the next scan drops them).
    // How many pages of the last scan came in but are not in its book; keptPages() of them can
    // still be stored (a page that could not even be coded is lost).
    int32_t unstoredPages() const;
    int32_t keptPages() const;
    // Stores the kept pages as a new book at path, in one atomic write; an existing file is
    // refused (FileExists). Raises ImageError when the write fails too; the pages then stay kept.
    void storeKeptPages(const QString& path);
    void dropKeptPages();

    // The library file the control loads; empty when it could not be loaded.
    static QString libraryPath();

signals:
    void pageScanned(int32_t page);
    // The page of the running scan that is being read; 0 when reading has ended.
    void pageReading(int32_t page);
    void presenceKnown(bool present);

private:
    struct Library;
    struct Scan;
    static const Library& library();
    static int32_t takePage(TarnexClient* client, const TarnexPage* page);
    static void statusRoutine(uint32_t window, const char* text, int32_t flag, uint16_t page, uint16_t second);
    void holdPage(const TarnexPage& page, Scan& scan);
    void placeHeld(Scan& scan);
    // Places pages at the scan's next place, in place of `removed` pages there; false when the
    // write failed, the pages then being kept as unstored.
    bool placeBatch(Scan& scan, std::vector<imaging::EncodedPage> pages, int32_t removed);
    int32_t runScan();
    void report(int32_t status);

    QWidget* ownerWidget_;
    imaging::ImgEdit* viewer_;
    uint32_t owner_ = 0;     // the window the scanner library knows us by
    uint32_t scanner_ = 0;   // scanner handle while open
    int32_t status_ = 0;
    bool present_ = false;
    bool answered_ = false;
    bool scanning_ = false;
    QTemporaryDir scratchDir_;
    int scratchCount_ = 0;
    std::vector<imaging::EncodedPage> kept_;   // pages of the last scan its book could not take
    int32_t lost_ = 0;                // and pages of it that are gone
};

} // namespace scanning
