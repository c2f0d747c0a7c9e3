// SPDX-License-Identifier: MIT
// The Debian package as scripts/deb.sh builds it with dpkg-buildpackage: its control fields,
// its files, the programs unpacked from it and how they were built, its debug symbols'
// package, its copyright file, its source package, what lintian says of them all, the same
// bytes from a second build in another folder, and the package installed, used and purged.
// Skipped where the package's build-dependencies are missing, as its builds are.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/scratch_dir.h"
#include "tests/harness/tmux_session.h"
#include "tests/install/command_output.h"
#include "tests/install/program_walks.h"

namespace {

namespace fs = std::filesystem;

const std::string kVersion = TALV_VERSION;
// The two builds' folders: the first build's, and the second's, elsewhere and deeper.
const std::string kBuild = TALV_DEB_BUILD;
const std::string kRebuild = TALV_DEB_REBUILD;

using installtest::capture;
using installtest::Output;
using tmuxtest::shell_quote;

std::string architecture() {
  std::string arch = capture("dpkg --print-architecture").out;
  while (!arch.empty() && arch.back() == '\n') arch.pop_back();
  return arch;
}

// The package `name` (talvorine, talvorine-dbgsym) of the build in `build`.
std::string package(const std::string& name = "talvorine", const std::string& build = kBuild) {
  return build + "/" + name + "_" + kVersion + "_" + architecture() + ".deb";
}

// The build's source package control file, its source archive and its .changes.
std::string dsc(const std::string& build = kBuild) { return build + "/talvorine_" + kVersion + ".dsc"; }
std::string source_archive(const std::string& build = kBuild) {
  return build + "/talvorine_" + kVersion + ".tar.xz";
}
std::string changes() { return kBuild + "/talvorine_" + kVersion + "_" + architecture() + ".changes"; }

// What dpkg-checkbuilddeps says is missing of the package's build-dependencies; "" when
// nothing is.
std::string missing_build_dependencies() {
  static const std::string missing = [] {
    if (capture("command -v dpkg-checkbuilddeps >/dev/null").status != 0)
      return std::string("dpkg-checkbuilddeps (dpkg-dev) is not installed");
    const Output check = capture("cd " + shell_quote(TALV_SOURCE_DIR) + " && dpkg-checkbuilddeps 2>&1");
    return check.status == 0 ? std::string() : check.out;
  }();
  return missing;
}

class DebPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = missing_build_dependencies();
    if (!missing.empty())
      GTEST_SKIP() << "the package is not built here: " << missing << "(apt-get build-dep ./ installs them)";
  }
};

// The programs, where the package puts them: the games in /usr/games, the converter, a tool
// for the command line, in /usr/bin.
const std::vector<std::string> kPrograms = {"usr/games/talvquiz", "usr/games/talvedit", "usr/bin/talvconv"};

// The package `deb` unpacked into a directory of its own; the directory.
std::string unpack(const std::string& name, const std::string& deb = package()) {
  const std::string dir = scratchtest::make_dir(name);
  EXPECT_EQ(capture("dpkg-deb -x " + shell_quote(deb) + " " + shell_quote(dir)).status, 0) << deb;
  return dir;
}

// The value of the control field `name`, "" when there is none.
std::string field(const std::string& control, const std::string& name) {
  std::istringstream lines(control);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

// The path of a line of dpkg-deb -c ("./usr/..."; a directory's ends in '/'), without the
// target of a link.
std::string listed_path(const std::string& line) {
  const std::string path = line.substr(line.find(" ./") + 1);
  return path.substr(0, path.find(" -> "));
}

// The files and links (not the directories) of the package `deb`, as paths from its root.
std::set<std::string> files_of(const std::string& deb) {
  std::set<std::string> files;
  std::istringstream lines(capture("dpkg-deb -c " + shell_quote(deb)).out);
  for (std::string line; std::getline(lines, line);)
    if (const std::string path = listed_path(line); path.back() != '/') files.insert(path);
  return files;
}

TEST_F(DebPackage, ControlFields) {
  ASSERT_TRUE(fs::exists(package())) << package();
  const Output info = capture("dpkg-deb -f " + shell_quote(package()));
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(field(info.out, "Package"), "talvorine");
  EXPECT_EQ(field(info.out, "Version"), kVersion) << "debian/changelog and project() name different versions";
  EXPECT_EQ(field(info.out, "Architecture"), architecture());
  EXPECT_EQ(field(info.out, "Section"), "games");
  EXPECT_EQ(field(info.out, "Priority"), "optional");
  EXPECT_EQ(field(info.out, "Maintainer"), "Talvorine developers <talvorine@example.org>");
  EXPECT_EQ(field(info.out, "Description"), "verse quiz and verse editor for the text terminal");
  EXPECT_NE(info.out.find("\n Two text-mode programs that share one file of verse records."), std::string::npos)
      << "the long description";
  const Output summary = capture("dpkg-deb -I " + shell_quote(package()));
  EXPECT_EQ(summary.status, 0);
  EXPECT_NE(summary.out.find(" md5sums"), std::string::npos);
}

// A path without a leading /usr: where /lib is /usr/lib, a library is known to the package
// database by one of the two and found by the dynamic linker by either.
std::string without_usr(const std::string& path) { return path.rfind("/usr/", 0) == 0 ? path.substr(4) : path; }

// The installed package that holds the file `path`; "" when none does.
std::string package_holding(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  std::istringstream owners(capture("dpkg -S " + shell_quote("*/" + name)).out);
  for (std::string line; std::getline(owners, line);) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos && without_usr(line.substr(colon + 2)) == without_usr(path))
      return line.substr(0, line.find_first_of(":,"));
  }
  return "";
}

// The packages of this machine that hold the shared libraries the program `path` names
// itself (its ELF NEEDED entries), each found where the dynamic linker finds it.
std::set<std::string> packages_of_needed_libraries(const std::string& path) {
  const std::string quoted = shell_quote(path);
  const Output needed = capture("readelf -d " + quoted + " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]$/\\1/p'");
  const Output resolved = capture("ldd " + quoted);
  std::set<std::string> packages;
  std::istringstream libraries(needed.out);
  for (std::string library; std::getline(libraries, library);) {
    std::string found;
    std::istringstream resolutions(resolved.out);
    for (std::string line; std::getline(resolutions, line);) {
      if (line.find(library) == std::string::npos) continue;
      const std::size_t arrow = line.find("=> ");
      const std::size_t start = arrow == std::string::npos ? line.find('/') : arrow + 3;
      found = line.substr(start, line.find(" (", start) - start);
      break;
    }
    EXPECT_FALSE(found.empty()) << path << " needs " << library << ", which the dynamic linker does not find";
    const std::string owner = package_holding(found);
    EXPECT_FALSE(owner.empty()) << "no package holds " << found;
    packages.insert(owner);
  }
  return packages;
}

// Depends is computed from the programs: it names the packages of exactly the libraries
// the three programs need, each with a lowest version.
TEST_F(DebPackage, DependsOnThePackagesOfTheLibrariesTheProgramsNeed) {
  const std::string dir = unpack("deb-depends");
  std::set<std::string> needed;
  for (const std::string& program : kPrograms) needed.merge(packages_of_needed_libraries(dir + "/" + program));
  for (const char* library : {"libc6", "libtinfo6", "libstdc++6"})
    EXPECT_TRUE(needed.contains(library)) << library << ": the programs' libraries were not read";

  const std::string depends = field(capture("dpkg-deb -f " + shell_quote(package())).out, "Depends");
  std::set<std::string> named;
  std::istringstream entries(depends);
  for (std::string entry; std::getline(entries, entry, ',');) {
    entry.erase(0, entry.find_first_not_of(' '));
    const std::size_t version = entry.find(" (>= ");
    EXPECT_NE(version, std::string::npos) << entry << ": no lowest version";
    named.insert(entry.substr(0, version));
  }
  EXPECT_EQ(named, needed) << depends;
}

// Whether the dynamic symbols `symbols` (readelf --dyn-syms) name one of the C library's
// checked functions that _FORTIFY_SOURCE calls instead of the plain ones (__snprintf_chk...).
bool calls_checked_functions(const std::string& symbols) {
  std::istringstream lines(symbols);
  for (std::string line; std::getline(lines, line);)
    if (line.find("_chk@") != std::string::npos && line.find("__stack_chk_fail") == std::string::npos) return true;
  return false;
}

// Every program is built as Debian's policy asks: the C++ run-time is the system's shared
// library (so that its fixes reach the programs), the hardening flags are in (position
// independent, bound at start, the stack protector, the C library's checked functions), and
// it is stripped as Debian strips: no symbol table and no .comment or .note section.
TEST_F(DebPackage, TheProgramsAreBuiltAsDebiansPolicyAsks) {
  const std::string dir = unpack("deb-policy");
  for (const std::string& program : kPrograms) {
    const std::string quoted = shell_quote(dir + "/" + program);
    const Output dynamic = capture("readelf -dW " + quoted);
    ASSERT_EQ(dynamic.status, 0) << program;
    EXPECT_NE(dynamic.out.find("(NEEDED)             Shared library: [libstdc++.so.6]"), std::string::npos)
        << program << " does not use the shared C++ run-time:\n"
        << dynamic.out;
    EXPECT_NE(dynamic.out.find("(FLAGS)              BIND_NOW"), std::string::npos) << program << ": not bound now";
    EXPECT_NE(dynamic.out.find("(FLAGS_1)            Flags: NOW PIE"), std::string::npos) << program;
    const std::string symbols = capture("readelf --dyn-syms -W " + quoted).out;
    EXPECT_NE(symbols.find(" __stack_chk_fail"), std::string::npos) << program << ": built without the stack protector";
    EXPECT_TRUE(calls_checked_functions(symbols)) << program << ": built without _FORTIFY_SOURCE";
    const Output sections = capture("readelf -SW " + quoted);
    ASSERT_EQ(sections.status, 0) << program;
    for (const char* section : {"] .symtab ", "] .comment ", "] .note "})
      EXPECT_EQ(sections.out.find(section), std::string::npos) << program << " keeps " << section;
  }
}

TEST_F(DebPackage, FilesInTheGamesLayout) {
  const Output listing = capture("dpkg-deb -c " + shell_quote(package()));
  ASSERT_EQ(listing.status, 0);
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string path = listed_path(line);
    const std::string mode = line.substr(0, 10);
    const bool program = path.rfind("./usr/games/", 0) == 0 || path.rfind("./usr/bin/", 0) == 0;
    if (path.back() == '/')
      EXPECT_EQ(mode, "drwxr-xr-x") << path;
    else
      EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << path;
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
  EXPECT_EQ(files_of(package()), (std::set<std::string>{
                                     "./usr/bin/talvconv",
                                     "./usr/games/talvedit",
                                     "./usr/games/talvquiz",
                                     "./usr/share/doc/talvorine/README.md.gz",
                                     "./usr/share/doc/talvorine/changelog.gz",
                                     "./usr/share/doc/talvorine/copyright",
                                     "./usr/share/games/talvorine/TALVO.TXT",
                                     "./usr/share/games/talvorine/talvhelp.hlp",
                                     "./usr/share/games/talvorine/verses.txt",
                                     "./usr/share/lintian/overrides/talvorine",
                                     "./usr/share/man/man1/talvconv.1.gz",
                                     "./usr/share/man/man6/talvedit.6.gz",
                                     "./usr/share/man/man6/talvquiz.6.gz",
                                 }));
  // The change log is the source package's, as a reader of /usr/share/doc expects.
  const std::string dir = unpack("deb-changelog");
  EXPECT_EQ(capture("gzip -dc " + shell_quote(dir + "/usr/share/doc/talvorine/changelog.gz")).out,
            tmuxtest::read_file(TALV_SOURCE_DIR "/debian/changelog"));
}

// The build ID of the ELF file at `path` (readelf -n), "" when it has none.
std::string build_id(const std::string& path) {
  const std::string notes = capture("readelf -n " + shell_quote(path)).out;
  const std::size_t at = notes.find("Build ID: ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + 10;
  return notes.substr(start, notes.find('\n', start) - start);
}

// The programs' debug symbols are a package of their own: a file for each program, found by
// its build ID as the debuggers look for it, and the one file of what the three share (dwz);
// it goes with this very version, and its documentation is the package's.
TEST_F(DebPackage, TheDebugSymbolsArePackagedApart) {
  const std::string deb = package("talvorine-dbgsym");
  const Output info = capture("dpkg-deb -f " + shell_quote(deb));
  ASSERT_EQ(info.status, 0) << deb;
  EXPECT_EQ(field(info.out, "Depends"), "talvorine (= " + kVersion + ")");
  const std::string programs = unpack("deb-programs");
  std::string multiarch = capture("dpkg-architecture -qDEB_HOST_MULTIARCH").out;
  multiarch.erase(multiarch.find_last_not_of('\n') + 1);
  std::set<std::string> expected = {"./usr/lib/debug/.dwz/" + multiarch + "/talvorine.debug",
                                    "./usr/share/doc/talvorine-dbgsym"};
  for (const std::string& program : kPrograms) {
    const std::string id = build_id(programs + "/" + program);
    ASSERT_GT(id.size(), 2u) << program << " has no build ID";
    expected.insert("./usr/lib/debug/.build-id/" + id.substr(0, 2) + "/" + id.substr(2) + ".debug");
  }
  EXPECT_EQ(files_of(deb), expected);
  EXPECT_NE(capture("dpkg-deb -c " + shell_quote(deb)).out.find(" ./usr/share/doc/talvorine-dbgsym -> talvorine\n"),
            std::string::npos);
}

TEST_F(DebPackage, TheUnpackedProgramsRun) {
  const std::string dir = unpack("deb-unpacked");
  const Output version = capture(shell_quote(dir + "/usr/games/talvquiz") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "talvquiz " + kVersion + "\n");
  const Output help = capture(shell_quote(dir + "/usr/games/talvedit") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: talvedit [OPTION]... [FILE]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("from /usr/share/games/talvorine."), std::string::npos) << "the compiled-in data directory";
  const std::string data = dir + "/usr/share/games/talvorine/";
  const Output conv = capture(shell_quote(dir + "/usr/bin/talvconv") + " --to-verses " + shell_quote(data + "verses.txt") +
                              " -");
  EXPECT_EQ(conv.status, 0);
  EXPECT_TRUE(conv.out == tmuxtest::read_file(data + "TALVO.TXT")) << "the sample verse file holds the sample verses";
}

// The copyright file as Debian's own reader of the machine-readable format (python3-debian)
// reads it, strictly: the programs and everything else under the Expat licence, with the
// licence's text as LICENSE has it; the sample verses in the public domain.
TEST_F(DebPackage, TheCopyrightFileIsMachineReadable) {
  const std::string dir = unpack("deb-copyright");
  const std::string reader =
      "import sys\n"
      "from debian.copyright import Copyright\n"
      "c = Copyright(open(sys.argv[1]), strict=True)\n"
      "texts = {p.license.synopsis: p.license.text for p in c.all_license_paragraphs()}\n"
      "for name in sys.argv[2:]:\n"
      "    licence = c.find_files_paragraph(name).license\n"
      "    print(name, licence.synopsis)\n"
      "print(texts['Expat'])\n";
  const Output read = capture("/usr/bin/python3 -c " + shell_quote(reader) + " " +
                              shell_quote(dir + "/usr/share/doc/talvorine/copyright") +
                              " quiz/talvquiz.cpp man/talvconv.1.in data/verses.txt");
  ASSERT_EQ(read.status, 0) << read.out;
  const std::size_t texts = read.out.find("Permission is hereby granted");
  ASSERT_NE(texts, std::string::npos) << read.out;
  EXPECT_EQ(read.out.substr(0, texts),
            "quiz/talvquiz.cpp Expat\n"
            "man/talvconv.1.in Expat\n"
            "data/verses.txt public-domain\n");
  // The licence's words, whatever their line breaks, as LICENSE has them.
  const auto words = [](const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> all;
    for (std::string word; in >> word;) all.push_back(word);
    return all;
  };
  const std::string licence = tmuxtest::read_file(TALV_SOURCE_DIR "/LICENSE");
  ASSERT_NE(licence.find("Copyright (c) 2026 the Talvorine developers"), std::string::npos);
  EXPECT_EQ(words(read.out.substr(texts)), words(licence.substr(licence.find("Permission is hereby granted"))));
}

// The files of the source tree that go into the source package: those git knows or would
// add, less git's own (.gitignore), which dpkg-source leaves out.
std::set<std::string> tree_files() {
  std::set<std::string> files;
  const Output listed = capture("git -C " + shell_quote(TALV_SOURCE_DIR) + " ls-files --cached --others --exclude-standard");
  std::istringstream lines(listed.out);
  for (std::string file; std::getline(lines, file);) {
    const fs::path path = std::string(TALV_SOURCE_DIR) + "/" + file;
    if (fs::is_regular_file(fs::symlink_status(path)) && !path.filename().string().starts_with(".git")) files.insert(file);
  }
  return files;
}

// The source package is native, builds with debhelper, and its archive holds the tree's
// files and nothing else: nothing of a build, of git or of the package being made.
TEST_F(DebPackage, TheSourcePackageHoldsTheTreeAndNothingElse) {
  const Output control = capture("cat " + shell_quote(dsc()));
  ASSERT_EQ(control.status, 0) << dsc();
  EXPECT_EQ(field(control.out, "Format"), "3.0 (native)");
  EXPECT_EQ(field(control.out, "Source"), "talvorine");
  EXPECT_EQ(field(control.out, "Version"), kVersion);
  EXPECT_NE(field(control.out, "Build-Depends").find("debhelper-compat (= 13)"), std::string::npos) << control.out;

  if (capture("git -C " + shell_quote(TALV_SOURCE_DIR) + " rev-parse 2>/dev/null").status != 0)
    GTEST_SKIP() << "the source tree is not a git work tree: its files are not listed";
  const std::string top = "talvorine-" + kVersion + "/";
  std::set<std::string> archived;
  std::istringstream lines(capture("tar -tJf " + shell_quote(source_archive())).out);
  for (std::string entry; std::getline(lines, entry);) {
    EXPECT_EQ(entry.rfind(top, 0), 0u) << entry;
    if (entry.back() != '/') archived.insert(entry.substr(top.size()));
  }
  EXPECT_TRUE(archived.contains("debian/rules"));
  EXPECT_EQ(archived, tree_files());
}

// lintian, where Debian's package of it is installed, on the .changes and so on everything it
// names: the source package, the package and its debug symbols' package. No error and no
// warning; its informational and pedantic notes are printed for the record. The package's
// one override is used (a package it did not read would use none).
TEST_F(DebPackage, LintianFindsNoErrorOrWarning) {
  if (capture("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
  // lintian's own temporary files (it leaves one) go to a directory that goes with the test.
  const std::string lintian_tmp = scratchtest::make_dir("lintian");
  const Output report = capture("TMPDIR=" + shell_quote(lintian_tmp) + " lintian --info --pedantic --show-overrides " +
                                shell_quote(changes()) + " 2>/dev/null");
  std::cout << report.out;
  std::istringstream lines(report.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
  }
  EXPECT_NE(report.out.find("O: talvorine: package-section-games-but-has-usr-bin"), std::string::npos) << report.out;
  EXPECT_EQ(report.status, 0) << report.out;
}

// What the file or link at `path` holds: a link's target, a file's bytes; nullopt when there
// is nothing there.
std::optional<std::string> held(const fs::path& path) {
  const fs::file_status status = fs::symlink_status(path);
  if (fs::is_symlink(status)) return "-> " + fs::read_symlink(path).string();
  if (fs::exists(status)) return tmuxtest::read_file(path);
  return std::nullopt;
}

// The files and links of the unpacked packages in `a` and `b` that differ, or that only one has.
std::vector<std::string> differing_files(const std::string& a, const std::string& b) {
  std::set<std::string> paths;
  for (const std::string& dir : {a, b})
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir))
      if (!e.is_directory() || e.is_symlink()) paths.insert(fs::relative(e.path(), dir).string());
  std::vector<std::string> differing;
  for (const std::string& path : paths)
    if (held(a + "/" + path) != held(b + "/" + path)) differing.push_back(path);
  return differing;
}

// The second build, of the same tree in another folder (another length of path), gives the
// same bytes: the times in the packages are the change log's, and no build path is in the
// programs or their debug symbols. When a package differs, the files that differ are named.
TEST_F(DebPackage, ASecondBuildInAnotherFolderGivesTheSameBytes) {
  for (const char* name : {"talvorine", "talvorine-dbgsym"}) {
    const std::string first = package(name);
    const std::string second = package(name, kRebuild);
    ASSERT_TRUE(fs::exists(first) && fs::exists(second)) << first << ", " << second;
    if (tmuxtest::read_file(first) == tmuxtest::read_file(second)) continue;
    std::ostringstream files;
    for (const std::string& path : differing_files(unpack("deb-first", first), unpack("deb-second", second)))
      files << "\n  " << path;
    ADD_FAILURE() << first << " and " << second << " differ; of their files:" << files.str();
  }
  EXPECT_TRUE(tmuxtest::read_file(dsc()) == tmuxtest::read_file(dsc(kRebuild))) << "the .dsc files differ";
  EXPECT_TRUE(tmuxtest::read_file(source_archive()) == tmuxtest::read_file(source_archive(kRebuild)))
      << "the source archives differ";
}

// The package's state on this machine as dpkg-query abbreviates it: "ii" installed, "rc"
// removed with its configuration files left, "" unknown (never installed, or purged).
std::string package_state() {
  const std::string state = capture("dpkg-query -W -f='${db:Status-Abbrev}' talvorine 2>/dev/null").out;
  return state.substr(0, 2) == "un" ? "" : state.substr(0, 2);
}

// apt-get for the package, waiting for the package database while another runs.
int apt_get(const std::string& arguments) {
  return capture("DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 " + arguments +
                 " >/dev/null 2>&1")
      .status;
}

// Holds a lock that every run of the test on this machine takes, so that two runs (of two
// work trees) never install and purge the package at once; and purges the package when the
// test ends with it still installed.
class MachineWideInstall {
 public:
  MachineWideInstall() : fd_(::open("/var/lock/talvorine-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~MachineWideInstall() {
    if (!package_state().empty()) apt_get("purge talvorine");
    if (fd_ >= 0) ::close(fd_);
  }
  MachineWideInstall(const MachineWideInstall&) = delete;
  MachineWideInstall& operator=(const MachineWideInstall&) = delete;

 private:
  int fd_;
};

// The paths of `paths` (from the root, "./usr/...") that exist on this machine.
std::set<std::string> existing(const std::set<std::string>& paths) {
  std::set<std::string> found;
  for (const std::string& path : paths)
    if (fs::exists(fs::symlink_status(path.substr(1)))) found.insert(path);
  return found;
}

// Every path of the package `deb`, directories too, from the root ("./usr/...").
std::set<std::string> paths_of(const std::string& deb) {
  std::set<std::string> paths;
  std::istringstream lines(capture("dpkg-deb -c " + shell_quote(deb)).out);
  for (std::string line; std::getline(lines, line);) {
    std::string path = listed_path(line);
    if (path.size() > 2 && path.back() == '/') path.pop_back();
    if (path != "./") paths.insert(path);
  }
  return paths;
}

// The package installed as a user installs it (apt-get, as root): the programs run from where
// it put them, the quiz on the installed sample verses and talvedit with the installed help,
// the manual pages render with man; purged, it leaves nothing that was not there before.
TEST_F(DebPackage, InstalledItRunsAndPurgedItLeavesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing the package needs root";
  const MachineWideInstall lock;
  if (!package_state().empty())
    GTEST_SKIP() << "talvorine is on this machine already (" << package_state() << "); the test would remove it";
  const std::set<std::string> paths = paths_of(package());
  ASSERT_FALSE(paths.empty());
  const std::set<std::string> before = existing(paths);
  ASSERT_EQ(apt_get("install --no-install-recommends " + shell_quote(package())), 0);
  ASSERT_EQ(package_state(), "ii");
  EXPECT_EQ(existing(paths), paths);

  {
    const std::string dir = scratchtest::make_dir("installed-quiz");
    tmuxtest::Session quiz("/usr/games/talvquiz", dir);
    installtest::answer_every_question_to_the_statistics(quiz);
    EXPECT_NE(tmuxtest::read_file(dir + "/stderr.txt")
                  .find("the quiz used the sample verses /usr/share/games/talvorine/TALVO.TXT (read only)"),
              std::string::npos);
  }
  {
    const std::string dir = scratchtest::make_dir("installed-edit");
    tmuxtest::Session edit("/usr/games/talvedit", dir);
    installtest::open_the_help_and_add_nothing(edit, "Typing a verse:");
    EXPECT_FALSE(fs::exists(dir + "/TALVO.TXT"));
  }
  EXPECT_EQ(capture("talvconv --version").out, "talvconv " + kVersion + "\n") << "talvconv is not on the PATH";
  const struct {
    const char* page;
    const char* title;
  } pages[] = {{"talvquiz", "TALVQUIZ(6)"}, {"talvedit", "TALVEDIT(6)"}, {"talvconv", "TALVCONV(1)"}};
  for (const auto& p : pages) {
    const Output page = capture(std::string("MANPAGER=cat MANWIDTH=80 man ") + p.page + " 2>&1");
    EXPECT_EQ(page.status, 0) << page.out;
    EXPECT_EQ(page.out.rfind(p.title, 0), 0u) << page.out;
    EXPECT_NE(page.out.find("\nNAME\n       " + std::string(p.page) + " - "), std::string::npos) << page.out;
  }

  ASSERT_EQ(apt_get("purge talvorine"), 0);
  EXPECT_EQ(package_state(), "") << "the package is not purged";
  EXPECT_EQ(existing(paths), before) << "the purge left some of the package's files or directories";
}

}  // namespace
