// Output files under temporary names: opening them beside their final names, refusing names that
// lead to an input, and at the end either the rename to the final name or the removal.
#include "FFmpeg/OutputTarget.h"

#include "Engine.h"
#include "Libraries/FFmpegFunctions.h"
#include "Common/MediaTexts.h"
#include "FileNames/NoReplaceRename.h"
#include "FileNames/UnicodeProtocol.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char WidePrefix[] = "unicode:utf8:";
const char FilePrefix[] = "file:";

// The part of a URL before the name on disk.
std::string PrefixOf(const std::string& url) {
    if (IsWideURL(url)) return WidePrefix;
    if (url.rfind(FilePrefix, 0) == 0) return FilePrefix;
    return {};
}

// "udp://...", "pipe:1" and the like: a scheme of letters, digits, "+", "-" and "." before a
// colon, as the format library reads it.
bool NamesOtherProtocol(const std::string& url) {
    size_t i = 0;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || std::strchr("+-.", url[i])))
        ++i;
    return i > 0 && i < url.size() && url[i] == ':' && url.compare(0, i, "file") != 0;
}

// Temporary files in this process. A slot is free (0), being changed by its owner (1) or holds
// a live name (2); the signal handler only reads slots in state 2 and takes no lock.
constexpr int RegistrySlots = 1024; // one per output of the conversions running at once
struct TRegistrySlot {
    std::atomic<int> State{0};
    char Name[PATH_MAX] = {};
};
TRegistrySlot Registry[RegistrySlots];

} // namespace

std::optional<TFileIdentity> FileIdentityOf(const std::string& diskName) {
    struct stat info {};
    if (diskName.empty() || stat(diskName.c_str(), &info) != 0) return std::nullopt;
    return TFileIdentity{info.st_dev, info.st_ino};
}

std::string DiskNameOf(const std::string& url) {
    if (IsWideURL(url)) return WideText::ToUtf8(URLToFileName(url));
    if (url.rfind(FilePrefix, 0) == 0) return url.substr(sizeof FilePrefix - 1);
    return url;
}

bool WritesThroughTemporaryName(const std::string& url) {
    if (!IsWideURL(url) && (url.empty() || url == "-" || NamesOtherProtocol(url))) return false;
    const std::string name = DiskNameOf(url);
    if (name.empty() || name.back() == '/') return false;
    struct stat info {};
    // Devices and pipes given by name are written in place.
    return stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

std::string TemporaryURL(const std::string& url) {
    const std::string prefix = PrefixOf(url);
    const std::string path = url.substr(prefix.size());
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = path.substr(nameStart);
    std::string temporary = "." + name + ".part";
    if (temporary.size() > NAME_MAX) {
        // A name near the file system's limit: its start and a hash of the whole name, so that
        // two long names with the same start still get temporary names of their own.
        char hash[16];
        std::snprintf(hash, sizeof hash, "~%08zx", std::hash<std::string>{}(name)&0xFFFFFFFFu);
        temporary = "." + name.substr(0, NAME_MAX - 1 - std::strlen(hash) - 5) + hash + ".part";
    }
    return prefix + path.substr(0, nameStart) + temporary;
}

namespace {

int OpenOwnURLAsTemporary(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                          AVDictionary** options) {
    if (url && s->url && std::strcmp(url, s->url) == 0)
        return OpenMediaStream(s, pb, TemporaryURL(url).c_str(), flags, options);
    return OpenMediaStream(s, pb, url, flags, options);
}

} // namespace

void RedirectOwnURLToTemporary(AVFormatContext* context) {
    context->io_open = OpenOwnURLAsTemporary;
    context->io_close2 = CloseMediaStream;
}

std::string UnfinishedOutputText(const std::string& displayName, int code) {
    return "Could not finish '" + displayName + "': " + ErrorReason(code);
}

void RegisterTemporaryOutput(const std::string& diskName) {
    if (diskName.size() >= PATH_MAX) return;
    for (TRegistrySlot& slot : Registry) {
        int expected = 0;
        if (!slot.State.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slot.Name, diskName.c_str(), diskName.size() + 1);
        slot.State = 2;
        return;
    }
}

void UnregisterTemporaryOutput(const std::string& diskName) {
    for (TRegistrySlot& slot : Registry) {
        if (slot.State != 2 || diskName != slot.Name) continue;
        int expected = 2;
        if (slot.State.compare_exchange_strong(expected, 1)) {
            slot.State = 0;
            return;
        }
    }
}

void RemoveTemporaryOutputs() {
    for (TRegistrySlot& slot : Registry)
        if (slot.State == 2) unlink(slot.Name);
}

// ---- the engine's side ----

TOutputTarget* TCustomFFmpeg::TargetOf(const AVFormatContext* oc) {
    for (TOutputTarget& target : OutputTargets)
        if (target.Context == oc) return &target;
    return nullptr;
}

std::string TCustomFFmpeg::InputClash(const std::string& diskName, const std::string& displayName) const {
    const std::optional<TFileIdentity> output = FileIdentityOf(diskName);
    if (!output) return {};
    for (const AVFormatContext* ic : InputFiles) {
        if (!ic || !ic->url) continue;
        if (FileIdentityOf(DiskNameOf(ic->url)) == output)
            return "Output '" + displayName + "' is the same file as input '" +
                   WideText::ToUtf8(URLToFileName(ic->url)) + "'; a source is never overwritten";
    }
    return {};
}

std::string TCustomFFmpeg::OutputsOverInputs() const {
    for (const TOutputTarget& target : OutputTargets) {
        std::string clash = InputClash(target.FinalName, target.DisplayName);
        if (clash.empty() && !target.TemporaryName.empty())
            clash = InputClash(target.TemporaryName, target.DisplayName);
        if (!clash.empty()) return clash;
    }
    return {};
}

bool TCustomFFmpeg::OpenOutputTarget(const std::wstring& fileName, const std::string& url,
                                     AVFormatContext* oc) {
    TOutputTarget target;
    target.Context = oc;
    target.DisplayName = WideText::ToUtf8(fileName);
    target.FinalName = DiskNameOf(url);
    target.Existing = FileIdentityOf(target.FinalName);
    target.ReplaceAnything = ExistingOutputs == eoReplace;
    const bool ownFile = !(oc->oformat->flags & AVFMT_NOFILE);
    const bool temporary = ownFile && WritesThroughTemporaryName(url);
    const std::string writeURL = temporary ? TemporaryURL(url) : url;
    if (temporary) target.TemporaryName = DiskNameOf(writeURL);

    std::string refusal = InputClash(target.FinalName, target.DisplayName);
    if (refusal.empty() && temporary) refusal = InputClash(target.TemporaryName, target.DisplayName);
    for (const TOutputTarget& other : OutputTargets)
        if (refusal.empty() && (other.FinalName == target.FinalName ||
                                (target.Existing && FileIdentityOf(other.FinalName) == target.Existing)))
            refusal = "Output '" + target.DisplayName + "' is given twice";
    if (refusal.empty() && ExistingOutputs == eoRefuse && target.Existing)
        refusal = "File '" + target.DisplayName + "' already exists (-y replaces it)";
    // The temporary name may fit where the final one does not: found out now, not after the run.
    const size_t slash = target.FinalName.rfind('/');
    if (refusal.empty() && temporary &&
        target.FinalName.size() - (slash == std::string::npos ? 0 : slash + 1) > NAME_MAX)
        refusal = "Could not open '" + target.DisplayName + "': " + ErrorReason(AVERROR(ENAMETOOLONG));
    if (!refusal.empty()) {
        FLastError = refusal;
        return false;
    }
    if (ownFile) {
        if (const int opened = OpenMediaOutput(oc, writeURL, AVIO_FLAG_WRITE, nullptr); opened < 0) {
            FLastError = "Could not open '" + target.DisplayName + "': " + ErrorReason(opened);
            return false;
        }
    }
    if (temporary) {
        RedirectOwnURLToTemporary(oc);
        RegisterTemporaryOutput(target.TemporaryName);
    }
    OutputTargets.push_back(std::move(target));
    return true;
}

void TCustomFFmpeg::ForgetTarget(const AVFormatContext* oc) {
    const auto found = std::find_if(OutputTargets.begin(), OutputTargets.end(),
                                    [oc](const TOutputTarget& target) { return target.Context == oc; });
    if (found == OutputTargets.end()) return;
    if (!found->TemporaryName.empty()) {
        std::remove(found->TemporaryName.c_str());
        UnregisterTemporaryOutput(found->TemporaryName);
    }
    OutputTargets.erase(found);
}

std::string TCustomFFmpeg::GiveFinalName(const TOutputTarget& target) {
    const char* from = target.TemporaryName.c_str();
    const char* to = target.FinalName.c_str();
    const std::optional<TFileIdentity> now = FileIdentityOf(target.FinalName);
    const bool replace = target.ReplaceAnything || (now && now == target.Existing);
    if (now && !replace)
        return "'" + target.DisplayName +
               "' appeared while the conversion ran; it was left as it is and the conversion was discarded";
    if ((replace ? std::rename(from, to) : RenameNoReplace(from, to)) == 0) return {};
    if (errno == EEXIST)
        return "'" + target.DisplayName +
               "' appeared while the conversion ran; it was left as it is and the conversion was discarded";
    return "Could not give '" + target.DisplayName + "' its name: " + std::strerror(errno);
}

void TCustomFFmpeg::FinishTarget(const TOutputTarget& target) {
    if (target.TemporaryName.empty()) return;
    // A stop keeps what was converted until then; a failure or an output without a single packet
    // keeps nothing.
    bool keep = target.Complete && target.Packets > 0 && !FErrorOccurred;
    if (keep) {
        const std::string refusal = GiveFinalName(target);
        if (!refusal.empty()) {
            ReportFailure(refusal);
            keep = false;
        }
    }
    if (!keep) std::remove(target.TemporaryName.c_str());
    UnregisterTemporaryOutput(target.TemporaryName);
}

void TCustomFFmpeg::CloseOutputFiles() {
    // Every byte stream closes first: a file whose last bytes did not reach the disk fails the
    // run, and a failed run keeps none of its outputs.
    std::vector<std::string> inPlace;
    for (AVFormatContext* oc : OutputFiles) {
        if (!oc || !oc->oformat || (oc->oformat->flags & AVFMT_NOFILE)) continue;
        const TOutputTarget* target = TargetOf(oc);
        if (!target || target->TemporaryName.empty()) inPlace.push_back(DiskNameOf(oc->url ? oc->url : ""));
        const int closed = CloseMediaOutput(oc);
        if (closed < 0 && target && target->Complete && !FErrorOccurred)
            ReportFailure(UnfinishedOutputText(target->DisplayName, closed));
    }
    for (const TOutputTarget& target : OutputTargets)
        FinishTarget(target);
    OutputTargets.clear();
    for (AVFormatContext* oc : OutputFiles)
        if (oc) ff::avformat_free_context(oc);
    OutputFiles.clear();
    // A file written in place that never received a byte is no output at all.
    for (const std::string& name : inPlace) {
        if (name.empty()) continue;
        struct stat info {};
        if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
            std::remove(name.c_str());
    }
}
