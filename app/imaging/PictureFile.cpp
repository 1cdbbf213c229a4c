#include "PictureFile.h"

#include <QFile>
#include <QImage>
#include <QImageWriter>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// The 72 dots per inch every BMP snapshot has said so far; with it Qt's BMP writer gives the
// same bytes as the hand-made files before it (40-byte info header, bottom-up rows padded to 4
// bytes, no palette).
constexpr int BmpDotsPerMetre = 2835;

const char* WriterFormat(TSnapshotType type) {
    switch (type) {
    case TSnapshotType::Jpeg:
        return "jpeg";
    case TSnapshotType::Png:
        return "png";
    case TSnapshotType::Bmp:
        break;
    }
    return "bmp";
}

bool Fail(const std::string& fileName, const std::string& reason, std::string* error) {
    if (error) *error = fileName + ": " + reason;
    return false;
}

} // namespace

bool WritePictureFile(const std::string& fileName, TSnapshotType type, int width, int height,
                      const uint8_t* pixels, int stride, int quality, std::string* error) {
    // wraps the rows without copying them; the writer converts to its own layout
    QImage image(pixels, width, height, stride, QImage::Format_BGR888);
    if (type == TSnapshotType::Bmp) {
        image.setDotsPerMeterX(BmpDotsPerMetre);
        image.setDotsPerMeterY(BmpDotsPerMetre);
    }
    // opened here rather than by name through Qt, so that a name that is not UTF-8 keeps its bytes
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(fileName, std::strerror(errno), error);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Fail(fileName, file.errorString().toStdString(), error);
    }
    QImageWriter writer(&file, WriterFormat(type));
    if (type == TSnapshotType::Jpeg) writer.setQuality(quality);
    const bool written = writer.write(image);
    file.close(); // flushes: a full disk shows here
    if (written && file.error() == QFileDevice::NoError) return true;
    const QString reason = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    // a cut picture is worse than none (but a device given as the output stays)
    std::error_code ignored;
    if (std::filesystem::is_regular_file(fileName, ignored)) std::filesystem::remove(fileName, ignored);
    return Fail(fileName, reason.toStdString(), error);
}
