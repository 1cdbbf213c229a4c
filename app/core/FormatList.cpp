/*
 * Builds the rows of the format drop-down from the fixed FormatEntries list. TFormatTable lays the
 * format captions out by category (code / 100) and position (code % 100). TFormatListRows turns
 * that table into a flat vector of headers, each followed by its formats while expanded, and
 * stores each header's state under "lstformat" in the settings. Rows exist only after Fill.
 * SetAvailability must come before Fill or Toggle for greying to reach the format rows they
 * create.
 */
#include "FormatList.h"

#include "FormatProfile.h"

#include <algorithm>
#include <cctype>

namespace {

std::string CategoryCaption(int category) {
    for (const TFormatEntry& entry : FormatEntries())
        if (entry.IsCategory && entry.Code == category) return entry.Caption;
    return {};
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void TFormatTable::Clear() {
    for (auto& row : FCells)
        for (std::string& cell : row)
            cell.clear();
}

void TFormatTable::Fill(int lastPosition) {
    for (const TFormatEntry& entry : FormatEntries()) {
        if (entry.IsCategory) continue;
        const int category = entry.Code / 100;
        const int position = entry.Code % 100;
        // e.g. code 302 lands in cell [3][2] and the MKV entry, code 0, in [0][0]; positions past
        // lastPosition stay empty.
        if (category < Size && position <= lastPosition) FCells[category][position] = entry.Caption;
    }
}

const std::string& TFormatTable::Caption(int category, int position) const {
    // at() throws std::out_of_range for a category or position outside 0..50.
    return FCells.at(static_cast<size_t>(category)).at(static_cast<size_t>(position));
}

void TFormatListRows::Fill(const TIniFile& settings) {
    FTable.Clear();
    FTable.Fill(30);
    FRows.clear();
    for (int category = 0; category < CategoryCount; ++category) {
        TFormatRow header;
        header.Caption = CategoryCaption(category);
        header.Info.IsCategory = true;
        header.Info.Code = category;
        header.Info.Collapsed = true;
        FRows.push_back(header);
        // The header was just appended, so its formats go to the end before the next header is
        // added; ReadBool's default of true keeps unsaved categories collapsed.
        if (!settings.ReadBool("lstformat", std::to_string(category), true)) Expand(Count() - 1, 30);
    }
}

TFormatRow TFormatListRows::FormatRow(int category, int position) const {
    TFormatRow row;
    row.Caption = FTable.Caption(category, position);
    row.Info.IsFormat = true;
    row.Info.Code = category * 100 + position;
    if (FAvailability) row.Unavailable = FAvailability(row.Info.Code);
    return row;
}

void TFormatListRows::Expand(int row, int lastPosition) {
    TFormatRow& header = FRows[static_cast<size_t>(row)];
    header.Info.Collapsed = false;
    const int category = header.Info.Code;
    std::vector<TFormatRow> entries;
    for (int position = 0; position <= lastPosition; ++position)
        if (!FTable.Caption(category, position).empty()) entries.push_back(FormatRow(category, position));
    // Only non-empty cells become rows, so gaps in the positions leave no blank rows.
    FRows.insert(FRows.begin() + row + 1, entries.begin(), entries.end());
}

void TFormatListRows::Collapse(int row) {
    FRows[static_cast<size_t>(row)].Info.Collapsed = true;
    auto first = FRows.begin() + row + 1;
    // The format rows run up to the next header or the end, since headers are the only rows that
    // are not formats.
    auto last = std::find_if(first, FRows.end(), [](const TFormatRow& r) { return !r.Info.IsFormat; });
    FRows.erase(first, last);
}

bool TFormatListRows::Toggle(int row) {
    if (row < 0 || row >= Count() || !FRows[static_cast<size_t>(row)].Info.IsCategory) return false;
    if (FRows[static_cast<size_t>(row)].Info.Collapsed)
        Expand(row, 49);
    else
        Collapse(row);
    return true;
}

int TFormatListRows::FindCaption(const std::string& text) const {
    const std::string wanted = Lower(Trimmed(text));
    // Headers are compared as well, so a category name can match.
    for (int i = 0; i < Count(); ++i)
        if (Lower(FRows[static_cast<size_t>(i)].Caption) == wanted) return i;
    return -1;
}

void TFormatListRows::SaveCollapsed(TIniFile& settings) const {
    for (const TFormatRow& row : FRows)
        if (row.Info.IsCategory)
            settings.WriteBool("lstformat", std::to_string(row.Info.Code), row.Info.Collapsed);
}

int FormatListHeight(int rowCount) {
    // e.g. 10 rows: 200 is below 398, so the list is 220 pixels with the spare row.
    return rowCount * TFormatListRows::RowHeight < 398 ? (rowCount + 1) * TFormatListRows::RowHeight : 397;
}
