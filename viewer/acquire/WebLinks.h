#pragma once
// The pictures a web page links to, and the names they may be stored under. A web page is hostile
// input: whatever it links to, a picture is fetched only over http or https, and it is stored
// only under a plain file name inside the folder the user chose. A link with folders in it is
// reduced to its last name ("bilder/seite1.jpg", "../../seite1.jpg" and "/etc/seite1.jpg" are all
// "seite1.jpg"); a link that leaves no plain name is not listed.
#include <QString>
#include <QUrl>
#include <QVector>

namespace viewer {

struct WebLink {
    QString entry;   // the list entry: the link's last name as the page writes it ("Seite%201.jpg")
    QUrl url;        // where it is fetched from: the link resolved against the page's address
};

// True for an address beginning "http://" or "https://", case ignored.
bool isWebAddress(const QString& source);

// The links of page whose value, behind href=" up to the next double quote, ends in four
// characters that occur in extension (case counts: ".JPG" is not ".jpg"), in page order, resolved
// against base as a browser does. A link without its closing quote ends the search.
QVector<WebLink> pictureLinks(const QString& page, const QString& extension, const QUrl& base);

// The name an entry is stored under: "%20" becomes a blank, and other escapes are decoded when
// the result is still a plain name. Empty when the entry is no plain name at all (empty, "." or
// "..", a folder separator, a control character).
QString storedName(const QString& entry);

} // namespace viewer
