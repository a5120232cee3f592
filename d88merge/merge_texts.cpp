/*
 * Turns a message key and its values into one English or Japanese text for the report. A table
 * pairs each key with a form in both languages; the call operator searches it, picks the form for
 * the language given at construction and has its numbered slots filled. Counted nouns are built
 * apart from the table, as finished phrases that can themselves be passed in as values.
 */
#include "d88merge/merge_texts.h"

#include "platform/wording.h"

namespace d88merge {

namespace {

struct Form {
    // The key the lookup compares, so rows may stand in any order.
    Text text;
    const char* english;
    const char* japanese;
};

// Slot numbers mean the same value in both languages, though their order in the sentence may
// differ: kDiskOfDump with "2" and "x" reads "disk 2 of x" in English, while the Japanese names %2
// first. Leading spaces are the report's indentation.
const Form kForms[] = {
    {Text::kWrote, "Wrote %1: %2 from %3.", u8"%1 を書きました: %3から %2。"},
    {Text::kDiskLine, "Disk %1%2: %3", u8"ディスク %1%2: %3"},
    {Text::kDiskOfDump, "disk %1 of %2", u8"%2 のディスク %1"},
    {Text::kListSeparator, ", ", u8"、"},
    {Text::kStandardInput, "standard input", u8"標準入力"},
    {Text::kFromLater, "  from %1: %2", u8"  %1 から: %2"},
    {Text::kVoted, "  voted byte by byte: %1", u8"  バイトごとの多数決: %1"},
    {Text::kAllClean, "  every sector read clean", u8"  すべてのセクタが正常に読めています"},
    {Text::kStillBad, "  still not read clean: %1, to read again:",
     u8"  まだ正常に読めていないもの: %1。読み直すセクタ:"},
    {Text::kBadTrack, "    track %1: %2", u8"    トラック %1: %2"},
    {Text::kComplete, "complete", u8"完全"},
    {Text::kDamaged, "damaged", u8"損傷"},
    {Text::kMissing, "missing", u8"欠落"},
    {Text::kInEachDump, "%1 in each dump", u8"どのダンプでも%1"},
    {Text::kInDisk, "%1 in %2", u8"%2 では%1"},
    {Text::kFileChanged, "  %1: %2, %3 merged", u8"  %1: %2、まとめて%3"},
    {Text::kFileStillBad, "  %1: still %2, sectors %3", u8"  %1: まだ%2、セクタ %3"},
    {Text::kOverBudget,
     "Set apart, not merged: %1, whose sector headers run on further than any real disk's.",
     u8"まとめずに除外: %1 (セクタヘッダが実在のディスクより長く続きます)。"},
    {Text::kApartDiffers,
     "Kept apart: %1 differs from %2 in sector %4 of track %3, read clean in both.",
     u8"別のディスクとして残しました: %1 は %2 とトラック %3 のセクタ %4 が異なります "
     u8"(どちらも正常に読めています)。"},
    {Text::kApartTooFew,
     "Kept apart: %1 and %2 have too few sectors read clean in both to tell (%3, %4 are needed).",
     u8"別のディスクとして残しました: %1 と %2 "
     u8"は、どちらでも正常に読めたセクタが少なすぎて同じディスクか分かりません (%3。%4 "
     u8"必要です)。"},
    {Text::kCutShort, "%1 is cut short: its disks are merged as far as they go.",
     u8"%1 は途中で切れています。読めたところまでをまとめました。"},
    {Text::kCutCommand, "To cut its files: %1", u8"ファイルを切り出すには: %1"},
};

}  // namespace

std::string Wording::operator()(Text text, const std::vector<std::string>& values) const {
    for (const Form& form : kForms) {
        if (form.text == text) {
            return platform::filled(
                language_ == platform::Language::kJapanese ? form.japanese : form.english, values);
        }
    }
    // Reached only when a key has no row: the message then comes out empty, with no error.
    return std::string();
}

std::string Wording::sectors(std::size_t count) const {
    const std::string n = std::to_string(count);
    if (language_ == platform::Language::kJapanese) {
        return n + u8" セクタ";
    }
    // Only exactly 1 is singular, so 0 gives "0 sectors".
    return n + (count == 1 ? " sector" : " sectors");
}

std::string Wording::disks(std::size_t count) const {
    const std::string n = std::to_string(count);
    if (language_ == platform::Language::kJapanese) {
        return n + u8" 枚のディスク";
    }
    return n + (count == 1 ? " disk" : " disks");
}

// Separate from disks() because the Japanese counter word differs as well as the noun.
std::string Wording::dumps(std::size_t count) const {
    const std::string n = std::to_string(count);
    if (language_ == platform::Language::kJapanese) {
        return n + u8" 個のダンプ";
    }
    return n + (count == 1 ? " dump" : " dumps");
}

}  // namespace d88merge
