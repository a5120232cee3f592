/*
 * Holds the usage text in English and Japanese and picks what an option prints in place of a cut.
 * asksForHelp tells such an option from an image name, and helpFor turns it into the finished
 * text, newline included. Neither keeps state between calls.
 */
#include "d88cut/help.h"

#include "d88cut_version.h"

namespace d88cut {

namespace {

// Serves every language but Japanese. kHelpJapanese repeats its options and exit statuses, so a
// change to either belongs in both.
const char kHelp[] =
    "Usage: d88cut IMAGE\n"
    "       d88cut --help | --version\n"
    "\n"
    "Cuts the files of the set (DRIVER, MA100 ... MB402, and MA302, joined from\n"
    "Disk C and Disk A) out of each disk of the D88 image IMAGE that is Disk A, B,\n"
    "C or D, and writes them into the current directory, replacing files of those\n"
    "names. An image may hold several disks one after another. To cut an image of\n"
    "Disk A and one of Disk C together, join them first: d88info prints the\n"
    "commands.\n"
    "\n"
    "  -h, --help  print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 when every disk was read and every file could be written; 1\n"
    "on a usage error, an image that cannot be opened or read in full, or a file\n"
    "that cannot be written.\n"
    "\n"
    "d88info IMAGE tells what an image yields and why files are missing. The manual\n"
    "is d88cut(1) (man d88cut); on Windows, README.txt beside d88cut.exe.\n";

// The same for a person at a Japanese terminal.
const char kHelpJapanese[] =
    u8"使い方: d88cut IMAGE\n"
    u8"        d88cut --help | --version\n"
    u8"\n"
    u8"D88 イメージ IMAGE のディスクのうち Disk A・B・C・D であるものから、セットの\n"
    u8"ファイル（DRIVER、MA100 … MB402、Disk C と Disk A からつなぐ MA302）を\n"
    u8"切り出し、カレントディレクトリに書き出します。同じ名前のファイルは\n"
    u8"置き換えます。一つのイメージに複数のディスクが続けて入っていてもかまいません。\n"
    u8"Disk A のイメージと Disk C のイメージを一緒に切り出すには、先につないで\n"
    u8"ください。つなぐコマンドは d88info が表示します。\n"
    u8"\n"
    u8"  -h, --help  このヘルプを表示して終わる\n"
    u8"  --version   バージョンを表示して終わる\n"
    u8"\n"
    u8"終了ステータス: すべてのディスクを読めて、すべてのファイルを書き出せたら 0。\n"
    u8"使い方の誤り、開けないか最後まで読めないイメージ、書き出せないファイルが\n"
    u8"あれば 1。\n"
    u8"\n"
    u8"d88info IMAGE で、イメージから何が得られるか、ファイルが欠ける理由が\n"
    u8"分かります。マニュアルは d88cut(1)（man d88cut）、Windows では d88cut.exe の\n"
    u8"隣の README.ja.txt です。\n";

}  // namespace

bool asksForHelp(const std::string& arg) {
    // The match is whole and case-sensitive: "--HELP" gives false. An option added here needs its
    // own branch in helpFor, or it prints the help.
    return arg == "-h" || arg == "--help" || arg == "--version";
}

std::string helpFor(const std::string& arg, platform::Language language) {
    if (arg == "--version") {
        // The literals are joined at compile time, so D88CUT_VERSION must expand to a string
        // literal, not a bare number.
        return "d88cut " D88CUT_VERSION "\n";
    }
    // Both -h and --help end here, as would any other string, since arg is not checked again.
    return language == platform::Language::kJapanese ? kHelpJapanese : kHelp;
}

}  // namespace d88cut
