#pragma once
// The picture of a job, read in the calling process: a page of a TIFF, a bitmap file, or the
// clipboard. It is checked against the size limits before any pixel is decoded where the format
// allows, and handed on as 8-bit grey.
#include "platform/ocrengine/TOCRDll.h"

#include <QImage>
#include <QString>

namespace tocr {

struct Picture {
    int32_t status = TOCR_OK;   // TOCR_OK or the error code
    QString detail;             // the file named in an error
    QImage grey;                // Format_Grayscale8
    int32_t dpi = 300;
};

Picture loadPicture(const TOCRJOBINFO& job);

// TOCR_OK, TOCRERR_IMAGETOOSMALL or TOCRERR_IMAGETOOLARGE.
int32_t checkSize(int64_t width, int64_t height);

} // namespace tocr
