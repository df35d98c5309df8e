#pragma once
// The tool-button companion of the viewer: it holds the picture of the next picture annotation
// and places it on the viewer's page.
#include <QObject>
#include <QString>
#include <cstdint>

namespace imaging {

class ImgEdit;

class ImgAnnTool : public QObject {
    Q_OBJECT
public:
    explicit ImgAnnTool(ImgEdit* viewer);

    QString annToolImage() const { return image_; }
    void setAnnToolImage(const QString& path) { image_ = path; }
    // 5 embedded picture, 6 linked picture.
    void setAnnToolType(int16_t type) { type_ = type; }
    int16_t annToolType() const { return type_; }
    // Places the picture in that rectangle of the view (screen pixels), inside the page.
    void annToolPlace(int32_t left, int32_t top, int32_t width, int32_t height);

private:
    ImgEdit* viewer_;
    QString image_;
    int16_t type_ = 5;
};

} // namespace imaging
