/*
 * Gives file names that the narrow encoding cannot hold a "unicode:utf8:" URL, and opens such URLs
 * through an AVIOContext of its own built on POSIX file descriptors instead of the library's
 * protocols. The open and close functions for inputs, outputs and extra streams choose between
 * that path and the library's avio path by the URL prefix. IsWideIO recognises its own contexts by
 * their seek callback. The io_open/io_close2 hooks route the files a muxer or demuxer opens
 * besides the main one the same way. Inputs are checked for folders and other non-regular paths
 * before anything is opened.
 */
#include "FileNames/UnicodeProtocol.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/MediaTexts.h"
#include "FileNames/WideText.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The colons around each name make a ":name:" lookup match whole names only: ":http:" is found,
// ":ht:" is not.
const char KnownProtocols[] = ":unicode:stream:gopher:http:pipe:rtp:tcp:udp:";
const char WidePrefix[] = "unicode:utf8:";
constexpr size_t WidePrefixLength = sizeof WidePrefix - 1;
constexpr int IOBufferSize = 64 * 1024;

// RegisterWideNameProtocol only moves this from 0 to 1, so it is never above 1 however often it is
// called.
std::atomic<int> Registrations{0};

// A read of 0 bytes becomes AVERROR_EOF and any failure becomes EIO.
int AvioRead(void* opaque, uint8_t* buffer, int size) {
    int n = WideFileRead(*static_cast<TWideFile*>(opaque), buffer, size);
    if (n == 0) return AVERROR_EOF;
    return n < 0 ? AVERROR(EIO) : n;
}

int AvioWrite(void* opaque, uint8_t* buffer, int size) {
    int n = WideFileWrite(*static_cast<TWideFile*>(opaque), buffer, size);
    return n < 0 ? AVERROR(EIO) : n;
}

// AVSEEK_FORCE is stripped, so WideFileSeek sees only SEEK_SET, SEEK_CUR, SEEK_END or AVSEEK_SIZE.
int64_t AvioSeek(void* opaque, int64_t offset, int whence) {
    int64_t pos = WideFileSeek(*static_cast<TWideFile*>(opaque), offset, whence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(EIO) : pos;
}

// Only OpenWideIO installs AvioSeek, so a context from avio_open2 is never taken for one of these.
bool IsWideIO(const AVIOContext* pb) {
    return pb && pb->seek == AvioSeek;
}

// The TWideFile becomes the context's opaque pointer and is freed by CloseWideIO. A failure after
// the file is open releases the buffer and the file again.
int OpenWideIO(AVIOContext** pb, const std::string& url, int avioFlags) {
    auto* file = new TWideFile;
    if (WideFileOpen(*file, url, avioFlags) != 0) {
        delete file;
        return -2;
    }
    auto* buffer = static_cast<unsigned char*>(ff::av_malloc(IOBufferSize));
    const bool writing = avioFlags & AVIO_FLAG_WRITE;
    *pb = buffer ? ff::avio_alloc_context(buffer, IOBufferSize, writing ? 1 : 0, file, AvioRead,
                                          writing ? AvioWrite : nullptr, AvioSeek)
                 : nullptr;
    if (!*pb) {
        ff::av_free(buffer);
        WideFileClose(*file);
        delete file;
        return AVERROR(ENOMEM);
    }
    return 0;
}

// Flushes and keeps the write error before freeing. The buffer is freed through the context
// because the library may have replaced it. A write error takes precedence over the result of the
// close.
int CloseWideIO(AVIOContext** pb) {
    if (!*pb) return 0;
    auto* file = static_cast<TWideFile*>((*pb)->opaque);
    if ((*pb)->write_flag) ff::avio_flush(*pb);
    int writeError = (*pb)->error;
    ff::av_freep(&(*pb)->buffer);
    ff::avio_context_free(pb);
    int result = WideFileClose(*file);
    delete file;
    return writeError < 0 ? writeError : result;
}

// Hooks for the files a muxer or demuxer opens besides the main one (image sequences).
int IOOpenHook(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
    // Each file is routed by its own URL, so wide and ordinary names can be mixed.
    if (IsWideURL(url)) return OpenWideIO(pb, url, flags);
    return ff::avio_open2(pb, url, flags, &s->interrupt_callback, options);
}

int IOCloseHook(AVFormatContext*, AVIOContext* pb) {
    // Either kind of context closes through its own path.
    if (IsWideIO(pb)) return CloseWideIO(&pb);
    return ff::avio_close(pb);
}

} // namespace

// Contexts with ordinary URLs keep the library's default hooks.
void InstallWideNameIO(AVFormatContext* context) {
    if (!IsWideURL(context->url ? context->url : "")) return;
    context->io_open = IOOpenHook;
    context->io_close2 = IOCloseHook;
}

// A name that begins with a known protocol stays a plain URL. Otherwise a name needs the wide URL
// when a round trip through the narrow encoding changes it.
bool NeedsWideURL(const std::wstring& fileName) {
    size_t colon = fileName.find(L':');
    if (colon != std::wstring::npos) {
        std::string key = ":" + WideText::ToNarrow(fileName.substr(0, colon)) + ":";
        if (std::string(KnownProtocols).find(key) != std::string::npos) return false;
    }
    return WideText::FromNarrow(WideText::ToNarrow(fileName)) != fileName;
}

std::string FileNameToURL(const std::wstring& fileName) {
    if (NeedsWideURL(fileName)) return WidePrefix + WideText::ToUtf8(fileName);
    return WideText::ToNarrow(fileName);
}

// The prefix alone, with nothing after it, is not a wide URL.
bool IsWideURL(const std::string& url) {
    return url.size() > WidePrefixLength && url.compare(0, WidePrefixLength, WidePrefix) == 0;
}

std::wstring URLToFileName(const std::string& url) {
    if (IsWideURL(url)) return WideText::FromUtf8(url.substr(WidePrefixLength));
    return WideText::FromNarrow(url);
}

void RegisterWideNameProtocol() {
    int expected = 0;
    Registrations.compare_exchange_strong(expected, 1);
}

int WideNameProtocolRegistrations() {
    return Registrations.load();
}

// The name is what follows the second colon: "unicode:utf8:/tmp/a.mp4" gives "/tmp/a.mp4", and a
// URL without two colons is used whole. Writing creates and truncates the file, and a directory is
// refused after the open.
int WideFileOpen(TWideFile& file, const std::string& url, int avioFlags) {
    // the name is whatever follows the protocol name and the "utf8:" part
    size_t first = url.find(':');
    size_t second = first == std::string::npos ? first : url.find(':', first + 1);
    const std::string name = second == std::string::npos ? url : url.substr(second + 1);
    int mode = O_RDONLY;
    if ((avioFlags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE)
        mode = O_RDWR | O_CREAT | O_TRUNC;
    else if (avioFlags & AVIO_FLAG_WRITE)
        mode = O_WRONLY | O_CREAT | O_TRUNC;
    int fd = ::open(name.c_str(), mode | O_CLOEXEC, 0666);
    if (fd < 0) return -2;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -2;
    }
    file.Handle = fd;
    return 0;
}

// Retries on EINTR; 0 means end of file and -1 any failure.
int WideFileRead(TWideFile& file, uint8_t* buffer, int size) {
    ssize_t n;
    do
        n = ::read(file.Handle, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

// Loops over partial writes; a write of zero bytes counts as failure, so the loop cannot spin.
int WideFileWrite(TWideFile& file, const uint8_t* buffer, int size) {
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(file.Handle, buffer + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<int>(n);
    }
    return done;
}

int64_t WideFileSeek(TWideFile& file, int64_t offset, int whence) {
    // AVSEEK_SIZE reports the file size without moving the position.
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return fstat(file.Handle, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    off_t pos = ::lseek(file.Handle, static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int WideFileClose(TWideFile& file) {
    // The handle is set to -1, so a second close does nothing and returns 0.
    int result = file.Handle >= 0 ? ::close(file.Handle) : 0;
    file.Handle = -1;
    return result;
}

namespace {

// A folder opens for reading like a file and then fails like a file with a broken header, and the
// open of a FIFO waits for a writer that may never come; both are told apart before the open, so
// that nothing blocks and the message can say what the path is. 0 for a file, a URL or a name that
// does not exist (the open says why).
int RefusedPathError(const std::string& url) {
    // Only local paths are checked: wide URLs, "file:" URLs, and names without "://" that do not
    // start with "pipe:". For any other URL the path stays empty and the check passes.
    std::string path;
    if (IsWideURL(url))
        path = WideText::ToUtf8(URLToFileName(url));
    else if (url.rfind("file:", 0) == 0)
        path = url.substr(5);
    else if (url.find("://") == std::string::npos && url.rfind("pipe:", 0) != 0)
        path = url;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? AVERROR(EISDIR) : AVERROR_NOT_REGULAR_FILE;
}

} // namespace

// A refused path frees any context the caller preallocated and returns the error. Ordinary URLs go
// straight to the library. Wide ones get a preallocated context carrying the private pb and hooks.
int OpenMediaInput(AVFormatContext** context, const std::string& url, const AVInputFormat* format,
                   AVDictionary** options) {
    if (const int refused = RefusedPathError(url); refused < 0) {
        ff::avformat_free_context(*context);
        *context = nullptr;
        return refused;
    }
    if (!IsWideURL(url)) return ff::avformat_open_input(context, url.c_str(), format, options);
    if (!*context) *context = ff::avformat_alloc_context();
    if (!*context) return AVERROR(ENOMEM);
    AVIOContext* pb = nullptr;
    int result = OpenWideIO(&pb, url, AVIO_FLAG_READ);
    if (result < 0) {
        ff::avformat_free_context(*context);
        *context = nullptr;
        return result;
    }
    (*context)->pb = pb;
    (*context)->io_open = IOOpenHook;
    (*context)->io_close2 = IOCloseHook;
    result = ff::avformat_open_input(context, url.c_str(), format, options);
    // a caller-supplied byte stream stays the caller's, also when the open fails
    if (result < 0) CloseWideIO(&pb);
    return result;
}

void CloseMediaInput(AVFormatContext** context) {
    if (!*context) return;
    // The private pb is picked out before the close frees the context, because the library leaves
    // a caller-supplied pb open.
    AVIOContext* pb = IsWideIO((*context)->pb) ? (*context)->pb : nullptr;
    ff::avformat_close_input(context);
    CloseWideIO(&pb);
}

int OpenMediaOutput(AVFormatContext* context, const std::string& url, int avioFlags, AVDictionary** options) {
    InstallWideNameIO(context);
    if (IsWideURL(url)) return OpenWideIO(&context->pb, url, avioFlags);
    return ff::avio_open2(&context->pb, url.c_str(), avioFlags, &context->interrupt_callback, options);
}

// A write error kept in the context is returned in preference to the result of the close.
int CloseMediaOutput(AVFormatContext* context) {
    if (IsWideIO(context->pb)) return CloseWideIO(&context->pb);
    // the close would flush too, but drop the flush's error: it is only kept in the context
    if (context->pb && context->pb->write_flag) ff::avio_flush(context->pb);
    const int writeError = context->pb ? context->pb->error : 0;
    const int closed = ff::avio_closep(&context->pb);
    return writeError < 0 ? writeError : closed;
}

// Extra streams are opened and closed by the same URL-based routing as the hooks.
int OpenMediaStream(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                    AVDictionary** options) {
    return IOOpenHook(context, pb, url, flags, options);
}

int CloseMediaStream(AVFormatContext* context, AVIOContext* pb) {
    return IOCloseHook(context, pb);
}
