#include "platform/pdf/JpegJoin.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace pdf {

namespace {

// libjpeg ends the process on an error unless told otherwise: here an error jumps back to the
// join, which gives up on the strips.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

// Everything libjpeg holds during a join, in one place, so that an error's jump can release it:
// the jump passes over destructors, so nothing in here has one.
struct Join {
    ErrorManager errors{};
    jpeg_decompress_struct first{};   // the first strip; its memory holds the page's coefficients
    jpeg_decompress_struct strip{};   // each further strip in turn
    jpeg_compress_struct out{};
    bool firstMade = false, stripMade = false, outMade = false;
    jvirt_barray_ptr page[MAX_COMPONENTS] = {};
    unsigned char* coded = nullptr;
    unsigned long codedSize = 0;

    void release()
    {
        if (outMade)
            jpeg_destroy_compress(&out);
        if (stripMade)
            jpeg_destroy_decompress(&strip);
        if (firstMade)
            jpeg_destroy_decompress(&first);
        outMade = stripMade = firstMade = false;
        std::free(coded);
        coded = nullptr;
    }
};

void readHeader(jpeg_decompress_struct& info, bool& made, ErrorManager& errors, const QByteArray& tables,
                const QByteArray& strip, JpegColours colours)
{
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = onError;
    errors.pub.output_message = onMessage;
    jpeg_create_decompress(&info);
    made = true;
    if (!tables.isEmpty()) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(tables.constData()), (unsigned long)(tables.size()));
        jpeg_read_header(&info, FALSE);
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(strip.constData()), (unsigned long)(strip.size()));
    jpeg_read_header(&info, TRUE);
    // The strips carry no marker that tells their colours; the book's directory does.
    info.jpeg_color_space = colours == JpegColours::Grey ? JCS_GRAYSCALE : colours == JpegColours::Rgb ? JCS_RGB : JCS_YCbCr;
}

// Whether b is coded as a is: sizes and sampling from the headers, and, once both have been read,
// the quantisation tables their components use (the page is coded again with a's).
bool sameCoding(const jpeg_decompress_struct& a, const jpeg_decompress_struct& b, bool tables)
{
    if (a.image_width != b.image_width || a.num_components != b.num_components
        || a.max_v_samp_factor != b.max_v_samp_factor || a.max_h_samp_factor != b.max_h_samp_factor)
        return false;
    for (int c = 0; c < a.num_components; ++c) {
        const jpeg_component_info &ca = a.comp_info[c], &cb = b.comp_info[c];
        if (ca.h_samp_factor != cb.h_samp_factor || ca.v_samp_factor != cb.v_samp_factor)
            return false;
        if (tables
            && (!ca.quant_table || !cb.quant_table
                || std::memcmp(ca.quant_table->quantval, cb.quant_table->quantval, sizeof ca.quant_table->quantval) != 0))
            return false;
    }
    return true;
}

// Copies a strip's coefficients into the page's, from the page's row of MCUs mcuRow on.
void copyStrip(Join& job, jpeg_decompress_struct& info, jvirt_barray_ptr* stripBlocks, JDIMENSION mcuRow,
               JDIMENSION pageMcuRows, JDIMENSION pageMcuColumns)
{
    auto* common = reinterpret_cast<j_common_ptr>(&job.first);
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& comp = info.comp_info[c];
        const JDIMENSION v = JDIMENSION(comp.v_samp_factor), h = JDIMENSION(comp.h_samp_factor);
        const JDIMENSION stripRows = (comp.height_in_blocks + v - 1) / v * v;
        const JDIMENSION pageRows = pageMcuRows * v;
        const JDIMENSION columns = std::min((comp.width_in_blocks + h - 1) / h * h, pageMcuColumns * h);
        for (JDIMENSION r = 0; r < stripRows && mcuRow * v + r < pageRows; ++r) {
            JBLOCKARRAY from = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), stripBlocks[c], r, 1, FALSE);
            JBLOCKARRAY to = job.first.mem->access_virt_barray(common, job.page[c], mcuRow * v + r, 1, TRUE);
            std::memcpy(to[0], from[0], columns * sizeof(JBLOCK));
        }
    }
}

// The join proper; false when the strips do not fit together. Errors of libjpeg jump out of it.
bool join(Join& job, const QByteArray& tables, const std::vector<QByteArray>& strips, uint32_t width, uint32_t height,
          uint32_t rowsPerStrip, JpegColours colours)
{
    readHeader(job.first, job.firstMade, job.errors, tables, strips[0], colours);
    jpeg_decompress_struct& first = job.first;
    const JDIMENSION mcuHeight = JDIMENSION(first.max_v_samp_factor * DCTSIZE);
    const JDIMENSION mcuWidth = JDIMENSION(first.max_h_samp_factor * DCTSIZE);
    if (first.image_width != width || first.num_components > MAX_COMPONENTS || (strips.size() > 1 && rowsPerStrip % mcuHeight != 0)
        || first.image_height != std::min(rowsPerStrip, height))
        return false;
    const JDIMENSION pageMcuRows = (height + mcuHeight - 1) / mcuHeight;
    const JDIMENSION pageMcuColumns = (width + mcuWidth - 1) / mcuWidth;
    for (int c = 0; c < first.num_components; ++c) {
        const jpeg_component_info& comp = first.comp_info[c];
        job.page[c] = first.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&first), JPOOL_IMAGE, TRUE,
                                                     pageMcuColumns * JDIMENSION(comp.h_samp_factor),
                                                     pageMcuRows * JDIMENSION(comp.v_samp_factor),
                                                     JDIMENSION(comp.v_samp_factor));
    }
    jvirt_barray_ptr* blocks = jpeg_read_coefficients(&first);
    copyStrip(job, first, blocks, 0, pageMcuRows, pageMcuColumns);

    for (size_t i = 1; i < strips.size(); ++i) {
        const uint32_t top = uint32_t(i) * rowsPerStrip;
        if (top >= height)
            return false;
        readHeader(job.strip, job.stripMade, job.errors, tables, strips[i], colours);
        if (!sameCoding(first, job.strip, false) || job.strip.image_height != std::min(rowsPerStrip, height - top))
            return false;
        jvirt_barray_ptr* stripBlocks = jpeg_read_coefficients(&job.strip);
        if (!sameCoding(first, job.strip, true))
            return false;
        copyStrip(job, job.strip, stripBlocks, top / mcuHeight, pageMcuRows, pageMcuColumns);
        jpeg_destroy_decompress(&job.strip);
        job.stripMade = false;
    }
    if (uint64_t(strips.size()) * rowsPerStrip < height)
        return false;

    job.out.err = &job.errors.pub;
    jpeg_create_compress(&job.out);
    job.outMade = true;
    jpeg_mem_dest(&job.out, &job.coded, &job.codedSize);
    jpeg_copy_critical_parameters(&first, &job.out);
    job.out.image_height = height;
    job.out.optimize_coding = TRUE;
    jpeg_write_coefficients(&job.out, job.page);
    jpeg_finish_compress(&job.out);
    return true;
}

bool isJpeg(const QByteArray& d)
{
    return d.size() >= 4 && uchar(d[0]) == 0xFF && uchar(d[1]) == 0xD8;
}

} // namespace

QByteArray joinJpegStrips(const QByteArray& tables, const std::vector<QByteArray>& strips, uint32_t width,
                          uint32_t height, uint32_t rowsPerStrip, JpegColours colours)
{
    if (strips.empty() || rowsPerStrip == 0)
        return {};
    for (const QByteArray& s : strips)
        if (!isJpeg(s))
            return {};
    Join job;
    QByteArray result;
    if (setjmp(job.errors.jump) == 0) {
        if (join(job, tables, strips, width, height, rowsPerStrip, colours) && job.coded)
            result = QByteArray(reinterpret_cast<const char*>(job.coded), qsizetype(job.codedSize));
    }
    job.release();
    return result;
}

QByteArray withTables(const QByteArray& tables, const QByteArray& strip)
{
    if (!isJpeg(strip))
        return {};
    if (tables.isEmpty())
        return strip;
    // The tables are a stream of their own: its start, the tables, its end. They go between the
    // strip's start and what follows it.
    if (!isJpeg(tables) || uchar(tables[tables.size() - 2]) != 0xFF || uchar(tables[tables.size() - 1]) != 0xD9)
        return {};
    return tables.left(tables.size() - 2) + strip.mid(2);
}

} // namespace pdf
