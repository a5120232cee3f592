/*
 * Turns the outcome of a run into the last lines a person reads. closingLines chooses by how the
 * run ended: a usage or open error is answered at once, while a run that cut its image goes
 * through cut, which calls on missing and notWritten for their parts. They all append to one
 * Writer, so the order of the calls is the order of the lines. Writer looks each text up in kTexts
 * by its id and fills in the values by position, in the language it was made with. Apart from
 * this, setNamesHeld looks in the current folder for the names of the set's files.
 */
#include "d88cut/closing_lines.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <string_view>

#include "cutter/disk_plans.h"
#include "cutter/yield_record.h"
#include "platform/command_words.h"
#include "platform/shown_text.h"
#include "platform/wording.h"

namespace d88cut {

namespace {

using cutter::JoinPart;
using cutter::KnownDisk;
using cutter::RunEnd;
using cutter::CutResult;
using cutter::WriteLog;
using cutter::YieldRecord;
using platform::Language;

// Each id needs a row in kTexts: without one, Writer::line would have only an empty text to fill.
// The order is free, since rows are found by id and not by position.
enum class Text {
    kWrote,
    kFolderHolds,
    kFolderHoldsAll,
    kNotD88,
    kNoDiskOfSet,
    kCutShort,
    kDisksMissing,
    kJoinNeeded,
    kPassedOver,
    kShortFiles,
    kDoubtful,
    kFolderUnwritable,
    kNotWritten,
    kAppendOnly,
    kReadError,
    kRunOn,
    kCannotOpen,
    kOneImage,
    kDropImage,
    kMoreHelp,
    kMergeGains,
    kDropTemporary,
    kDropUnwritable,
};

// Every closing line in both languages, side by side, so that a change to
// one is made to the other. %1, %2 and %3 stand for the values a line is
// given; a count of files is given as its words ("1 file", "9 files"). A
// line breaks where it would pass 80 columns with short names.
struct Texts {
    Text id;
    const char* english;
    // Filled from u8 literals, which are plain char only before C++20; from then on they no longer
    // convert to const char*.
    const char* japanese;
};

// A number belongs to a value, not to a place in the sentence, so a translation may reorder them:
// with 3, 9 and a folder, the English kWrote names the 3 first and the Japanese one the 9.
// Changing the order of values at a call therefore affects both languages.
constexpr Texts kTexts[] = {
    {Text::kWrote, "d88cut: wrote %1 of the %2 files of the set into %3",
     u8"d88cut: セットの %2 ファイルのうち %1 ファイルを %3 に書き出しました。"},
    {Text::kFolderHolds,
     "  the folder held files of the set's names before: it now holds %1 of the %2\n"
     "    names (found, not checked); missing:\n"
     "    %3.",
     u8"  フォルダには実行前からセットの名前のファイルがありました。いまは %2 個の名前の\n"
     u8"    うち %1 個があります（名前だけで、中身は確かめていません）。ないもの:\n"
     u8"    %3。"},
    {Text::kFolderHoldsAll,
     "  the folder held files of the set's names before: it holds all %1 names now\n"
     "    (found, not checked).",
     u8"  フォルダには実行前からセットの名前のファイルがありました。いまは %1 個の名前が\n"
     u8"    すべてあります（名前だけで、中身は確かめていません）。"},
    {Text::kNotD88, "  %1 does not look like a D88 image: %2 tells why.",
     u8"  %1 は D88 イメージではないようです。理由は %2 で分かります。"},
    {Text::kNoDiskOfSet, "  no disk of the set is in %1: %2 tells why.",
     u8"  %1 にはセットのディスクがありません。理由は %2 で分かります。"},
    {Text::kCutShort,
     "  %1 is cut short, %2 bytes before the end of disk %3,\n"
     "    and holds no disk of the set: %4 tells more.",
     u8"  %1 は途中で切れています（ディスク %3 の終わりまで %2 バイト足りません）。\n"
     u8"    セットのディスクはありません。詳しくは %4 で分かります。"},
    {Text::kDisksMissing, "  not in this image: %1, with %2 of the set.",
     u8"  このイメージにないディスク: %1（セットの %2）。"},
    {Text::kJoinNeeded,
     "  %4 needs %5 and %6 in one image. For the commands that join\n"
     "    them: %1 (%2 being your image of %3).",
     u8"  %4 には %5 と %6 が一つのイメージに必要です。\n"
     u8"    つなぐコマンドは %1 で表示できます（%2 は %3 のイメージ）。"},
    {Text::kPassedOver,
     "  %1 passed over: the image ends early or sectors are missing;\n"
     "    %2 lists them.",
     u8"  %1は、イメージが途中で終わっているかセクタが欠けているため書き出していません。\n"
     u8"    %2 で一覧できます。"},
    {Text::kShortFiles,
     "  %1 written short: the image ends early or sectors are missing;\n"
     "    %2 lists them.",
     u8"  %1は途中までしか読めませんでした（イメージが途中で終わっているか\n"
     u8"    セクタが欠けています）。%2 で一覧できます。"},
    {Text::kDoubtful,
     "  %1 taken from sectors dumped with errors, and may be wrong:\n"
     "    %3.\n"
     "    %2 lists them.",
     u8"  %1は読み取りエラーのあるセクタから取り出したため、内容が正しくないかも\n"
     u8"    しれません:\n"
     u8"    %3。\n"
     u8"    %2 で一覧できます。"},
    {Text::kFolderUnwritable,
     "  nothing could be written: the folder %1 cannot be written to (%2).\n"
     "    Run d88cut in a folder you can write to.",
     u8"  何も書き出せませんでした。フォルダ %1 に書き込めません（%2）。\n"
     u8"    書き込めるフォルダで d88cut を実行してください。"},
    {Text::kNotWritten, "  %1 could not be written: see the messages above.",
     u8"  %1を書き出せませんでした。上のメッセージを見てください。"},
    {Text::kAppendOnly,
     "  the folder %1 lets files be added but none be replaced (it is append-only):\n"
     "    run d88cut in a folder that does not hold the files yet.",
     u8"  フォルダ %1 にはファイルを追加できますが、置き換えはできません（追記専用）。\n"
     u8"    まだファイルのないフォルダで d88cut を実行してください。"},
    {Text::kReadError, "  the image could not be read in full: see the messages above.",
     u8"  イメージを最後まで読めませんでした。上のメッセージを見てください。"},
    {Text::kRunOn,
     "  %1 not read to the end: the sector headers run on further than any\n"
     "    real disk's; %2 tells more.",
     u8"  %1 は、セクタヘッダが実在のディスクではありえないほど続いているため、\n"
     u8"    最後まで読んでいません。%2 で詳しく分かります。"},
    {Text::kCannotOpen, "d88cut: cannot open %1: %2", u8"d88cut: %1 を開けません: %2"},
    {Text::kOneImage,
     "d88cut cuts one image at a time. For the commands that join several into one:\n"
     "  %1",
     u8"d88cut に渡せるイメージは一つです。複数のイメージをつなぐコマンドは\n"
     u8"  %1 で表示できます。"},
    {Text::kDropImage, "To cut an image, drop its file on d88cut.exe.",
     u8"切り出すには、イメージのファイルを d88cut.exe にドロップしてください。"},
    {Text::kMergeGains,
     "  the image holds a disk more than once: merging its dumps makes %1 better than\n"
     "  any one copy. To merge them and cut the result:\n"
     "    %2\n"
     "    %3",
     u8"  イメージには同じディスクが複数回あります。そのダンプをマージすると、%1 が\n"
     u8"  どのコピー単独よりもよくなります。マージして切り出すには:\n"
     u8"    %2\n"
     u8"    %3"},
    {Text::kMoreHelp, "%1 --help tells more; %2 IMAGE tells what an image holds.",
     u8"詳しくは %1 --help で、イメージの中身は %2 IMAGE で分かります。"},
    {Text::kDropTemporary,
     "  not beside the image: its folder %1 is a temporary one, emptied without\n"
     "    asking (an image dragged out of a zip lands there).",
     u8"  イメージのフォルダ %1 は断りなく空にされる一時フォルダなので（zip から\n"
     u8"    ドラッグしたイメージはここに置かれます）、イメージの隣には書き出していません。"},
    {Text::kDropUnwritable, "  not beside the image: its folder %1 cannot be written to.",
     u8"  イメージのフォルダ %1 に書き込めないので、イメージの隣には書き出していません。"},
};

class Writer {
  public:
    explicit Writer(Language language) : language_(language) {}

    // values[0] fills %1, values[1] fills %2 and so on, so the list must follow the numbering of
    // the row. The final newline is added here and the rows carry none; a text with breaks inside
    // still becomes a single element of lines_.
    void line(Text id, const std::vector<std::string>& values = {}) {
        std::string_view text;
        for (const Texts& t : kTexts) {
            if (t.id == id) {
                text = language_ == Language::kJapanese ? t.japanese : t.english;
            }
        }
        lines_.push_back(platform::filled(text, values) + '\n');
    }

    // The system's reason, in the catalogue's words where it has them.
    template <typename Reason>
    std::string reason(const Reason& r) const {
        return platform::systemReason(r, language_);
    }

    // Only a count of 1 takes the singular, so 0 gives "0 files". The Japanese words have one form
    // for all counts.
    std::string files(std::size_t count) const {
        if (language_ == Language::kJapanese) {
            return std::to_string(count) + u8" ファイル";
        }
        return std::to_string(count) + (count == 1 ? " file" : " files");
    }

    // In English the last gap gets " and ", the earlier ones a comma: a, b, c gives "a, b and c",
    // and two items give "a and b". A single item comes back alone, and no items give an empty
    // string.
    std::string list(const std::vector<std::string>& items) const {
        std::string out;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                out += language_ == Language::kJapanese ? u8"、"
                       : i + 1 == items.size()          ? " and "
                                                        : ", ";
            }
            out += items[i];
        }
        return out;
    }

    // "disk 3", "disks 3 and 5"
    std::string disks(const std::vector<int>& indexes) const {
        std::vector<std::string> numbers;
        for (const int index : indexes) {
            numbers.push_back(std::to_string(index));
        }
        if (language_ == Language::kJapanese) {
            return u8"ディスク " + list(numbers);
        }
        // An empty list would leave "disks " with nothing after it, so callers check for that
        // first.
        return (indexes.size() == 1 ? "disk " : "disks ") + list(numbers);
    }

    // At most eight names, then how many more.
    std::string names(const std::vector<std::string>& all) const {
        constexpr std::size_t kNamed = 8;
        if (all.size() <= kNamed) {
            return list(all);
        }
        // With 11 names, eight are shown and `more` is "3"; with exactly eight, the return above
        // has already listed them all.
        std::vector<std::string> shown(all.begin(), all.begin() + kNamed);
        const std::string more = std::to_string(all.size() - kNamed);
        if (language_ == Language::kJapanese) {
            return list(shown) + u8" ほか " + more + u8" 個";
        }
        // Added as a ninth item, so that list puts the "and" before it: "..., h and 3 more". The
        // Japanese form is appended after the joined list instead, because there it takes no
        // separator.
        shown.push_back(more + " more");
        return list(shown);
    }

    // Moves the lines out, so it has to be the last call on a Writer.
    std::vector<std::string> take() { return std::move(lines_); }

  private:
    Language language_;
    std::vector<std::string> lines_;
};

// A name in a command the user may type: quoted as the system's shell wants
// it, or escaped where it would not show as it is.
std::string word(const std::string& name) {
    // Both the check and the two ways of showing work on this form of the name, not on the name as
    // given.
    const std::string path = platform::commandPath(name);
    return platform::showsAsIs(path) ? platform::commandWord(path)
                                     : platform::escapedForDisplay(path);
}

// Puts the images after the command in the order given, each through word. infoCommand itself goes
// in unchanged, so it must already be fit to type: "d88info" with a.d88 and b.d88 gives "d88info
// a.d88 b.d88".
std::string info(const Surroundings& around, const std::vector<std::string>& images) {
    std::string command = around.infoCommand;
    for (const std::string& image : images) {
        command += ' ' + word(image);
    }
    return command;
}

// Permission refused, operation not permitted and read-only file system can be laid to the folder
// as a whole. Others, such as a full disk, cannot, and keep notWritten from blaming the folder.
bool isFolderError(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// What is missing, and where to learn more.
void missing(Writer& w, const CutResult& run, const Surroundings& around) {
    const YieldRecord& record = run.record;
    const std::string shownImage = platform::escapedForDisplay(run.end.image);
    const std::string infoImage = info(around, {run.end.image});
    const std::set<std::string> found = record.disksSeen();
    // With no disk of the set found, one line gives the reason and the function ends; listing
    // missing disks would merely name the whole set.
    if (found.empty()) {
        for (const cutter::DiskRecord& disk : record.disks) {
            // The first disk that is cut short decides the line, and it takes precedence over the
            // two general reasons below.
            if (disk.cutShortBy > 0) {
                w.line(Text::kCutShort, {shownImage, std::to_string(disk.cutShortBy),
                                         std::to_string(disk.verdict.index), infoImage});
                return;
            }
        }
        w.line(record.looksLikeD88() ? Text::kNoDiskOfSet : Text::kNotD88, {shownImage, infoImage});
        return;
    }
    const std::vector<std::string> disksMissing = record.disksMissing();
    if (!disksMissing.empty()) {
        std::size_t files = 0;
        for (const cutter::SetFileRecord& file : record.files) {
            // Adds 1 for a file whose disk was not found. A file with an empty disk label is left
            // out, as no single disk can account for it.
            files += found.count(file.disk) == 0 && !file.disk.empty();
        }
        // True when neither disk that feeds the joined file was found; it then adds that one file
        // to the count, so 4 files on missing disks are reported as 5. When one of the two is
        // there, the join line below can speak of the file instead.
        const bool noPiece = found.count(cutter::pieceDiskLabel(JoinPart::kDiskA)) == 0 &&
                             found.count(cutter::pieceDiskLabel(JoinPart::kDiskC)) == 0;
        w.line(Text::kDisksMissing, {w.list(disksMissing), w.files(files + noPiece)});
    }
    // The pieces differ only when exactly one is present. With both there is nothing to fetch,
    // with neither the file was dealt with above, and a joined file already written needs no
    // advice.
    if (record.diskAPiece != record.diskCPiece &&
        run.writes.written.count(cutter::joinedFileName()) == 0) {
        // Names the disk of the piece that is absent: having the A piece means disk C is needed,
        // and the other way round.
        const std::string need =
            cutter::pieceDiskLabel(record.diskAPiece ? JoinPart::kDiskC : JoinPart::kDiskA);
        // The values follow the row's numbering, not the sentence: the command is %1 but comes
        // late in the English text, which opens with %4, the joined file.
        w.line(Text::kJoinNeeded,
               {info(around, {run.end.image, around.standIn}), around.standIn, need,
                cutter::joinedFileName(), cutter::pieceDiskLabel(JoinPart::kDiskA),
                cutter::pieceDiskLabel(JoinPart::kDiskC)});
    }
}

// Why files could not be written: the folder, when nothing could be
// written to it, else each file, and a folder that only grows.
void notWritten(Writer& w, const WriteLog& writes, const Surroundings& around) {
    // The folder is blamed only if nothing was written, it is known to be unwritable and each
    // error is a folder error. One EACCES beside one ENOSPC is enough to fall back to the count of
    // files. The caller must pass at least one error, since front() is read below.
    bool folder = writes.written.empty() && !around.folderWritable;
    for (const int error : writes.errors) {
        folder = folder && isFolderError(error);
    }
    if (folder) {
        w.line(Text::kFolderUnwritable, {platform::escapedForDisplay(around.folder),
                                         w.reason(writes.errors.front())});
    } else {
        w.line(Text::kNotWritten, {w.files(writes.errors.size())});
    }
    // Independent of the choice above, so this advice can follow either line.
    if (writes.appendOnly) {
        w.line(Text::kAppendOnly, {platform::escapedForDisplay(around.folder)});
    }
}

// What a run that cut its image came to: what it wrote, what is missing,
// and why files were not written or the image not read in full.
void cut(Writer& w, const CutResult& run, const Surroundings& around) {
    const YieldRecord& record = run.record;
    const WriteLog& writes = run.writes;
    w.line(Text::kWrote, {std::to_string(writes.written.size()), std::to_string(record.files.size()),
                          platform::escapedForDisplay(around.folder)});
    // Only a run in its own window is told why its files are not beside the image.
    if (around.ownWindow && around.drop.kind != DropFolder::Kind::kBesideImage) {
        w.line(around.drop.kind == DropFolder::Kind::kTemporary ? Text::kDropTemporary
                                                                 : Text::kDropUnwritable,
               {platform::escapedForDisplay(around.drop.imageFolder)});
    }
    // In a folder that held none of the names before, the first line already tells what is there
    // now. Otherwise files of earlier runs may fill gaps, so the names are counted afresh: 9 in
    // the set with 2 absent gives 7 of 9.
    if (!around.heldBefore.empty()) {
        std::vector<std::string> absent;
        for (const cutter::SetFileRecord& file : record.files) {
            if (around.heldNow.count(file.name) == 0) {
                absent.push_back(file.name);
            }
        }
        const std::string total = std::to_string(record.files.size());
        if (absent.empty()) {
            w.line(Text::kFolderHoldsAll, {total});
        } else {
            w.line(Text::kFolderHolds, {std::to_string(record.files.size() - absent.size()), total,
                                        w.names(absent)});
        }
    }
    // May return early when no disk was found; the lines below are still considered.
    missing(w, run, around);
    const std::string infoImage = info(around, {run.end.image});
    const std::vector<std::string> passedOver = record.passedOver();
    if (!passedOver.empty()) {
        w.line(Text::kPassedOver, {w.files(passedOver.size()), infoImage});
    }
    std::size_t shortOnes = 0;
    std::vector<std::string> doubtful;
    for (const cutter::SetFileRecord& file : record.files) {
        // Only files written in this run count. One file can be both short and doubtful, and is
        // then counted in both lines.
        if (writes.written.count(file.name) != 0) {
            shortOnes += file.result.outcome == cutter::Outcome::kShort;
            if (file.result.doubtful) {
                doubtful.push_back(file.name);
            }
        }
    }
    if (shortOnes > 0) {
        w.line(Text::kShortFiles, {w.files(shortOnes), infoImage});
    }
    if (!doubtful.empty()) {
        w.line(Text::kDoubtful, {w.files(doubtful.size()), infoImage, w.names(doubtful)});
    }
    // Guards the front() in notWritten, and also means that the append-only advice appears only
    // when some write failed.
    if (!writes.errors.empty()) {
        notWritten(w, writes, around);
    }
    const std::vector<int> runOn = record.disksRunOn();
    if (!runOn.empty()) {
        w.line(Text::kRunOn, {w.disks(runOn), infoImage});
    }
    if (record.readFailed) {
        w.line(Text::kReadError);
    }
    if (!around.mergeGains.empty()) {
        // The same word goes into both commands, because the second cuts what the first writes.
        // With the default names and an image a.d88 they read "d88merge merged.d88 a.d88" and
        // "d88cut merged.d88".
        const std::string merged = platform::commandWord(around.mergedName);
        w.line(Text::kMergeGains,
               {w.names(around.mergeGains),
                around.mergeCommand + ' ' + merged + ' ' + word(run.end.image),
                around.cutCommand + ' ' + merged});
    }
}

}  // namespace

// The names are relative, so they are looked up in the current folder at the time of the call.
// Anything of that name counts, even a directory.
std::set<std::string> setNamesHeld() {
    std::set<std::string> held;
    for (const cutter::SetFileRecord& file : cutter::setFiles()) {
        std::error_code error;
        // The overload with an error code does not throw for a failed lookup; it returns false, so
        // such a name is treated as not held.
        if (std::filesystem::exists(std::filesystem::u8path(file.name), error)) {
            held.insert(file.name);
        }
    }
    return held;
}

std::vector<std::string> closingLines(const CutResult& run, const Surroundings& around,
                                      Language language) {
    const RunEnd& end = run.end;
    Writer w(language);
    switch (end.kind) {
        case RunEnd::Kind::kUsage:
            // A window of its own with no image gets the hint to drop one and nothing else, as
            // command-line help is of little use there.
            if (end.images.empty() && around.ownWindow) {
                w.line(Text::kDropImage);
                return w.take();
            }
            // Several images get two lines, the join advice and then the general help; at a shell,
            // no image gets the help alone.
            if (end.images.size() > 1) {
                w.line(Text::kOneImage, {info(around, end.images)});
            }
            w.line(Text::kMoreHelp, {around.cutCommand, around.infoCommand});
            return w.take();
        case RunEnd::Kind::kCannotOpen:
            w.line(Text::kCannotOpen,
                   {platform::escapedForDisplay(end.image), w.reason(end.reason)});
            return w.take();
        case RunEnd::Kind::kNotReadable:
            // The message before says what and why.
            return w.take();
        // The one kind that leaves the switch; the others have returned their lines by now.
        case RunEnd::Kind::kCut:
            break;
    }
    cut(w, run, around);
    return w.take();
}

}  // namespace d88cut
