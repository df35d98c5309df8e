#pragma once
// The image-options sheet: a modal tabbed dialog in which the user chooses file type, colour
// (page type), page size, resolution and compression of an image. The caller builds the sheet,
// adds the pages it wants, gives defaults, calls DoModal and reads the results back.
//
// Give the defaults in this order where they depend on each other: file type and colour first,
// the resolution before a size in pixels, the compression type before its options.
#include "imgopts/AmbrelExport.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

namespace prompt {
class Prompt;
}

class AMBREL_EXPORT CPagePropSheet : public QDialog {
    Q_OBJECT
public:
    enum PageSize : int16_t {
        Letter = 0, UsTabloid, UsLedger, Legal, UsStatement, UsExecutive, A3, A4, A5,
        B4Iso, B4Jis, B5Iso, B5Jis, UsFolio, Quarto, Size10x14, Custom
    };

    explicit CPagePropSheet(const QString& caption, QWidget* parent = nullptr);
    ~CPagePropSheet() override;

    // Shows the sheet modally; QDialog::Accepted for OK, QDialog::Rejected for Cancel.
    int DoModal();

    // Each page once, in the order its tab should have.
    void AddFileTypePage();
    void AddColorPage();
    void AddSizePage();
    void AddResolutionPage();
    void AddCompressionPage();

    // 1 TIFF, 2 fax document, 3 bitmap; the stored default when there is no file type page.
    void SetDefaultFileType(int16_t fileType);
    int16_t GetFileType() const;

    // Colours 1 ... 7; 0 without the colour page; 1 for a fax document, 7 for a true-colour bitmap.
    void SetDefaultColor(int16_t color);
    int16_t GetColor() const;
    void DisableColor();
    void HidePal4();

    // Pixels, each clamped to 1 ... 18000, at the resolution page's values (100 dpi without it).
    void SetDefaultSize(int32_t width, int32_t height);
    void SetDefaultSize(PageSize size);
    void SetDefaultSizeType(PageSize size);
    void ShowAnnotTextBox(int32_t annotated);
    // Pixels; 1 without the size page.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Custom without the size page.
    PageSize GetPageSize() const;

    // Dots per inch; 100 each without the resolution page.
    void SetDefaultResolution(int32_t x, int32_t y);
    int32_t GetXRes() const;
    int32_t GetYRes() const;

    // 8 is stored as 5; 0 ... 6 and 9 as they are; anything else as 1.
    void SetDefaultCompType(int16_t type);
    // The type checked against file type and colour; 0 without the compression page.
    int16_t GetCompType();
    void SetDefaultCompOpts(int32_t options);
    // 0 without the compression page.
    int32_t GetCompOpts();

    // A read-only sheet shows the values and lets nothing be changed.
    void SetReadOnly(bool readOnly);

    // An existing image file whose compression options the compression page takes over
    // when the chosen type is the file's. Empty by default.
    QString m_strImageFile;

    // Routes the messages of every sheet through p (not owned); nullptr restores the library's
    // own message boxes. For hosts and tests that answer messages themselves.
    static void InstallPrompt(prompt::Prompt* p);

    // The sheet for one page of an image file, all five pages preset, for hosts that load the
    // library at run time. Returns DoModal's result.
    static int ShowPageInfo(QWidget* parent, const QString& imageFile, int16_t fileType, int16_t color,
                            int32_t width, int32_t height, int32_t xRes, int32_t yRes, int16_t compType,
                            int32_t compOpts, bool readOnly);

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    void accept() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
