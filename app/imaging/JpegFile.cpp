#include "JpegFile.h"

#include <QImage>
#include <QImageWriter>
#include <QString>

namespace {

// quality < 0 leaves the format's own default
bool WritePicture(const std::string& fileName, const char* format, int width, int height,
                  const uint8_t* pixels, int stride, int quality, std::string* error) {
    // wraps the rows without copying them; the writer converts to its own layout
    const QImage image(pixels, width, height, stride, QImage::Format_BGR888);
    QImageWriter writer(QString::fromStdString(fileName), format);
    if (quality >= 0) writer.setQuality(quality);
    if (writer.write(image)) return true;
    // A null error pointer only gets the false result.
    if (error) *error = fileName + ": " + writer.errorString().toStdString();
    return false;
}

} // namespace

bool WriteJpeg(const std::string& fileName, int width, int height, const uint8_t* pixels, int stride,
               int quality, std::string* error) {
    return WritePicture(fileName, "jpeg", width, height, pixels, stride, quality, error);
}

bool WritePng(const std::string& fileName, int width, int height, const uint8_t* pixels, int stride,
              std::string* error) {
    // PNG passes -1, so the writer's default stays in force.
    return WritePicture(fileName, "png", width, height, pixels, stride, -1, error);
}
