// The library log callback: the media libraries log on any thread, often in pieces; the text of
// each thread is joined into lines, and each line goes to the task that thread runs, in every
// live component.
#include "Component/DUvuviZOD.h"

#include "Libraries/FFmpegFunctions.h"
#include "Common/MediaTexts.h"
#include "Libraries/LibraryFacts.h"

#include <cstdio>
#include <cstring>

namespace {

// The longest line or pending text of a thread; longer text is cut.
constexpr size_t LineBufferSize = 2048;

std::string ClassPrefix(void* context) {
    if (!context) return {};
    const AVClass* avClass = *static_cast<AVClass**>(context);
    if (!avClass || !avClass->item_name) return {};
    const char* name = avClass->item_name(context);
    return Format("[%s @ %08llX]", name ? name : "",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(avClass)));
}

} // namespace

void LibraryLogCallback(void* context, int level, const char* format, va_list args) {
    const int scale = LogScaleOf(level);
    if (scale > LogThreshold || LibraryLogHeld()) return;
    const std::thread::id thread = std::this_thread::get_id();
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> registry(ComponentRegistryLock());
        TLogItem& item = LibraryLogList().Find(thread);
        std::string text = item.Text.empty() ? ClassPrefix(context) : item.Text;
        char message[LineBufferSize];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(message, sizeof message, format, copy);
        va_end(copy);
        text += message;
        size_t lf;
        while ((lf = text.find('\n')) != std::string::npos) {
            lines.push_back(text.substr(0, std::min(lf, LineBufferSize - 1)));
            text.erase(0, lf + 1);
        }
        // What waits for its line break is bounded like a line.
        if (text.size() > LineBufferSize - 1) text.resize(LineBufferSize - 1);
        item.Text = text;
    }
    if (!lines.empty()) DeliverLibraryLines(thread, scale, lines);
}
