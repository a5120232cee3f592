/*
 * Turns a text id and its values into report wording in English or Japanese, and writes that
 * wording as terminal lines. The lookup scans one constant table for the form in the object's
 * language and has platform::filled put the values in. Output goes from writeLine to wrap, which
 * takes the atoms made by atomsOf, measures them with Wording::width and starts a new line where
 * the next would not fit; breakable cuts Japanese words further, since they carry few spaces.
 * Nothing here keeps state between calls, so the language in the Wording passed along decides both
 * the form and the line breaking.
 */
#include "d88info/text_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/shown_text.h"
#include "platform/wording.h"

namespace d88info::text {

namespace {

using platform::Language;

// Every text of the report in both languages, side by side, so that a
// change to one is made to the other. %1, %2, … stand for the values a text
// is given: numbers, names, and other texts of the table.
struct Entry {
    // The key that Wording::operator() searches for. The scan goes through the whole table, so if
    // two entries shared an id the later would win, and an id with no entry gives an empty form.
    // The u8 prefix on the Japanese forms makes them UTF-8 whatever character set the compiler
    // uses, which width and breakable rely on; such literals fit const char* only before C++20.
    Text id;
    const char* english;
    const char* japanese;
};

// Each text is broken where a reader would break it.
// clang-format off
constexpr Entry kEntries[] = {
    {Text::kImageHead, "%1: %2", u8"%1: %2"},
    {Text::kDiskOne, "%1 disk", u8"ディスク %1 枚"},
    {Text::kDiskMany, "%1 disks", u8"ディスク %1 枚"},
    {Text::kNoDisk, "  no disk: the file is shorter than one disk header (%1 bytes)",
     u8"  ディスクはありません: ファイルがディスクヘッダ（%1 バイト）より短いためです"},
    {Text::kNotD88,
     "  this file does not look like a D88 image; below, it is read as d88cut reads it",
     u8"  このファイルは D88 イメージではないようです。以下は d88cut "
     u8"と同じように読んだ結果です"},
    {Text::kIgnoredTrailing,
     "ignored: %1 after the last disk, from offset %2: fewer than a disk header (%3 bytes)",
     u8"無視: 最後のディスクの後、オフセット %2 からの %1（ディスクヘッダの %3 "
     u8"バイトに足りません）"},
    {Text::kIgnoredPastMaxDisks,
     "ignored: %1 after disk %2, from offset %3: d88cut reads no more than %4 disks",
     u8"無視: ディスク %2 の後、オフセット %3 からの %1（d88cut が読むディスクは %4 "
     u8"枚までです）"},
    {Text::kIgnoredNegativeSize,
     "ignored: %1 after the header of disk %2, whose size field is negative (%3): d88cut "
     "reads no track of it and looks for no disk after it",
     u8"無視: ディスク %2 のヘッダの後の %1（サイズ欄が負の値 %3 のため、d88cut "
     u8"はこのディスクのトラックを読まず、後のディスクも探しません）"},
    {Text::kIgnoredPast2GiB,
     "ignored: %1 from offset %2 on: a disk there would start past 2 GiB, where d88cut looks "
     "for none",
     u8"無視: オフセット %2 以降の %1（ここからのディスクは 2 GiB を超えた位置になり、d88cut "
     u8"はそこではディスクを探しません）"},
    {Text::kScanReadError, "read error at offset %1: %2; no disk after it was looked for",
     u8"オフセット %1 で読み取りエラー: %2。その後のディスクは探していません"},
    {Text::kByteOne, "%1 byte", u8"%1 バイト"},
    {Text::kByteMany, "%1 bytes", u8"%1 バイト"},
    {Text::kDiskAt, "disk %1 at offset %2", u8"ディスク %1（オフセット %2）"},
    {Text::kHeaderUnreadable, "  its header can no longer be read", u8"  ヘッダをもう読めません"},
    {Text::kName, "  name %1", u8"  名前 %1"},
    {Text::kMedia, "  media %1 (%2), write-protect %3, size %4",
     u8"  メディア %1（%2）、ライトプロテクト %3、サイズ %4"},
    {Text::kMediaUnknown, "unknown", u8"不明"},
    {Text::kTracksHoldOne, "  %1 track holds sectors", u8"  セクタのあるトラック: %1"},
    {Text::kTracksHoldMany, "  %1 tracks hold sectors", u8"  セクタのあるトラック: %1"},
    {Text::kTracksOutside, ", %1 more pointing outside the disk",
     u8"、ほかに %1 トラックがディスクの外を指しています"},
    {Text::kNotLikeD88, "not like a D88 disk: %1", u8"D88 のディスクらしくありません: %1"},
    {Text::kTroubleSeparator, "; ", u8"、"},
    {Text::kSizeBelowHeader, "its size field (%1) is smaller than a disk header (%2 bytes)",
     u8"サイズ欄（%1）がディスクヘッダ（%2 バイト）より小さい"},
    {Text::kSizeFarPastFile,
     "its size field says %1 bytes, far more than the %2 bytes left in the file",
     u8"サイズ欄が %1 バイトで、ファイルの残り %2 バイトを大きく超えている"},
    {Text::kCutShort,
     "cut short: the file ends %1 bytes before the end of the disk (size field %2)",
     u8"途中で切れている: ファイルがディスクの終わりより %1 "
     u8"バイト手前で終わっている（サイズ欄 %2）"},
    {Text::kOffsetsOutside, "%1 of its %2 track offsets point outside the file",
     u8"トラックオフセット %2 個のうち %1 個がファイルの外を指している"},
    {Text::kOffsetsInHeader, "%1 of its %2 track offsets point into its header",
     u8"トラックオフセット %2 個のうち %1 個がヘッダの中を指している"},
    {Text::kUnknownMedia, "its media byte %1 is none that D88 defines",
     u8"メディアバイト %1 は D88 で定められていない値"},
    {Text::kOddWriteProtect, "its write-protect byte %1 is neither 0x00 nor 0x10",
     u8"ライトプロテクトバイト %1 が 0x00 でも 0x10 でもない"},
    {Text::kTrackHead, "    track %1:", u8"    トラック %1:"},
    {Text::kTracksHead, "    tracks %1-%2:", u8"    トラック %1-%2:"},
    {Text::kNoSectorHeader, " no sector header", u8" セクタヘッダなし"},
    {Text::kUnlistedOne, " (and %1 more header, not listed)",
     u8" （ほかにヘッダ %1 個、一覧では省略）"},
    {Text::kUnlistedMany, " (and %1 more headers, not listed)",
     u8" （ほかにヘッダ %1 個、一覧では省略）"},
    {Text::kUnlistedMoreThan, " (and more than %1 more headers, not listed)",
     u8" （ほかにヘッダ %1 個超、一覧では省略）"},
    {Text::kCountedOne, " %1 header, not listed: the listing has reached its limit",
     u8" ヘッダ %1 個、一覧の上限に達したため省略"},
    {Text::kCountedMany, " %1 headers, not listed: the listing has reached its limit",
     u8" ヘッダ %1 個、一覧の上限に達したため省略"},
    {Text::kCountedMoreThan, " more than %1 headers, not listed: the listing has reached its limit",
     u8" ヘッダ %1 個超、一覧の上限に達したため省略"},
    {Text::kSameAsTrack, " same as track %1", u8" トラック %1 と同じ"},
    {Text::kSameAsTracks, " same as tracks %1-%2", u8" トラック %1-%2 と同じ"},
    {Text::kSameAsDiskTrack, " same as disk %1 track %2", u8" ディスク %1 のトラック %2 と同じ"},
    {Text::kSameAsDiskTracks, " same as disk %1 tracks %2-%3",
     u8" ディスク %1 のトラック %2-%3 と同じ"},
    {Text::kIdSectorOnTrack, "%1 on track %2", u8"トラック %2 の %1"},
    {Text::kNoIdSector, "  not recognised: identification sector %1 missing",
     u8"  判別できません: 識別セクタ（%1）がありません"},
    {Text::kNoIdSectorTrackMissing,
     "  not recognised: identification sector %1 missing (track not in the image)",
     u8"  判別できません: 識別セクタ（%1）がありません（トラックがイメージにない）"},
    {Text::kIdSectorTooShort, "  not recognised: identification sector %1 has only %2",
     u8"  判別できません: 識別セクタ（%1）が %2しかありません"},
    {Text::kUnknownIdByte, "  not recognised: identification byte is %1 (the set uses%2)",
     u8"  判別できません: 識別バイトが %1 です（セットのディスクは%2）"},
    {Text::kRecognised, "  recognised: %1 (identification byte %2)",
     u8"  判別: %1（識別バイト %2）"},
    {Text::kNotOfTheSet,
     "not a disk of the set: %1 with %2; the set's disks hold sectors %3-%4 of %5 bytes on "
     "every track",
     u8"セットのディスクではありません: %1で、%2。セットのディスクは、どのトラックも %5 "
     u8"バイトのセクタ %3-%4 です"},
    {Text::kDiskOfMedia, "a %1 disk", u8"%1 のディスク"},
    {Text::kDiskOfMediaByte, "a disk of media %1", u8"メディア %1 のディスク"},
    {Text::kLayoutSeparator, ", ", u8"、"},
    {Text::kSectorOne, "%1 sector", u8"%1 セクタ"},
    {Text::kSectorMany, "%1 sectors", u8"%1 セクタ"},
    {Text::kMoreThan, "more than %1", u8"%1超"},
    {Text::kSectorsSized, "%1 of %2 bytes (R %3)", u8"%1（各 %2 バイト、R %3）"},
    {Text::kSectorsMixed, "%1 of mixed sizes (R %2)", u8"%1（大きさはまちまち、R %2）"},
    {Text::kLayoutTrackOne, "%1 track", u8"%1 本"},
    {Text::kLayoutTrackMany, "%1 tracks", u8"%1 本"},
    {Text::kTracksOfLayout, "%1 of %2", u8"%2のトラックが %1"},
    {Text::kTracksWithoutSectors, "%1 without sectors", u8"セクタのないトラックが %1"},
    {Text::kTracksUnformatted, "%1 unformatted (all zero)",
     u8"未フォーマット（すべて 0）のトラックが %1"},
    {Text::kTracksOtherwise, "%1 laid out otherwise", u8"ほかの配置のトラックが %1"},
    {Text::kFileHead, "%1 bytes  ", u8"%1 バイト  "},
    {Text::kPiece, " piece", u8" の一部"},
    {Text::kComplete, "complete", u8"完全"},
    {Text::kCompleteJoined, "complete (joined)", u8"完全（結合）"},
    {Text::kShortRead, "short, %1 read", u8"不完全（%1 バイト）"},
    {Text::kNotWritten, "not written", u8"書き出されません"},
    {Text::kReadError, "not written: error reading the image: %1",
     u8"書き出されません: イメージの読み取りエラー: %1"},
    {Text::kIsImage, "not written: it is the image being read (%1)",
     u8"書き出されません: 読んでいるイメージそのものです（%1）"},
    {Text::kAlreadyHeld, "already taken from disk %1", u8"ディスク %1 から取得済み"},
    {Text::kSupplied, "supplied by this disk", u8"このディスクから取得"},
    {Text::kStoppedNotWritten, "not written: %1", u8"書き出されません: %1"},
    {Text::kStoppedShort, "short, %1 read: %2", u8"不完全（%1 バイト）: %2"},
    {Text::kStoppedUnreadable, "cannot be read, %1 of %2: %3",
     u8"読めません（%2 バイト中 %1 バイト）: %3"},
    {Text::kKeptEarlier, "; the complete copy from an earlier disk is kept",
     u8"。前のディスクからの完全なものが残ります"},
    {Text::kStopTrackNotInImage, "%1: track %2 is not in the image",
     u8"%1: トラック %2 がイメージにありません"},
    {Text::kStopMissing, "%1 on track %2 missing", u8"トラック %2 の %1 がありません"},
    {Text::kStopShort, "%1 on track %2 short (%3 bytes)",
     u8"トラック %2 の %1 が短い（%3 バイト）"},
    {Text::kStopRunOn, "%1 on track %2 not read: d88cut reads no more of this disk",
     u8"トラック %2 の %1 は読まれません（d88cut はこのディスクをこれ以上読みません）"},
    {Text::kButFirst, ", but ", u8"。ただし、"},
    {Text::kButNext, "and ", u8"また、"},
    {Text::kDumpTrouble, "C %1 H %2 R %3 %4", u8"C %1 H %2 R %3 の吸い出しの記録: %4"},
    {Text::kDumpSeparator, " and ", u8"、"},
    {Text::kMayBeWrong, ": its bytes may be wrong", u8"。内容が正しくないかもしれません"},
    {Text::kIdCrcError, "was dumped with an ID CRC error (status 0xA0)",
     u8"ID CRC エラー（ステータス 0xA0）"},
    {Text::kDataCrcError, "was dumped with a data CRC error (status 0xB0)",
     u8"データ CRC エラー（ステータス 0xB0）"},
    {Text::kNoAddressMark, "was dumped with its address mark missing (status 0xE0)",
     u8"アドレスマークなし（ステータス 0xE0）"},
    {Text::kNoDataMark, "was dumped with its data mark missing (status 0xF0)",
     u8"データマークなし（ステータス 0xF0）"},
    {Text::kOtherStatus, "was dumped with status %1 (not a clean read)",
     u8"ステータス %1（正常な読み取りではない）"},
    {Text::kDeletedMark, "carries a deleted-data mark (%1)", u8"削除データマーク（%1）"},
    {Text::kSingleDensity, "is recorded as single density (0x40)", u8"単密度（0x40）"},
    {Text::kOtherDensity, "has the density flag %1, not double density",
     u8"密度フラグ %1（倍密度ではない）"},
    {Text::kDuplicates, "track %1 holds %2 sectors %3: d88cut takes the first",
     u8"トラック %1 に %3 のセクタが %2 個あり、d88cut は最初のものを使います"},
    {Text::kSummary, "summary: the image yields %1", u8"まとめ: このイメージからは、%1"},
    {Text::kYield, "%1 of the %2 files of the set, %3 complete%4",
     u8"セットの %2 ファイルのうち %1 ファイルが得られます（完全 %3%4）"},
    {Text::kYieldDoubtful, ", %1 doubtful",
     u8"、疑わしい %1"},
    {Text::kYieldShort, ", %1 short", u8"、不完全 %1"},
    {Text::kShortList, "short", u8"不完全"},
    {Text::kMissingList, "missing", u8"得られない"},
    {Text::kDoubtfulList, "doubtful", u8"疑わしい"},
    {Text::kRunOn,
     "disk %1 is not read to the end: its sector headers run on further than any real disk's, "
     "so d88cut stops reading it at %2.",
     u8"ディスク %1 は最後まで読まれません。"
     u8"セクタヘッダが実在のディスクではありえないほど続いているため、d88cut は %2 "
     u8"で読むのをやめます。"},
    {Text::kNamesOfImage,
     "d88cut would not write %1: it is the image being read (%2); it says so and ends with "
     "status 1. Rename the image, or run d88cut in another directory.",
     u8"d88cut は %1 を書き出しません。読んでいるイメージそのもの（%2）だからです。"
     u8"そのことを表示して、終了ステータス 1 で終わります。イメージの名前を変えるか、"
     u8"別のフォルダで d88cut を実行してください。"},
    {Text::kLonePieceJoined,
     "%1 needs %3 and %4 in one image; this image holds only %2's piece of it: see "
     "the images joined, below",
     u8"%1 には %3 と %4 が一つのイメージに必要ですが、このイメージには %2 "
     u8"の分しかありません。下の、つないだときのまとめを見てください。"},
    {Text::kLonePieceJoin,
     "%1 needs %5 and %6 in one image; this image holds only %2's piece of it. Join "
     "it with an image of %3 (here %4) and cut the result:",
     u8"%1 には %5 と %6 が一つのイメージに必要ですが、このイメージには %2 "
     u8"の分しかありません。%3 のイメージ（ここでは %4）とつないで切り出してください:"},
    {Text::kStandInBecause, "%1, as %2", u8"%1。%2ため"},
    {Text::kSavePipe, "%1 is a pipe: save what it gives to a file first, here %2.",
     u8"%1 はパイプです。まず、その出力をファイル（ここでは %2）に保存してください。"},
    {Text::kSavePipePassedOver, "%1 is a pipe: save what it gives to a file first, here %2 (%3).",
     u8"%1 はパイプです。まず、その出力をファイル（ここでは %2。%3ため）に保存してください。"},
    {Text::kNoCommand,
     "no command to join them is printed: %1 control characters or bytes that are not UTF-8 "
     "(shown escaped), which a command on the screen would not show as they are:",
     u8"つなぐコマンドは表示しません。%1、制御文字か UTF-8 でないバイト（エスケープして表示）"
     u8"があり、画面上のコマンドがそのとおりには表示されないためです:"},
    {Text::kNoCommandOne, "this name holds", u8"この名前には"},
    {Text::kNoCommandMany, "these names hold", u8"これらの名前には"},
    {Text::kRenameOne, "Rename it and run d88info again.",
     u8"名前を変えて、d88info をもう一度実行してください。"},
    {Text::kRenameMany, "Rename them and run d88info again.",
     u8"名前を変えて、d88info をもう一度実行してください。"},
    {Text::kNamedAlready, "%1 is named already", u8"%1 は既にほかに使った名前"},
    {Text::kImageBeingJoined, "%1 is an image being joined", u8"%1 はつなぐイメージ"},
    {Text::kExistsAlready, "%1 exists already", u8"%1 は既にある"},
    {Text::kHoldsNoDisk, "%1 holds no %2", u8"%1 に %2 がない"},
    {Text::kPassedOverSeparator, ", ", u8"、"},
    {Text::kPassedOverLast, " and ", u8"、"},
    {Text::kTargetNamed, "%1, so the joined image is named %2:",
     u8"%1ため、つないだイメージの名前は %2 にします:"},
    {Text::kMergedNamed, "%1, so the merged image is named %2:",
     u8"%1ため、マージしたイメージの名前は %2 にします:"},
    {Text::kNoWindowsCommand,
     "no command to join them is printed: %1 holds %2, which cmd or PowerShell would take as "
     "part of the command. Rename it and run d88info again.",
     u8"つなぐコマンドは表示しません。%1 には、cmd や PowerShell がコマンドの一部として扱う "
     u8"%2 があるためです。名前を変えて、d88info をもう一度実行してください。"},
    {Text::kJoinedLeftOutOne,
     "joined summary: %1 is no D88 image and is left out; joined without it, the %2 "
     "images, in the order given, would yield %3",
     u8"つないだときのまとめ: %1 は D88 イメージではないので外します。それを除いた %2 "
     u8"個のイメージを指定の順に一つにつなぐと、%3"},
    {Text::kJoinedLeftOutMany,
     "joined summary: %1 are no D88 images and are left out; joined without them, the %2 "
     "images, in the order given, would yield %3",
     u8"つないだときのまとめ: %1 は D88 イメージではないので外します。それらを除いた %2 "
     u8"個のイメージを指定の順に一つにつなぐと、%3"},
    {Text::kJoinedHead,
     "joined summary: the %1 images, joined in the order given into one image, would yield %2",
     u8"つないだときのまとめ: %1 個のイメージを指定の順に一つにつなぐと、%2"},
    {Text::kFrom, "%1, from %2", u8"%1、%2 から"},
    {Text::kFromTwo, "%1 and %2", u8"%1 と %2"},
    {Text::kMissing, "missing: %1", u8"得られません: %1"},
    {Text::kCauseSeparator, "; ", u8"。"},
    {Text::kNoImageHolds, "no image holds %1", u8"%1 を含むイメージがありません"},
    {Text::kOr, " or ", u8" か "},
    {Text::kNotFoundJoined, "%1 is not found in the images joined",
     u8"つないだイメージでは %1 が見つかりません"},
    {Text::kPieceUnreadable, "%1's piece cannot be read", u8"%1 の分が読めません"},
    {Text::kNotYielded, "%1 does not yield it", u8"%1 からは得られません"},
    {Text::kNoneAlone, "; no image yields it alone", u8"。単独で得られるイメージはありません"},
    {Text::kMoreThanAlone, "; more than any image alone",
     u8"。どのイメージ単独よりも多く得られます"},
    {Text::kAloneYields, "; %1 alone yields it %2", u8"。%1 単独なら%2"},
    {Text::kLosses, "joined, the images yield less than alone: %1",
     u8"つなぐと、単独のときより得られないファイルがあります: %1"},
    {Text::kTrailingBytes,
     "%1 ends in %2 that are no disk: joined, they are taken for the start of the next disk, "
     "and every disk after them is misread",
     u8"%1 は末尾にディスクでない %2があります。つなぐとこれが次のディスクの始まりとみなされ、"
     u8"その後のディスクはすべて読み違えられます"},
    {Text::kCutShortJoined,
     "%1 is cut short: its last disk's size field reaches %2 past its end, so joined, the "
     "next image's first disk is taken for part of it",
     u8"%1 は途中で切れています。最後のディスクのサイズ欄がファイルの終わりを "
     u8"%2超えているため、つなぐと次のイメージの最初のディスクがその一部とみなされます"},
    {Text::kEndsSearch,
     "%1 ends the search for disks (see its report), so the images after it are not read",
     u8"%1 でディスクの探索が終わるため（このイメージの報告を参照）、"
     u8"その後のイメージは読まれません"},
    {Text::kTooManyDisks,
     "together the images hold more than %1 disks, and d88cut reads only the first %1",
     u8"イメージを合わせるとディスクが %1 枚を超え、d88cut は最初の %1 枚しか読みません"},
    {Text::kGains,
     "joining yields %1, more than any image alone. To join the images and cut the result:",
     u8"つなぐと %1 が得られ、どのイメージ単独よりも多くなります。"
     u8"イメージをつないで切り出すには:"},
    {Text::kGainsPage,
     "joining yields %1, more than any image alone: the page joins the images in the order "
     "listed, so the files it saves hold them.",
     u8"つなぐと %1 が得られ、どのイメージ単独よりも多くなります。このページは一覧の順に"
     u8"イメージをつないで取り出すので、保存するファイルにはこれらも含まれます。"},
    {Text::kNothingMorePage, "joining yields nothing more than the images do alone.",
     u8"つないでも、単独のときより多くは得られません。"},
    {Text::kMoveLastPage, "move %1 to the end of the list: nothing then follows it.",
     u8"%1 を一覧の最後に移すと、その後ろに続くものがなくなります。"},
    {Text::kLonePiecePage,
     "%1 needs %4 and %5 in one image; this image holds only %2's piece of it: add an image of "
     "%3 to the list, and the page joins them.",
     u8"%1 には %4 と %5 が一つのイメージに必要ですが、このイメージには %2 "
     u8"の分しかありません。%3 のイメージを一覧に加えると、このページがつないで取り出します。"},
    {Text::kNothingMore,
     "joining yields nothing more than the images do alone: run d88cut on each image.",
     u8"つないでも、単独のときより多くは得られません。各イメージで d88cut を実行してください。"},
    {Text::kMergeGains,
     "the images hold a disk more than once: merging its dumps makes %1 better than any one "
     "copy of them. To merge the images and cut the result:",
     u8"イメージには同じディスクが複数回あります。そのダンプをマージすると、%1 "
     u8"がどのコピー単独よりもよくなります。イメージをマージして切り出すには:"},
    {Text::kDropImage, "To see what an image holds, drop its file on d88info.exe.",
     u8"イメージの中身を見るには、イメージのファイルを d88info.exe にドロップしてください。"},
};
// clang-format on

// Whether a terminal gives the character two columns: the wide and
// full-width characters of East Asian scripts.
bool isWide(std::uint32_t c) {
    // Ranges are inclusive and tested on the code point, not on bytes. Half-width katakana (0xFF61
    // to 0xFF9F) falls in the hole between 0xFF60 and 0xFFE0 and so counts as narrow, while フ
    // (0x30D5) is caught by 0x3041 to 0x33FF. Both width and breakable depend on this answer, so a
    // changed range moves the column count and the permitted breaks together.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Looks a character up in a string of marks by substring search, which works for UTF-8 because the
// bytes of one whole character cannot match across the middle of others. The argument must be one
// character: a longer string would match only if the marks held that same sequence.
bool isAmong(const std::string& character, const char* marks) {
    const char* found = std::strstr(marks, character.c_str());
    // strstr finds an empty string at the start of any text, so without the second test an empty
    // character would count as one of the marks.
    return found != nullptr && !character.empty();
}

// Japanese lines do not start with a closing mark, a small kana or a
// prolonged sound mark, and do not end with an opening mark.
constexpr char kNoLineStart[] =
    u8"、。，．・：；？！）」』】〕〉》ー…‥ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ々)]}.,:;!?"
    u8"%";
// Tested against the character before a possible break, where kNoLineStart is tested against the
// one after it. Together they keep a bracketed value in one piece: no break follows the opening
// bracket and none precedes the closing one.
constexpr char kNoLineEnd[] = u8"（「『【〔〈《([{";

// Runs of characters that read as one word, which a line never breaks
// inside: katakana (a loanword such as ファイル), and Latin letters and
// digits, half- or full-width.
enum class Run { kNone, kKatakana, kLatin };

// Classifies a character for breakable, which forbids a break between two neighbours of the same
// run. Only equality of runs matters there, apart from kNone, which never holds characters
// together.
Run runOf(std::uint32_t c) {
    // The middle dot, 0x30FB, is left out between the two katakana ranges, while the prolonged
    // sound mark 0x30FC is let in. So a line may break after the dot in ア・イ (kNoLineStart prevents
    // one before it), but a word with ー inside stays whole. The last range is half-width katakana,
    // which joins the same run as the full-width kind.
    if ((c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC || (c >= 0x31F0 && c <= 0x31FF) ||
        (c >= 0xFF66 && c <= 0xFF9F)) {
        return Run::kKatakana;
    }
    // Half-width and full-width forms share one run, so a number or name that mixes them is not
    // split either. Punctuation such as a dot or hyphen is not included; in a plain file name it
    // still causes no break, because breakable wants a wide character on one side.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) ||
        (c >= 0xFF41 && c <= 0xFF5A)) {
        return Run::kLatin;
    }
    // Kanji, hiragana and punctuation end up here. Two kanji in a row may therefore be parted,
    // which is what lets a long Japanese sentence without spaces wrap at all.
    return Run::kNone;
}

// A word of Japanese text cut where a line may break within it: between two
// characters of which one is wide, and not inside a run (runOf).
std::vector<std::string> breakable(const std::string& word) {
    // Starts with one empty piece so that pieces.back() is valid from the first character on. The
    // pieces joined in order give the word back unchanged, and an empty word would give one empty
    // piece.
    std::vector<std::string> pieces(1);
    std::string before;
    bool beforeWide = false;
    Run beforeRun = Run::kNone;
    for (std::size_t at = 0; at < word.size();) {
        std::uint32_t cp = 0;
        // Gives the character's length in bytes and sets cp to its code point. The loop moves on
        // by this length alone, so it must be at least 1 for the loop to end.
        const std::size_t length = platform::utf8CharacterAt(word, at, cp);
        const std::string character = word.substr(at, length);
        const bool wide = isWide(cp);
        const Run run = runOf(cp);
        // All conditions must hold, and the first character never breaks because nothing is before
        // it. Traced on セクタ（7）が: ク and タ continue the katakana run; （ has no run and is wide, so
        // it starts a piece; 7 follows an opening mark and ） may not start a line, so both stay; が
        // starts another. The pieces are セクタ, （7） and が.
        const bool mayBreak = !before.empty() && (wide || beforeWide) &&
                              (run == Run::kNone || run != beforeRun) &&
                              !isAmong(character, kNoLineStart) && !isAmong(before, kNoLineEnd);
        // The break falls before the current character, so the new piece has to be opened before
        // that character is appended.
        if (mayBreak) {
            pieces.emplace_back();
        }
        pieces.back() += character;
        // The three values describe the previous character in the next round. They must be set
        // after mayBreak is worked out, or the character would be compared with itself.
        before = character;
        beforeWide = wide;
        beforeRun = run;
        at += length;
    }
    return pieces;
}

// A piece of a line that is not broken, and the spaces before it: none
// where a line may break between two characters.
struct Atom {
    // The gap is kept apart from the text because wrap treats it differently by position: written
    // in full within a line, shortened when the atom moves to the next one. An empty gap also
    // tells wrap that there is no space to drop.
    std::string gap, text;
};

// The atoms of `text`, and the spaces it ends with. Spaces before its
// first word are not the line's.
std::vector<Atom> atomsOf(const Wording& w, const std::string& text, std::string& tail) {
    // Walks the text word by word, with `at` on the first character of a word at the start of each
    // round, so a word is never empty. Gaps, atom texts and the tail, put together in order, give
    // the text back without its leading spaces.
    std::vector<Atom> atoms;
    std::string gap;  // the spaces before the next word
    // find_first_not_of gives npos when the text is empty or all spaces; min turns that into the
    // text's size, so the loop does not run and both the atoms and the tail come out empty. The
    // two searches in the loop are clamped for the same reason.
    std::size_t at = std::min(text.find_first_not_of(' '), text.size());
    while (at < text.size()) {
        // Only the ASCII space separates words. A tab or a full-width space stays inside its word,
        // though breakable may still cut beside the full-width one, as isWide counts it wide.
        const std::size_t wordEnd = std::min(text.find(' ', at), text.size());
        const std::size_t next = std::min(text.find_first_not_of(' ', wordEnd), text.size());
        const std::string word = text.substr(at, wordEnd - at);
        // English words stay whole, hyphens and slashes included, so English breaks at spaces
        // alone. In Japanese one word can give many pieces.
        const std::vector<std::string> pieces =
            w.language() == Language::kJapanese ? breakable(word) : std::vector<std::string>{word};
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // The spaces belong to the first piece of the word; later pieces had nothing before
            // them in the text. In Japanese, D88, two spaces and 読む give three atoms: D88 with no
            // gap, 読 with a gap of two spaces, and む with no gap.
            atoms.push_back(Atom{i == 0 ? gap : "", pieces[i]});
        }
        // Taken after the word's atoms are made, since they still need the gap before it. When
        // this was the last word, next is the text's size and the gap holds the trailing spaces.
        gap = text.substr(wordEnd, next - wordEnd);
        at = next;
    }
    // After the last word the gap has no atom to go to, so it is handed back for wrap to write at
    // the end of the final line.
    tail = gap;
    return atoms;
}

}  // namespace

// Callers give the values in one order for both languages, and each form places them by number:
// kOffsetsOutside has %1 before %2 in English and %2 before %1 in Japanese. Renumbering a form in
// one language only would swap values there, without any error from the compiler.
std::string Wording::operator()(Text id, const std::vector<std::string>& values) const {
    // What is filled when no entry matches: an id missing from the table yields an empty form
    // rather than a failure.
    const char* form = "";
    for (const Entry& e : kEntries) {
        if (e.id == id) {
            form = language_ == Language::kJapanese ? e.japanese : e.english;
        }
    }
    return platform::filled(form, values);
}

std::string Wording::counted(long long count, Text one, Text many) const {
    // Only exactly 1 takes the first text; 0 takes the plural, so with kByteOne and kByteMany a
    // count of 0 reads "0 bytes". The count is the single value passed on, so both texts may use
    // %1 and no other.
    return (*this)(count == 1 ? one : many, {std::to_string(count)});
}

std::size_t Wording::width(const std::string& text) const {
    // English text is counted in bytes, one column each. That is exact for ASCII; a three-byte
    // character in a name counts as three, so such a line wraps sooner.
    if (language_ != Language::kJapanese) {
        return text.size();
    }
    // Japanese text is counted by character. "1 バイト" takes 8 columns, two narrow characters and
    // three wide ones, although it is 11 bytes long; counting bytes would break lines far too
    // early.
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t cp = 0;
        // As in breakable, the loop advances by the returned length, which must not be zero.
        const std::size_t length = platform::utf8CharacterAt(text, at, cp);
        columns += isWide(cp) ? 2 : 1;
        at += length;
    }
    return columns;
}

// Atom by atom: one that would take the line past 79 columns starts the
// next line, and of the spaces before it only the last goes. The first
// atom of a line stays on it, however long.
void wrap(std::ostream& out, const Wording& w, std::size_t indent, const std::string& text) {
    // Receives the text's trailing spaces from atomsOf; they are set aside here and take no part
    // in the fitting.
    std::string tail;
    const std::vector<Atom> atoms = atomsOf(w, text, tail);
    // atomsOf drops the text's leading spaces, so the indentation comes from here alone. The first
    // line uses the indent as given, and every later line two columns more.
    std::size_t pad = indent;
    std::string line;
    for (const Atom& atom : atoms) {
        // Measures the line as it would be with the gap and the atom added. With a pad of 2, a
        // line of 70 columns and a gap of 1, an atom of 6 makes 79 and stays, while one of 7 makes
        // 80 and moves on. The test for an empty line keeps an atom too long for any line from
        // first producing a blank one.
        if (!line.empty() && pad + w.width(line + atom.gap + atom.text) > 79) {
            // The test for an empty gap is needed: substr(1) on an empty string throws
            // std::out_of_range. Between two Japanese characters there is no gap, so nothing is
            // dropped; of a gap of two spaces, one stays at the end of the line.
            const std::string kept = atom.gap.empty() ? "" : atom.gap.substr(1);
            // Must come before pad changes, because the line being written still has the old
            // indentation.
            out << std::string(pad, ' ') << line << kept << '\n';
            line = atom.text;
            // Set from indent and not added to pad, so that the third and later lines align with
            // the second instead of stepping further right.
            pad = indent + 2;
        } else {
            // The very first atom always comes this way, and its gap is empty, so the line begins
            // with its text directly after the pad.
            line += atom.gap + atom.text;
        }
    }
    // Writes whatever the loop left, which is the whole text when nothing was broken. With no
    // atoms it still writes the pad and a newline, so a blank text remains a line of its own.
    out << std::string(pad, ' ') << line << tail << '\n';
}

// Writes one line of the report and its newline; the text should not bring a newline of its own.
// In Japanese it may become several lines on the screen.
void writeLine(std::ostream& out, const Wording& w, const std::string& text) {
    // English is passed through at any length, with its spaces untouched. The wrapping rules apply
    // to English only where wrap is called directly.
    if (w.language() != Language::kJapanese) {
        out << text << '\n';
        return;
    }
    // The leading spaces are counted and passed as the indent, since wrap restores them from that
    // number. A text that begins with two spaces keeps them on its first line and continues at
    // four. For an empty text min gives 0, and for one of spaces alone its whole length, so either
    // comes out as it went in.
    wrap(out, w, std::min(text.find_first_not_of(' '), text.size()), text);
}

}  // namespace d88info::text
