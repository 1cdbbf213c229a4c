/*
 * Turns a TJobJournal into line-based text and back. FormatJournal writes the header, a "rows N"
 * line, one tab-separated "row" line per row (numbers in decimal, texts and names escaped by
 * AppendEscaped), then "end". ParseJournal reads the same lines in the same order, handing each
 * row line to Split and ParseRow, which undo the escapes with Unescaped and check every field. Any
 * line that does not match gives no journal at all, with the reason in `error`, so a partly read
 * list is never returned.
 */
#include "JobJournal.h"

#include "FileNames/WideText.h"
#include "JobEdits.h"

#include <charconv>
#include <string_view>

namespace {

// RowsTag keeps its trailing space: the count line reads "rows 3", and ParseJournal reads the
// number right after the tag.
constexpr char Separator = '\t';
constexpr std::string_view RowTag = "row";
constexpr std::string_view EndTag = "end";
constexpr std::string_view RowsTag = "rows ";

// Tabs, line ends, backslashes and other control bytes as backslash sequences: a field stays on
// its line and between its tabs whatever it holds.
void AppendEscaped(std::string& out, std::string_view field) {
    static constexpr char Hex[] = "0123456789abcdef";
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += Hex[byte >> 4];
            out += Hex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

// Only lowercase digits count, matching what AppendEscaped writes, so "\x1F" is read as damaged.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes AppendEscaped. Gives none when a backslash ends the field, when it is followed by
// anything but \, t, n or x, or when an x lacks two hex digits.
std::optional<std::string> Unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (++i == field.size()) return std::nullopt;
        switch (field[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'x': {
            // Bounds are checked before each peek, so "\x4" at the end of a field fails instead of
            // reading past it. The two digits are then skipped by i += 2 together with the loop's
            // ++i.
            const int high = i + 1 < field.size() ? HexValue(field[i + 1]) : -1;
            const int low = i + 2 < field.size() ? HexValue(field[i + 2]) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// None is written as "-", so every row line has a non-empty run field.
const char* RunName(TJournalRun run) {
    switch (run) {
    case TJournalRun::Queued:
        return "queued";
    case TJournalRun::Converting:
        return "converting";
    case TJournalRun::None:
        break;
    }
    return "-";
}

// The reverse of RunName, found by trying all three states; any other word, an empty field
// included, gives none.
std::optional<TJournalRun> RunOf(std::string_view name) {
    for (const TJournalRun run : {TJournalRun::None, TJournalRun::Queued, TJournalRun::Converting})
        if (name == RunName(run)) return run;
    return std::nullopt;
}

// Succeeds only when the whole text is the number: "12" gives 12, while "12x", "", "+3" and a
// value too large for Number all fail.
template <class Number> bool ReadNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The fields of a row line, in this order.
enum TField {
    fChecked,
    fSelectionIndex,
    fDuration,
    fTrimStart,
    fTrimLength,
    fCropTop,
    fCropLeft,
    fCropBottom,
    fCropRight,
    fZoom,
    fTrimmedLength,
    fProgress,
    fProgressTip,
    fRun,
    fStartedAt,
    fSource,
    fOutput,
    fTemporary,
    FieldCount
};

// Cuts at every tab and keeps empty fields: "row\t\t1" gives "row", "", "1", and a line with no
// tab gives itself as its only field.
std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find(Separator, start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::optional<TJournalRow> ParseRow(const std::vector<std::string_view>& fields, std::string& error) {
    // fields[0] is the "row" tag, so a whole line holds FieldCount + 1 = 19 pieces; a line with a
    // stray extra tab has one piece too many and is refused here.
    if (fields.size() != FieldCount + 1) {
        error = "a row has " + std::to_string(fields.size() - 1) + " fields instead of " +
                std::to_string(static_cast<int>(FieldCount));
        return std::nullopt;
    }
    const auto field = [&fields](TField f) { return fields[static_cast<size_t>(f) + 1]; };
    TJournalRow row;
    TlvFilesRecord& record = row.Record;
    if (field(fChecked) != "0" && field(fChecked) != "1") {
        error = "a row's tick is neither 0 nor 1";
        return std::nullopt;
    }
    row.Checked = field(fChecked) == "1";
    const std::pair<TField, int*> numbers[] = {
        {fSelectionIndex, &record.SelectionIndex},
        {fDuration, &record.DurationSec},
        {fTrimStart, &record.TrimStart},
        {fTrimLength, &record.TrimLength},
        {fCropTop, &record.CropTop},
        {fCropLeft, &record.CropLeft},
        {fCropBottom, &record.CropBottom},
        {fCropRight, &record.CropRight},
    };
    // Negative values are refused as well as non-numbers, so "-5" fails the same way as "abc".
    for (const auto& [f, value] : numbers)
        if (!ReadNumber(field(f), *value) || *value < 0) {
            error = "a row holds \"" + std::string(field(f)) + "\" where a number belongs";
            return std::nullopt;
        }
    // the margins the crop editor and --crop accept, no more: a start never hands the engine others
    for (const int margin : {record.CropTop, record.CropLeft, record.CropBottom, record.CropRight})
        if (margin > MaxCropMargin) {
            error = "a row holds a crop margin of " + std::to_string(margin) + " pixels";
            return std::nullopt;
        }
    // StartedAt is read whatever the run state, so even a None row must carry a number in that
    // field.
    const std::optional<TJournalRun> run = RunOf(field(fRun));
    if (!run || !ReadNumber(field(fStartedAt), row.StartedAt)) {
        error = "a row's run state is damaged";
        return std::nullopt;
    }
    row.Run = *run;
    std::string* texts[] = {&record.ZoomMode, &row.TrimmedLength, &row.Progress, &row.ProgressTip};
    const TField textFields[] = {fZoom, fTrimmedLength, fProgress, fProgressTip};
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::optional<std::string> text = Unescaped(field(textFields[i]));
        if (!text) {
            error = "a row holds a damaged text";
            return std::nullopt;
        }
        *texts[i] = std::move(*text);
    }
    std::wstring* names[] = {&record.SourceFile, &record.OutputFile, &row.TemporaryFile};
    const TField nameFields[] = {fSource, fOutput, fTemporary};
    // Names come back through WideText::FromUtf8, the reverse of the ToUtf8 that FormatJournal
    // applied to them.
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::optional<std::string> bytes = Unescaped(field(nameFields[i]));
        if (!bytes) {
            error = "a row holds a damaged file name";
            return std::nullopt;
        }
        *names[i] = WideText::FromUtf8(*bytes);
    }
    // Output and temporary names may be empty; only the source is required.
    if (record.SourceFile.empty()) {
        error = "a row has no source file";
        return std::nullopt;
    }
    return row;
}

} // namespace

std::string FormatJournal(const TJobJournal& journal) {
    std::string text = JournalHeader;
    text += '\n';
    text += RowsTag;
    text += std::to_string(journal.Rows.size());
    text += '\n';
    for (const TJournalRow& row : journal.Rows) {
        const TlvFilesRecord& record = row.Record;
        text += RowTag;
        // Each helper puts the separator before its value, so the line starts with the tag and
        // ends without a trailing tab.
        const auto number = [&text](int64_t value) {
            text += Separator;
            text += std::to_string(value);
        };
        const auto escaped = [&text](std::string_view value) {
            text += Separator;
            AppendEscaped(text, value);
        };
        number(row.Checked ? 1 : 0);
        for (const int value :
             {record.SelectionIndex, record.DurationSec, record.TrimStart, record.TrimLength, record.CropTop,
              record.CropLeft, record.CropBottom, record.CropRight})
            number(value);
        escaped(record.ZoomMode);
        escaped(row.TrimmedLength);
        escaped(row.Progress);
        escaped(row.ProgressTip);
        text += Separator;
        text += RunName(row.Run);
        number(row.StartedAt);
        // names as the system's bytes: a name that is not UTF-8 still names its file
        for (const std::wstring* name : {&record.SourceFile, &record.OutputFile, &row.TemporaryFile})
            escaped(WideText::ToUtf8(*name));
        text += '\n';
    }
    // The end line lets ParseJournal tell a whole journal from one cut short.
    text += EndTag;
    text += '\n';
    return text;
}

std::optional<TJobJournal> ParseJournal(const std::string& text, std::string& error) {
    std::string_view rest = text;
    const auto nextLine = [&rest](std::string_view& line) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return true;
    };
    std::string_view line;
    // nextLine needs a line end, so a header with no '\n' after it also counts as not a journal.
    if (!nextLine(line) || line != JournalHeader) {
        error = "not a job journal of this version";
        return std::nullopt;
    }
    size_t count = 0;
    if (!nextLine(line) || !line.starts_with(RowsTag) || !ReadNumber(line.substr(RowsTag.size()), count)) {
        error = "the row count is missing";
        return std::nullopt;
    }
    TJobJournal journal;
    // the count comes from the file: reserve no more than the text can hold
    journal.Rows.reserve(std::min(count, text.size() / (FieldCount + 1)));
    while (true) {
        // An "end" line must itself end with '\n'; one without a line break is reported as cut
        // short.
        if (!nextLine(line)) {
            error = "the journal is cut short";
            return std::nullopt;
        }
        if (line == EndTag) break;
        const std::vector<std::string_view> fields = Split(line);
        // fields.front() exists for every line, because Split returns at least one field, even for
        // an empty line.
        if (fields.front() != RowTag) {
            error = "an unknown line";
            return std::nullopt;
        }
        std::optional<TJournalRow> row = ParseRow(fields, error);
        if (!row) return std::nullopt;
        journal.Rows.push_back(std::move(*row));
    }
    if (!rest.empty()) {
        error = "text after the end of the journal";
        return std::nullopt;
    }
    // Checked only after the end line, so a count of 2 with three rows is reported as "names 2
    // rows and holds 3".
    if (journal.Rows.size() != count) {
        error = "the journal names " + std::to_string(count) + " rows and holds " +
                std::to_string(journal.Rows.size());
        return std::nullopt;
    }
    return journal;
}
