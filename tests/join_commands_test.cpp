// What d88info prints for a person to run or read: commands that join
// images must write only the joined image, and names from outside must not
// reach the terminal raw.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "platform/command_words.h"
#include "platform/shown_text.h"
#include "testsupport/set_files.h"
#include "testsupport/test_support.h"
#include "d88info/info_report.h"
#include "d88info/text_printer.h"

namespace {

namespace fs = std::filesystem;
using d88build::Bytes;
using testsupport::TempDir;
using testsupport::infoIn;

Bytes diskImage(std::uint8_t id) {
    return d88build::serialize(d88build::makeSetDisk(id, testsupport::fillFor(id)));
}

// The lines of the report that are commands, without their indent.
std::vector<std::string> commandLines(const std::string& report, const std::string& verb) {
    std::vector<std::string> out;
    for (const std::string& line : testsupport::linesOf(report)) {
        const std::size_t at = line.find_first_not_of(' ');
        if (at == 4 && line.compare(at, verb.size() + 1, verb + " ") == 0) {
            out.push_back(line.substr(at));
        }
    }
    return out;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const Bytes& diskA() {
    static const Bytes bytes = diskImage(testsupport::kDiskAId);
    return bytes;
}
const Bytes& diskC() {
    static const Bytes bytes = diskImage(testsupport::kDiskCId);
    return bytes;
}

// The text with its lines run together, one space where each line break
// and indent were.
std::string oneLine(const std::string& text) {
    std::string out;
    for (const std::string& line : testsupport::linesOf(text)) {
        out += (out.empty() ? "" : " ") +
               line.substr(std::min(line.find_first_not_of(' '), line.size()));
    }
    return out;
}

// The commands the tests' system is given, and the verb of the line that
// joins images in them.
#ifdef _WIN32
constexpr bool kOnWindows = true;
const char kJoinVerb[] = "cmd";
#else
constexpr bool kOnWindows = false;
const char kJoinVerb[] = "cat";
#endif

// The report with its wrapped lines joined again.
std::string unwrapped(std::string text) {
    for (std::size_t at; (at = text.find("\n      ")) != std::string::npos;) {
        text.replace(at, 7, " ");
    }
    return text;
}

// The joined image is never written over an image or a file that exists:
// however the image is named, and whatever else the directory holds.
TEST(JoinTarget, IsNeitherAnImageNorAnExistingFile) {
    struct Case {
        const char* what;
        bool imageIsSet;                 // set.d88 is Disk A's image, given as args[0]
        std::vector<std::string> aside;  // other files there, besides a.d88 and c.d88
        std::vector<std::string> args;   // "$DIR" stands for the directory
        std::string said;                // the line before the commands
        std::string cat;                 // the cat line, when the case fixes it
        std::string cmd;                 // and the line for Windows
    };
    const std::vector<Case> cases = {
        {"the image is set.d88",
         true,
         {},
         {"set.d88"},
         "set.d88 is an image being joined, so the joined image is named set-2.d88:",
         "cat set.d88 disk-c.d88 > set-2.d88",
         "cmd /c copy /b \"set.d88\" + \"disk-c.d88\" \"set-2.d88\""},
        {"named with ./",
         true,
         {},
         {"./set.d88"},
         "set.d88 is an image being joined, so the joined image is named set-2.d88:",
         "cat ./set.d88 disk-c.d88 > set-2.d88",
         "cmd /c copy /b \".\\set.d88\" + \"disk-c.d88\" \"set-2.d88\""},
        {"an absolute path",
         true,
         {},
         {"$DIR/set.d88"},
         "set.d88 is an image being joined, so the joined image is named set-2.d88:",
         "",
         ""},
        {"two images and an unrelated set.d88",
         false,
         {"set.d88", "set-2.d88"},
         {"a.d88", "c.d88"},
         "set.d88 exists already and set-2.d88 exists already, so the joined image is named "
         "set-3.d88:",
         "cat a.d88 c.d88 > set-3.d88",
         "cmd /c copy /b \"a.d88\" + \"c.d88\" \"set-3.d88\""},
        {"one image and an unrelated set.d88",
         false,
         {"set.d88"},
         {"a.d88"},
         "set.d88 exists already, so the joined image is named set-2.d88:",
         "cat a.d88 disk-c.d88 > set-2.d88",
         "cmd /c copy /b \"a.d88\" + \"disk-c.d88\" \"set-2.d88\""},
        {"nothing in the way",
         false,
         {},
         {"a.d88", "c.d88"},
         "",
         "cat a.d88 c.d88 > set.d88",
         "cmd /c copy /b \"a.d88\" + \"c.d88\" \"set.d88\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("a.d88", diskA());
        dir.write("c.d88", diskC());
        if (c.imageIsSet) {
            dir.write("set.d88", diskA());
        }
        for (const std::string& name : c.aside) {
            dir.write(name, {1, 2, 3});
        }
        std::vector<std::string> args;
        for (std::string arg : c.args) {
            if (arg.rfind("$DIR", 0) == 0) {
                arg = testsupport::utf8(dir.path()) + arg.substr(4);
            }
            args.push_back(arg);
        }
        const auto result = infoIn(dir, args);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        if (c.said.empty()) {
            EXPECT_FALSE(contains(result.out, "so the joined image is named")) << result.out;
        } else {
            EXPECT_TRUE(contains(unwrapped(result.out), "\n    " + c.said + "\n")) << result.out;
        }
        const std::vector<std::string> join = commandLines(result.out, kJoinVerb);
        ASSERT_EQ(join.size(), 1u) << result.out;
        const std::string& expected = kOnWindows ? c.cmd : c.cat;
        if (!expected.empty()) {
            EXPECT_EQ(join[0], expected);
        }
        EXPECT_EQ(commandLines(result.out, "d88cut").size(), 1u);
    }
}

// The line that joins `names`, each as the line gives it, into `target`
// on the tests' system: each name in double quotes on Windows.
std::string joinLine(const std::vector<std::string>& names, const std::string& target) {
    if (kOnWindows) {
        std::string line = "cmd /c copy /b";
        for (std::size_t i = 0; i < names.size(); ++i) {
            line += (i > 0 ? " + \"" : " \"") + names[i] + '"';
        }
        return line + " \"" + target + '"';
    }
    std::string line = "cat";
    for (const std::string& name : names) {
        line += ' ' + name;
    }
    return line + " > " + target;
}

// The image of a disk the user has not given is named by a name that is no
// image given and either is free or holds that disk.
TEST(JoinCommands, StandInIsFreeOrHoldsTheDisk) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, const Bytes*>> files;
        std::string image;              // the one image given
        std::string here;               // what the report says stands for the other disk
        std::vector<std::string> join;  // the names the commands join
    };
    const Bytes diskB = diskImage(testsupport::kDiskBId);
    const std::vector<Case> cases = {
        {"the image has the stand-in's name",
         {{"disk-c.d88", &diskA()}},
         "disk-c.d88",
         "disk-c-2.d88, as disk-c.d88 is an image being joined",
         {"disk-c.d88", "disk-c-2.d88"}},
        {"a file of that name holds the disk",
         {{"a.d88", &diskA()}, {"disk-c.d88", &diskC()}},
         "a.d88",
         "disk-c.d88",
         {"a.d88", "disk-c.d88"}},
        {"a file of that name holds another disk",
         {{"a.d88", &diskA()}, {"disk-c.d88", &diskB}},
         "a.d88",
         "disk-c-2.d88, as disk-c.d88 holds no Disk C",
         {"a.d88", "disk-c-2.d88"}},
        {"the next name holds the disk",
         {{"a.d88", &diskA()}, {"disk-c.d88", &diskB}, {"disk-c-2.d88", &diskC()}},
         "a.d88",
         "disk-c-2.d88, as disk-c.d88 holds no Disk C",
         {"a.d88", "disk-c-2.d88"}},
        {"Disk C's image, with a folder of Disk A's stand-in name",
         {{"c.d88", &diskC()}},
         "c.d88",
         "disk-a-2.d88, as disk-a.d88 holds no Disk A",
         {"c.d88", "disk-a-2.d88"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, bytes] : c.files) {
            dir.write(name, *bytes);
        }
        fs::create_directory(dir.path() / "disk-a.d88");
        const auto result = infoIn(dir, {c.image});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(contains(oneLine(result.out), "(here " + c.here + ") and cut the result:"))
            << result.out;
        EXPECT_EQ(commandLines(result.out, kJoinVerb),
                  (std::vector<std::string>{joinLine(c.join, "set.d88")}))
            << result.out;
    }
}


// A name that starts with a dash is an image after "--", and the commands
// give it as a path, so that no command takes it for an option.
TEST(JoinCommands, NameWithADashIsAPath) {
    TempDir dir;
    dir.write("-n.d88", diskA());
    const auto result = infoIn(dir, {"--", "-n.d88"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out.rfind("-n.d88: 1 disk\n", 0), 0u) << result.out;
    const std::string path = kOnWindows ? ".\\-n.d88" : "./-n.d88";
    EXPECT_EQ(commandLines(result.out, kJoinVerb),
              (std::vector<std::string>{joinLine({path, "disk-c.d88"}, "set.d88")}))
        << result.out;
    const auto option = infoIn(dir, {"-n.d88"});
    EXPECT_EQ(option.exitStatus, 1);
    EXPECT_EQ(option.out, "");
    EXPECT_EQ(option.err.rfind("d88info: unknown option -n.d88\n", 0), 0u) << option.err;
    // After "--" even --help is the name of an image.
    const auto help = infoIn(dir, {"--", "--help"});
    EXPECT_EQ(help.exitStatus, 1);
    EXPECT_EQ(help.out, "");
    EXPECT_EQ(help.err.rfind("d88info: cannot open --help: ", 0), 0u) << help.err;
}

#ifndef _WIN32

// A link to the image is the image: the joined image is not written over it.
TEST(JoinTarget, LinksToTheImageCount) {
    for (const bool symbolic : {true, false}) {
        SCOPED_TRACE(symbolic ? "symlink" : "hard link");
        TempDir dir;
        TempDir elsewhere;
        const std::string image = elsewhere.write("mine.d88", diskA());
        const std::string link = dir.file("set.d88");
        ASSERT_EQ(
            symbolic ? symlink(image.c_str(), link.c_str()) : ::link(image.c_str(), link.c_str()),
            0);
        const auto result = infoIn(dir, {image});
        EXPECT_TRUE(contains(result.out,
                             "    set.d88 is an image being joined, so the joined image is named "
                             "set-2.d88:\n"))
            << result.out;
        EXPECT_EQ(commandLines(result.out, "cat"),
                  (std::vector<std::string>{"cat " + image + " disk-c.d88 > set-2.d88"}));
    }
}

// A dangling symlink is a name too: `cat … > name` would write through it.
TEST(JoinTarget, DanglingSymlinkIsPassedOver) {
    TempDir dir;
    TempDir elsewhere;
    dir.write("a.d88", diskA());
    dir.write("c.d88", diskC());
    const std::string target = elsewhere.file("victim");
    ASSERT_EQ(symlink(target.c_str(), dir.file("set.d88").c_str()), 0);
    const auto result = infoIn(dir, {"a.d88", "c.d88"});
    EXPECT_EQ(commandLines(result.out, "cat"),
              (std::vector<std::string>{"cat a.d88 c.d88 > set-2.d88"}))
        << result.out;
}

// Runs `line` with `shell` in a copy of `dir` and returns the copy's files
// with their bytes.
std::map<std::string, Bytes> runIn(const std::string& shell, const std::string& line,
                                   const TempDir& dir) {
    TempDir scratch;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
        fs::copy(e.path(), scratch.path() / e.path().filename());
    }
    const auto ran = testsupport::runProcess(shell, {"-c", line}, scratch.path());
    EXPECT_EQ(ran.exitStatus, 0) << shell << ": " << line << "\n" << ran.err;
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& e : fs::directory_iterator(scratch.path())) {
        files[e.path().filename().string()] = d88build::readFile(e.path().string());
    }
    return files;
}

// The summary of the images `paths` joined, as the report words it on
// Windows.
std::string reportOnWindows(const std::vector<std::string>& paths) {
    std::ostringstream out, err;
    const d88info::RunReport run = d88info::analyse(paths, false, err);
    EXPECT_TRUE(run.joined.has_value()) << err.str();
    if (run.joined) {
        d88info::text::printJoined(
            out, {platform::Language::kEnglish, platform::CommandSystem::kWindows}, *run.joined);
    }
    return out.str();
}

// Every cat line printed, run by bash and by sh, makes the joined image and
// nothing else, and no command of Windows is printed here; a name that would
// not show as it is gets no command at all, and a name cmd or PowerShell
// cannot take gets no command on Windows.
TEST(JoinCommands, RunAsTheyShow) {
    struct Case {
        std::string name;  // of the Disk C image, beside a.d88
        bool cat;          // a cat line is printed
        bool windows;      // on Windows, a cmd line is printed
    };
    const std::vector<Case> cases = {
        {"it's c.d88", true, true},
        {"a b  c.d88", true, true},
        {"$HOME.d88", true, false},
        {"`touch PWNED`.d88", true, false},
        {"x;touch PWNED;.d88", true, false},
        {"*.d88", true, true},
        {"(1) [x] {y} ~#@.d88", true, true},
        {"\xE6\x97\xA5\xE6\x9C\xAC.d88", true, true},
        {"100%.d88", true, false},
        {"%PATH%.d88", true, false},
        {"bang!.d88", true, false},
        {"quo\"te.d88", true, false},
        {"a&calc.d88", true, false},
        {"a|b.d88", true, false},
        {"x^y.d88", true, false},
        {"a+b.d88", true, false},
        {"a,b.d88", true, false},
        {"a=b.d88", true, false},
        {"\xE2\x80\x9Cq\xE2\x80\x9D.d88", true, false},
        {"x\r    cat a.d88 c.d88 > set.d88; touch PWNED #", false, false},
        {"new\nline.d88", false, false},
        {"tab\t.d88", false, false},
        {"esc\x1B]0;TITLE\x07.d88", false, false},
        {"c1\xC2\x9B"
         "31m.d88",
         false, false},
        {"latin1\xE9.d88", false, false},
        {"rlo\xE2\x80\xAE"
         "88d.c",
         false, false},
        {"c\xE2\x80\x8B.d88", false, false},
        {"c\xE3\x85\xA4.d88", false, false},
        {"c\xF3\xA0\x81\xA3.d88", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::escapedForDisplay(c.name));
        TempDir dir;
        dir.write("a.d88", diskA());
        dir.write(c.name, diskC());
        const auto result = infoIn(dir, {"a.d88", c.name});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // The name reaches the output escaped, or as it is when it shows so.
        EXPECT_TRUE(contains(result.out, platform::escapedForDisplay(c.name) + ": 1 disk\n"));
        for (const char ch : result.out) {
            const unsigned char u = static_cast<unsigned char>(ch);
            ASSERT_TRUE(u >= 0x20 || ch == '\n') << "raw control character in the report";
        }
        for (const std::string& line : testsupport::linesOf(result.out)) {
            EXPECT_TRUE(platform::showsAsIs(line)) << line;
        }
        const std::vector<std::string> cat = commandLines(result.out, "cat");
        ASSERT_EQ(cat.size(), c.cat ? 1u : 0u) << result.out;
        EXPECT_EQ(commandLines(result.out, "copy").size(), 0u) << result.out;
        EXPECT_EQ(commandLines(result.out, "cmd").size(), 0u) << result.out;
        EXPECT_FALSE(contains(result.out, "Windows")) << result.out;
        const std::string windows = reportOnWindows({dir.file("a.d88"), dir.file(c.name)});
        EXPECT_EQ(commandLines(windows, "cmd").size(), c.windows ? 1u : 0u) << windows;
        EXPECT_EQ(commandLines(windows, "cat").size(), 0u) << windows;
        if (!c.cat) {
            EXPECT_TRUE(contains(result.out, "no command to join them is printed"));
            EXPECT_TRUE(
                contains(result.out, "      \"" + platform::escapedForDisplay(c.name) + "\"\n"));
            EXPECT_EQ(commandLines(result.out, "d88cut").size(), 0u);
            continue;
        }
        if (!c.windows) {
            EXPECT_TRUE(contains(unwrapped(windows), "no command to join them is printed: \"" +
                                                         dir.file(c.name) + "\" holds "))
                << windows;
            EXPECT_EQ(commandLines(windows, "d88cut").size(), 0u) << windows;
        }
        Bytes joined = diskA();
        joined.insert(joined.end(), diskC().begin(), diskC().end());
        for (const std::string shell : {"/bin/sh", "/bin/bash"}) {
            if (!fs::exists(shell)) {
                continue;
            }
            const std::map<std::string, Bytes> files = runIn(shell, cat[0], dir);
            std::set<std::string> names;
            for (const auto& [name, bytes] : files) {
                names.insert(name);
            }
            EXPECT_EQ(names, (std::set<std::string>{"a.d88", c.name, "set.d88"})) << shell;
            if (files.count("set.d88") != 0) {
                EXPECT_TRUE(testsupport::bytesEqual(joined, files.at("set.d88"))) << shell;
            }
        }
    }
}

// Where a file of the stand-in's name holds the disk, the commands as
// printed give the joined file.
TEST(JoinCommands, StandInThatHoldsTheDiskGivesTheJoinedFile) {
    TempDir dir;
    dir.write("a.d88", diskA());
    dir.write("disk-c.d88", diskC());
    const auto result = infoIn(dir, {"a.d88"});
    const std::vector<std::string> cat = commandLines(result.out, "cat");
    ASSERT_EQ(cat, (std::vector<std::string>{"cat a.d88 disk-c.d88 > set.d88"})) << result.out;
    ASSERT_EQ(commandLines(result.out, "d88cut"), (std::vector<std::string>{"d88cut set.d88"}));
    const std::string d88cut = platform::shellWord(testsupport::toolPath(D88CUT_EXE_NAME));
    const std::map<std::string, Bytes> files =
        runIn("/bin/sh", cat[0] + " && " + d88cut + " set.d88 >/dev/null", dir);
    ASSERT_EQ(files.count("MA302"), 1u);
    EXPECT_EQ(files.at("MA302").size(), 3328u);
}

// A pipe's bytes go to a file first: that file is not one that exists.
TEST(JoinCommands, PipeIsSavedUnderAFreeName) {
    TempDir dir;
    dir.write("image.d88", {1});
    const std::string a = dir.write("a.d88", diskA());
    const auto result = testsupport::runProcess(
        "/bin/sh",
        {"-c", "cat a.d88 | exec \"$0\" /dev/stdin", testsupport::toolPath(D88INFO_EXE_NAME)},
        dir.path());
    EXPECT_TRUE(
        contains(result.out,
                 "    /dev/stdin is a pipe: save what it gives to a file first, here image-2.d88\n"
                 "      (image.d88 exists already).\n"
                 "    cat image-2.d88 disk-c.d88 > set.d88\n"))
        << result.out;
}

#endif

// The join commands name d88cut as the person can run it, from a folder
// away from the build: bare where PATH leads to the d88cut beside d88info,
// else by that one's path, quoted as the join commands quote.
TEST(JoinCommands, NameD88cutAsThePersonCanRunIt) {
    TempDir dir;
    dir.write("a.d88", diskA());
    dir.write("c.d88", diskC());
    const std::string info = testsupport::toolPath(D88INFO_EXE_NAME);
    const std::string tool = testsupport::toolPath(D88CUT_EXE_NAME);
    const std::string beside = platform::commandWord(tool);
    const auto cutLines = [&](const std::string& path, const std::string& verb) {
        const testsupport::ScopedPath scoped(path);
        return commandLines(testsupport::normalizeNewlines(
                                testsupport::runProcess(info, {"a.d88", "c.d88"}, dir.path()).out),
                            verb);
    };
    const std::string folder = testsupport::utf8(fs::u8path(tool).parent_path());
    EXPECT_EQ(cutLines(folder, "d88cut"), (std::vector<std::string>{"d88cut set.d88"}));
    EXPECT_EQ(cutLines(testsupport::utf8(dir.path()), beside),
              (std::vector<std::string>{beside + " set.d88"}));
    // Another d88cut first on PATH is not the one beside d88info.
    TempDir other;
    const std::string impostor = other.write(D88CUT_EXE_NAME, testsupport::toBytes("#!/bin/sh\n"));
    fs::permissions(fs::u8path(impostor), fs::perms::owner_all);
    EXPECT_EQ(cutLines(testsupport::utf8(other.path()), beside),
              (std::vector<std::string>{beside + " set.d88"}));
}

#ifdef _WIN32

// Runs `line` as cmd runs a line typed at its prompt, in a copy of `dir`,
// and returns the copy's files with their bytes.
std::map<std::string, Bytes> runInCmd(const std::string& line, const TempDir& dir) {
    TempDir scratch;
    for (const fs::directory_entry& e : fs::directory_iterator(dir.path())) {
        fs::copy(e.path(), scratch.path() / e.path().filename());
    }
    std::wstring command = L"cmd.exe /c " + fs::u8path(line).wstring();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const std::wstring cwd = scratch.path().wstring();
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(), &si,
                       &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u) << line;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        ADD_FAILURE() << "cannot start cmd (error " << GetLastError() << ")";
    }
    std::map<std::string, Bytes> files;
    for (const fs::directory_entry& e : fs::directory_iterator(scratch.path())) {
        files[e.path().filename().u8string()] = d88build::readFile(e.path().u8string());
    }
    return files;
}

// The line printed for Windows, typed into cmd, makes the joined image and
// nothing else. (It is the same line in PowerShell, which hands cmd /c and
// the rest to cmd: every name it passes is either plain, or quoted, or
// refused — see the names the report refuses on Windows.)
TEST(JoinCommands, WindowsCommandRunsInCmd) {
    for (const std::string name :
         {"c.d88", "a b  c.d88", "it's c.d88", "(1) [x] {y} ~#@.d88",
          "\xE6\x97\xA5\xE6\x9C\xAC.d88", "-n.d88"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write("a.d88", diskA());
        dir.write(name, diskC());
        const auto result = infoIn(dir, {"--", "a.d88", name});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::vector<std::string> cmd = commandLines(result.out, "cmd");
        ASSERT_EQ(cmd.size(), 1u) << result.out;
        EXPECT_EQ(commandLines(result.out, "cat").size(), 0u) << result.out;
        const std::map<std::string, Bytes> files = runInCmd(cmd[0], dir);
        std::set<std::string> names;
        for (const auto& [file, bytes] : files) {
            names.insert(file);
        }
        EXPECT_EQ(names, (std::set<std::string>{"a.d88", name, "set.d88"}));
        Bytes joined = diskA();
        joined.insert(joined.end(), diskC().begin(), diskC().end());
        if (files.count("set.d88") != 0) {
            EXPECT_TRUE(testsupport::bytesEqual(joined, files.at("set.d88")));
        }
    }
}

#endif

TEST(ShownNames, OpenErrorsAndHeadersAreEscaped) {
    TempDir dir;
    const std::string odd = "odd\x1B[2J\r.d88";
#ifndef _WIN32
    dir.write(odd, diskA());
    const auto header = infoIn(dir, {odd});
    EXPECT_EQ(header.out.rfind("odd\\x1B[2J\\r.d88: 1 disk\n", 0), 0u) << header.out;
#endif
    const auto missing = infoIn(dir, {"nofile\x1B]0;TITLE\a.d88", "--\x1B[2J"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_TRUE(
        testsupport::bytesEqual("d88info: unknown option --\\x1B[2J\n"
                                "Usage: d88info [--sectors] [--json] [--svg FILE] [--] IMAGE...\n"
                                "       d88info -h | --help | --version\n",
                                missing.err));
    const auto open = infoIn(dir, {"nofile\x1B]0;TITLE\a.d88"});
    EXPECT_EQ(open.err.rfind("d88info: cannot open nofile\\x1B]0;TITLE\\x07.d88: ", 0), 0u)
        << open.err;
}

#ifndef _WIN32

// Images are opened one at a time: a long command line works where few
// descriptors are allowed, and is reported in full; so it does where the
// images joined are read again, each image ending in a byte that is no
// disk.
TEST(ManyImages, ReportInFullUnderALowDescriptorLimit) {
    for (const std::size_t trailing : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(trailing);
        TempDir dir;
        std::vector<std::string> args = {"-c", "ulimit -n 32 && exec \"$@\"", "sh",
                                         testsupport::toolPath(D88INFO_EXE_NAME)};
        Bytes b = diskImage(testsupport::kDiskBId);
        b.resize(b.size() + trailing, 0);
        for (int i = 0; i < 100; ++i) {
            const std::string name = "x" + std::to_string(i) + ".d88";
            dir.write(name, b);
            args.push_back(name);
        }
        const auto result = testsupport::runProcess("/bin/sh", args, dir.path());
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        int headers = 0;
        for (const std::string& line : testsupport::linesOf(result.out)) {
            headers += line.size() > 8 && line.compare(line.size() - 8, 8, ": 1 disk") == 0;
        }
        EXPECT_EQ(headers, 100);
        EXPECT_TRUE(contains(result.out, "\njoined summary: the 100 images,")) << result.out.size();
    }
}

#endif

// Writes `text` on, and once `trigger` has been written, calls `hook` once.
class HookedBuffer : public std::stringbuf {
  public:
    HookedBuffer(std::string trigger, std::function<void()> hook)
        : trigger_(std::move(trigger)), hook_(std::move(hook)) {}

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const std::streamsize done = std::stringbuf::xsputn(s, n);
        if (hook_ && str().find(trigger_) != std::string::npos) {
            std::function<void()> hook = std::move(hook_);
            hook_ = nullptr;
            hook();
        }
        return done;
    }

  private:
    std::string trigger_;
    std::function<void()> hook_;
};

// Disk A and bytes after it that are no disk: joined, they run on into the
// next image, whose disks are then read again from the files.
Bytes diskAThenBytes() {
    Bytes image = diskA();
    image.resize(image.size() + 100, 0x41);
    return image;
}

// A file is opened again for the images joined where a disk runs on from
// one image into the next; if it is no longer the file reported, the
// summary says it is not complete and the run fails.
TEST(ManyImages, FileChangedBeforeTheJoinIsNoticed) {
    TempDir dir;
    const std::string a = dir.write("a.d88", diskAThenBytes());
    const std::string c = dir.write("c.d88", diskC());
    HookedBuffer buffer("c.d88: 1 disk", [&] {
        Bytes other = diskImage(testsupport::kDiskBId);
        other.push_back(0);
        dir.write("a.d88", other);
    });
    std::ostream out(&buffer);
    std::ostringstream err;
    EXPECT_EQ(d88info::run({"d88info", a, c}, out, err), 1);
    EXPECT_TRUE(contains(err.str(), "d88info: the images joined: read error: " + a +
                                        " is no longer the file reported above; the summary "
                                        "of them is not complete\n"))
        << err.str();
}

// The same, with the file rewritten in place to other bytes of the same
// length and its modification time set back: the change time still tells.
TEST(ManyImages, FileRewrittenWithItsTimeSetBackIsNoticed) {
    TempDir dir;
    const std::string a = dir.write("a.d88", diskAThenBytes());
    const std::string c = dir.write("c.d88", diskC());
    const fs::file_time_type written = fs::last_write_time(fs::u8path(a));
    HookedBuffer buffer("c.d88: 1 disk", [&] {
        // Past the file system's clock tick, which may be a few ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Bytes other = diskAThenBytes();
        other.back() ^= 0xFF;
        dir.write("a.d88", other);
        fs::last_write_time(fs::u8path(a), written);
    });
    std::ostream out(&buffer);
    std::ostringstream err;
    EXPECT_EQ(d88info::run({"d88info", a, c}, out, err), 1);
    EXPECT_EQ(fs::last_write_time(fs::u8path(a)), written);
    EXPECT_TRUE(contains(err.str(), "d88info: the images joined: read error: " + a +
                                        " is no longer the file reported above; the summary "
                                        "of them is not complete\n"))
        << err.str();
}

}  // namespace
