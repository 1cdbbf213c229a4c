/*
 * Decides which files can become jobs and builds their job records. The open dialog's filter list
 * also defines, through its first two entries, the extensions that IsSupportedMediaName and the
 * folder scan accept. TJobAdder reads the current format's output extension and zoom once. For
 * each path, it opens the file as a task in the component only long enough to probe its duration,
 * then removes the task.
 */
#include "JobFiles.h"

#include "Probe/AVProbe.h"
#include "FormatProfile.h"
#include "OutputNaming.h"
#include "Platform.h"
#include "FileNames/WideText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

const std::vector<TFileFilter>& OpenDialogFilters() {
    // SupportedExtensions reads the first two entries of this list as the supported set, so their
    // position must stay first.
    static const std::vector<TFileFilter> filters = {
        {"All Supported Video Formats",
         "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.MP4;*.MPG;*.MPEG;"
         "*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;"},
        {"All Supported Audio Formats",
         "*.MP3;*.AAC;*.WAV;*.WMA;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;"
         "*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;"},
        {"AVI files (*.avi)", "*.avi"},
        {"MPEG4 files (*.mp4)", "*.mp4"},
        {"MPEG files (*.mpg,*.mpeg)", "*.mpg;*.mpeg"},
        {"3GP files (*.3gp,*.3g2)", "*.3gp;*.3g2"},
        {"Itunes Video files (*.m4v)", "*.m4v"},
        {"Windows Media files (*.wmv,*.asf)", "*.wmv;*.asf"},
        {"Real Media files (*.rm,*.rmvb)", "*.rm;*.rmvb"},
        {"Video CD files (*.dat)", "*.dat"},
        {"Quick Time files (*.mov)", "*.mov"},
        {"Flash Video files (*.flv)", "*.flv"},
        {"Matroska Video files (*.mkv)", "*.mkv"},
        {"MJPEG Video files (*.mjpg,*.mjpeg)", "*.mjpg;*.mjpeg"},
        {"Animated GIF files (*.gif)", "*.gif"},
        {"H.264/MPEG4 AVC Video files (*.mts,*.m2ts)", "*.mts;*.m2ts"},
        {"DVD video object files (*.vob)", "*.vob"},
        {"MPEG-1 Video files (*.mpv)", "*.mpv"},
        {"Video Transport Stream files (*.ts)", "*.ts"},
        {"TP Video files (*.tp)", "*.tp"},
        {"Maceomeida Flash files (*.swf)", "*.swf"},
        {"MP3 Audio files (*.mp3)", "*.mp3"},
        {"Advanced Audio Coding files (*.aac)", "*.aac"},
        {"Monkey's Audio files (*.ape)", "*.ape"},
        {"Ogg Vorbis Audio files (*.ogg)", "*.ogg"},
        {"Windows Media Audio files (*.wma)", "*.wma"},
        {"MusePack Audio files (*.mpc)", "*.mpc"},
        {"MPEG Audio files (*.mpa)", "*.mpa"},
        {"Matroska Audio files (*.mka)", "*.mka"},
        {"DTS Audio files (*.dts)", "*.dts"},
        {"Audio Codec 3 files (*.ac3)", "*.ac3"},
        {"Speex Audio files (*.spx)", "*.spx"},
        {"Real Audio files (*.ra,*.ram)", "*.ra;*.ram"},
        {"MPEG Layer II Compressed Audio files (*.mp2)", "*.mp2"},
        {"All files (*.*)", "*.*"},
    };
    return filters;
}

namespace {

std::vector<std::string> SplitPatterns(const std::string& patterns) {
    std::vector<std::string> parts;
    std::stringstream stream(patterns);
    std::string part;
    while (std::getline(stream, part, ';'))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The lower-case extensions of the two "All Supported" filters.
const std::set<std::string>& SupportedExtensions() {
    // Built once from the filter list: everything after the first "." of each pattern,
    // lower-cased, so "*.MPEG" gives "mpeg".
    static const std::set<std::string> extensions = [] {
        std::set<std::string> result;
        for (size_t i = 0; i < 2; ++i)
            for (const std::string& pattern : SplitPatterns(OpenDialogFilters()[i].Patterns))
                result.insert(Lower(pattern.substr(pattern.find('.') + 1)));
        return result;
    }();
    return extensions;
}

} // namespace

// Turns ";"-separated patterns into space-separated ones that match either case. "*.mp4" gives
// "*.[mM][pP]4", and "*.*" becomes "*".
std::string CaseBlindPatterns(const std::string& patterns) {
    std::string result;
    for (const std::string& pattern : SplitPatterns(patterns)) {
        if (!result.empty()) result += ' ';
        if (pattern == "*.*") {
            result += '*';
            continue;
        }
        for (const char c : pattern) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (std::isalpha(u)) {
                result += '[';
                result += static_cast<char>(std::tolower(u));
                result += static_cast<char>(std::toupper(u));
                result += ']';
            } else {
                result += c;
            }
        }
    }
    return result;
}

bool IsSupportedMediaName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // A "/" after the last dot means the dot belongs to a folder name, so "dir.avi/file" has no
    // extension.
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return false;
    return SupportedExtensions().contains(Lower(fileName.substr(dot + 1)));
}

std::vector<std::wstring> CollectMediaFiles(const std::wstring& folder,
                                            const std::function<bool()>& cancelled) {
    std::vector<fs::path> found;
    std::error_code error;
    // Folders that deny access are skipped; any other error ends the scan with what was found so
    // far.
    fs::recursive_directory_iterator it(Platform::NativePath(folder),
                                        fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // The callback is polled on each entry while the found count is a multiple of 64,
        // including zero. This bounds its cost once files are being collected.
        if (cancelled && found.size() % 64 == 0 && cancelled()) break;
        std::error_code typeError;
        // An entry whose type cannot be read counts as not a regular file and is skipped.
        if (it->is_regular_file(typeError) && IsSupportedMediaName(it->path().filename().string()))
            found.push_back(it->path());
    }
    // Sorted by path, so the result order does not depend on the order the directory listing
    // returns.
    std::sort(found.begin(), found.end());
    std::vector<std::wstring> files;
    files.reserve(found.size());
    for (const fs::path& path : found)
        files.push_back(Platform::WideName(path));
    return files;
}

TJobAdder::TJobAdder(TCustomDUvuviZOD& component, const TGlobalObject& global, TUserPrompts& prompts)
    : FComponent(component), FGlobal(global), FPrompts(prompts) {
    // The component starts without tasks, so the index AddTask returns belongs to this adder's
    // probe.
    FComponent.ClearTasks();
    const TIniFile settings = FGlobal.Settings();
    // Format code 1 is used when the settings name none; the output extension comes from the
    // catalogue, the zoom from the user's profile of that format.
    const int code = settings.ReadInteger("settings", "FormatCode", 1);
    FFileExt = FGlobal.Formats().ReadString(FormatSection(code), "FileExt", "mp4");
    FZoom = settings.ReadString(FormatSection(code), "parazoom", "lbox");
}

TJobAdder::TAdded TJobAdder::Add(const std::wstring& path, int selectionIndex,
                                 const std::function<bool(const std::wstring&)>& sourceListed) {
    std::error_code error;
    // A directory or an already-listed source gives no record and no message, so the caller skips
    // it silently. If the directory check fails, the path is treated as a file.
    if (fs::is_directory(Platform::NativePath(path), error) || sourceListed(path)) return {};
    TlvFilesRecord record;
    record.SelectionIndex = selectionIndex;
    record.SourceFile = path;
    // The output name is made before the file is opened, so the prompts it may raise happen even
    // for a file that then fails to open.
    record.OutputFile = MakeOutputName(FGlobal, FPrompts, path, L"." + WideText::FromUtf8(FFileExt));
    const int index = FComponent.AddTask(path);
    if (index < 0) {
        const std::string failure = FComponent.LastErrMsg();
        // The component's own message is preferred; the fallback names the path.
        return {std::nullopt, failure.empty() ? WideText::ToUtf8(path) + ": cannot be opened" : failure};
    }
    TFileStreamInfo info;
    const int64_t duration = FComponent.TaskProbe(index).GetFileStreamInfo(info) ? info.Duration : 0;
    // The probe's duration is divided by 1000000 to whole seconds, so 90500000 gives 90; a failed
    // probe or a non-positive duration gives 0.
    record.DurationSec = duration > 0 ? static_cast<int>(duration / 1000000) : 0;
    record.ZoomMode = FZoom;
    FComponent.RemoveTask(index);
    // The probe task is removed and the list cleared, so the next Add again starts from an empty
    // component.
    FComponent.ClearTasks();
    return {record, {}};
}
