#include "JpegFile.h"

#include <QImage>
#include <QImageWriter>
#include <QString>

bool WriteJpeg(const std::string& fileName, int width, int height, const uint8_t* pixels, int stride,
               int quality, std::string* error) {
    // wraps the rows without copying them; the writer converts to its own layout
    const QImage image(pixels, width, height, stride, QImage::Format_BGR888);
    QImageWriter writer(QString::fromStdString(fileName), "jpeg");
    writer.setQuality(quality);
    if (writer.write(image)) return true;
    if (error) *error = fileName + ": " + writer.errorString().toStdString();
    return false;
}
