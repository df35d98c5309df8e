#pragma once
// The scan commands of the document window: choosing the source ("Twain-&Quelle wählen"), the
// scan settings ("Ein&stellungen"), a new capture ("Er&fassung beginnen"), and inserting,
// appending and re-scanning pages ("&Twain-Schnittstelle"), with the tool button AddScan. The
// scanning control does the scanning; the window follows each page it places.
#include <QObject>
#include <QString>
#include <cstdint>

class QPushButton;

namespace imaging {
class ImageError;
}

namespace scanning {
class ImgScan;
}

namespace viewer {

class frmSample;

class Scanning : public QObject {
    Q_OBJECT
public:
    explicit Scanning(frmSample& window);

    scanning::ImgScan* control() const { return scan_; }

    void chooseSource();   // mnuQuelle
    void settings();       // mnuScanPeferences
    void capture();        // mnuErfassen
    void insertScan();     // mnuInsertTwain
    void appendScan();     // mnuAppendTwain
    void rescan();         // mnuRescanTwain
    void addScan();        // the tool button AddScan

    // After each page the control has placed.
    void pageScanned(int32_t page);

private:
    void enableAppend(bool on);
    // After a scan that ended in error: pages the book could not take are offered for a book
    // elsewhere.
    void keepUnstored(const imaging::ImageError& e, const QString& book);
    void pageReading(int32_t page);

    frmSample& w_;
    scanning::ImgScan* scan_;
    QPushButton* cancel_;
};

} // namespace viewer
