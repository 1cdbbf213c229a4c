#include "Pictures/PictureRotation.h"

#include "Libraries/FFmpegFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int MatrixEntries = 9;
// Turning a quarter reads the source by columns; squares of this side keep both pictures' rows
// in the cache.
constexpr int Tile = 32;

int NormalizedDegrees(int degrees) {
    return (degrees % 360 + 360) % 360;
}

// Bytes per pixel of each plane when every plane holds whole pixels of one size and the chroma is
// subsampled alike across and down; false for formats whose planes cannot be turned as they are.
bool PlanePixelSizes(const AVPixFmtDescriptor* desc, int sizes[4]) {
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL |
                                 AV_PIX_FMT_FLAG_BAYER)))
        return false;
    if (desc->log2_chroma_w != desc->log2_chroma_h || desc->nb_components == 0) return false;
    std::fill_n(sizes, 4, 0);
    for (int c = 0; c < desc->nb_components; ++c) {
        const AVComponentDescriptor& comp = desc->comp[c];
        if (comp.step <= 0 || comp.step > 8 || comp.step == 5 || comp.step == 7) return false;
        int& size = sizes[comp.plane];
        if (size != 0 && size != comp.step) return false;
        size = comp.step;
    }
    return true;
}

bool TurnsDirectly(int format) {
    int sizes[4];
    return PlanePixelSizes(ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format)), sizes);
}

// What a format that cannot be turned as it is becomes first: full chroma wherever the source
// has colour at full resolution in either direction.
AVPixelFormat ConversionFormat(int format) {
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    const bool colour = desc && (desc->nb_components >= 3 || (desc->flags & AV_PIX_FMT_FLAG_PAL));
    if (colour && (desc->log2_chroma_w == 0 || desc->log2_chroma_h == 0)) return AV_PIX_FMT_YUV444P;
    return AV_PIX_FMT_YUV420P;
}

// One plane of width x height pixels of N bytes turned by degrees into dst.
template <int N>
void TurnPlane(const uint8_t* src, int srcPitch, int width, int height, uint8_t* dst, int dstPitch,
               int degrees) {
    const auto at = [&](int x, int y) {
        return src + static_cast<ptrdiff_t>(y) * srcPitch + static_cast<ptrdiff_t>(x) * N;
    };
    if (degrees == 180) {
        for (int y = 0; y < height; ++y) {
            uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
            for (int x = 0; x < width; ++x)
                std::memcpy(out + static_cast<ptrdiff_t>(x) * N, at(width - 1 - x, height - 1 - y), N);
        }
        return;
    }
    // a quarter turn: the target is height pixels wide and width pixels high
    const int targetWidth = height;
    const int targetHeight = width;
    for (int top = 0; top < targetHeight; top += Tile) {
        const int bottom = std::min(top + Tile, targetHeight);
        for (int left = 0; left < targetWidth; left += Tile) {
            const int right = std::min(left + Tile, targetWidth);
            for (int y = top; y < bottom; ++y) {
                uint8_t* out = dst + static_cast<ptrdiff_t>(y) * dstPitch;
                for (int x = left; x < right; ++x) {
                    // clockwise the source's left column becomes the top row, read bottom to top;
                    // anticlockwise its right column does, read top to bottom
                    const uint8_t* in = degrees == 90 ? at(y, height - 1 - x) : at(width - 1 - y, x);
                    std::memcpy(out + static_cast<ptrdiff_t>(x) * N, in, N);
                }
            }
        }
    }
}

void TurnPlane(int pixelSize, const uint8_t* src, int srcPitch, int width, int height, uint8_t* dst,
               int dstPitch, int degrees) {
    switch (pixelSize) {
    case 1:
        return TurnPlane<1>(src, srcPitch, width, height, dst, dstPitch, degrees);
    case 2:
        return TurnPlane<2>(src, srcPitch, width, height, dst, dstPitch, degrees);
    case 3:
        return TurnPlane<3>(src, srcPitch, width, height, dst, dstPitch, degrees);
    case 4:
        return TurnPlane<4>(src, srcPitch, width, height, dst, dstPitch, degrees);
    case 6:
        return TurnPlane<6>(src, srcPitch, width, height, dst, dstPitch, degrees);
    default:
        return TurnPlane<8>(src, srcPitch, width, height, dst, dstPitch, degrees);
    }
}

} // namespace

int DisplayMatrixRotation(const int32_t matrix[9]) {
    // the angle the matrix turns the picture anticlockwise; a matrix without scale gives none
    const double angle = ff::av_display_rotation_get(matrix);
    if (!std::isfinite(angle)) return 0;
    const long quarters = std::lround(-angle / 90.0) % 4;
    return static_cast<int>((quarters + 4) % 4) * 90;
}

int StreamRotation(const AVStream* stream) {
    if (!stream) return 0;
    size_t size = 0;
    const uint8_t* data = ff::av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < MatrixEntries * sizeof(int32_t)) return 0;
    int32_t matrix[MatrixEntries];
    std::memcpy(matrix, data, sizeof matrix);
    return DisplayMatrixRotation(matrix);
}

int RotationPixelFormat(int format) {
    return TurnsDirectly(format) ? format : ConversionFormat(format);
}

TPictureShape RotatedShape(const TPictureShape& shape, int degrees) {
    degrees = NormalizedDegrees(degrees);
    if (degrees == 0) return shape;
    TPictureShape turned = shape;
    turned.PixelFormat = RotationPixelFormat(shape.PixelFormat);
    if (SwapsSides(degrees)) std::swap(turned.Width, turned.Height);
    turned.SampleAspect = RotatedSampleAspect(shape.SampleAspect, degrees);
    return turned;
}

TPictureRotator::~TPictureRotator() {
    // one that never turned a picture calls nothing: the libraries may be gone by now
    if (FConverter) ff::sws_freeContext(FConverter);
    if (FConverted) ff::av_frame_free(&FConverted);
    if (FRotated) ff::av_frame_free(&FRotated);
}

const AVFrame* TPictureRotator::Converted(const AVFrame* picture, int format) {
    const auto target = static_cast<AVPixelFormat>(format);
    FConverter = ff::sws_getCachedContext(FConverter, picture->width, picture->height,
                                          static_cast<AVPixelFormat>(picture->format), picture->width,
                                          picture->height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!FConverter) return nullptr;
    if (!FConverted) FConverted = ff::av_frame_alloc();
    if (!FConverted) return nullptr;
    // read only here, before the turn: one buffer serves every picture of the same shape
    if (FConverted->width != picture->width || FConverted->height != picture->height ||
        FConverted->format != format || !FConverted->buf[0]) {
        ff::av_frame_unref(FConverted);
        FConverted->width = picture->width;
        FConverted->height = picture->height;
        FConverted->format = format;
        if (ff::av_frame_get_buffer(FConverted, 0) < 0) return nullptr;
    }
    ff::sws_scale(FConverter, picture->data, picture->linesize, 0, picture->height, FConverted->data,
                  FConverted->linesize);
    return FConverted;
}

AVFrame* TPictureRotator::Rotate(const AVFrame* picture, int degrees) {
    if (degrees % 90 != 0 || picture->width <= 0 || picture->height <= 0) return nullptr;
    degrees = NormalizedDegrees(degrees);
    if (!FRotated) FRotated = ff::av_frame_alloc();
    if (!FRotated) return nullptr;
    ff::av_frame_unref(FRotated);
    if (degrees == 0) return ff::av_frame_ref(FRotated, picture) < 0 ? nullptr : FRotated;

    const AVFrame* source = picture;
    int sizes[4];
    const bool direct =
        PlanePixelSizes(ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format)), sizes);
    if (!direct) {
        source = Converted(picture, ConversionFormat(picture->format));
        if (!source ||
            !PlanePixelSizes(ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source->format)), sizes))
            return nullptr;
    }
    const AVPixFmtDescriptor* desc = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source->format));
    const bool quarter = SwapsSides(degrees);
    FRotated->format = source->format;
    FRotated->width = quarter ? source->height : source->width;
    FRotated->height = quarter ? source->width : source->height;
    if (ff::av_frame_get_buffer(FRotated, 0) < 0 || ff::av_frame_copy_props(FRotated, picture) < 0) {
        ff::av_frame_unref(FRotated);
        return nullptr;
    }
    const int planes = ff::av_pix_fmt_count_planes(static_cast<AVPixelFormat>(source->format));
    for (int p = 0; p < planes; ++p) {
        // the two chroma planes are subsampled, luma and alpha are not
        const int shift = p == 1 || p == 2 ? desc->log2_chroma_w : 0;
        TurnPlane(sizes[p], source->data[p], source->linesize[p], AV_CEIL_RSHIFT(source->width, shift),
                  AV_CEIL_RSHIFT(source->height, shift), FRotated->data[p], FRotated->linesize[p], degrees);
    }
    FRotated->sample_aspect_ratio = RotatedSampleAspect(FRotated->sample_aspect_ratio, degrees);
    // the turned planes hold exactly the picture's pixels
    FRotated->crop_top = FRotated->crop_bottom = FRotated->crop_left = FRotated->crop_right = 0;
    if (!direct) {
        // the converter wrote limited-range YUV, with the standard-definition matrix when it came from RGB
        FRotated->color_range = AVCOL_RANGE_MPEG;
        const AVPixFmtDescriptor* from = ff::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture->format));
        if (from && (from->flags & AV_PIX_FMT_FLAG_RGB)) FRotated->colorspace = AVCOL_SPC_SMPTE170M;
    }
    // the picture is upright now: nothing may turn it again
    ff::av_frame_remove_side_data(FRotated, AV_FRAME_DATA_DISPLAYMATRIX);
    return FRotated;
}
