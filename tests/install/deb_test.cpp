// SPDX-License-Identifier: MIT
// The Debian package as scripts/deb.sh makes it: its control fields, its files, the
// programs unpacked from it and how they were built, its copyright file, and what lintian
// says of it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/scratch_dir.h"
#include "tests/harness/tmux_session.h"
#include "tests/install/command_output.h"

namespace {

namespace fs = std::filesystem;

const std::string kVersion = TALV_VERSION;

using installtest::capture;
using installtest::Output;

std::string architecture() {
  std::string arch = capture("dpkg --print-architecture").out;
  while (!arch.empty() && arch.back() == '\n') arch.pop_back();
  return arch;
}

std::string package() { return std::string(TALV_DEB_BUILD) + "/talvorine_" + kVersion + "_" + architecture() + ".deb"; }

// The programs, where the package puts them: the games in /usr/games, the converter, a tool
// for the command line, in /usr/bin.
const std::vector<std::string> kPrograms = {"usr/games/talvquiz", "usr/games/talvedit", "usr/bin/talvconv"};

// The package unpacked into a directory of its own; the directory.
std::string unpack(const std::string& name) {
  const std::string dir = scratchtest::make_dir(name);
  EXPECT_EQ(capture("dpkg-deb -x " + tmuxtest::shell_quote(package()) + " " + tmuxtest::shell_quote(dir)).status, 0);
  return dir;
}

// The value of the control field `name`, "" when there is none.
std::string field(const std::string& control, const std::string& name) {
  std::istringstream lines(control);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

TEST(DebPackage, ControlFields) {
  ASSERT_TRUE(fs::exists(package())) << package();
  const Output info = capture("dpkg-deb -f " + tmuxtest::shell_quote(package()));
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(field(info.out, "Package"), "talvorine");
  EXPECT_EQ(field(info.out, "Version"), kVersion);
  EXPECT_EQ(field(info.out, "Architecture"), architecture());
  EXPECT_EQ(field(info.out, "Section"), "games");
  EXPECT_EQ(field(info.out, "Priority"), "optional");
  EXPECT_EQ(field(info.out, "Maintainer"), "Talvorine Test Builder <builder@example.net>")
      << "from DEBFULLNAME and DEBEMAIL";
  EXPECT_EQ(field(info.out, "Description"), "verse quiz and verse editor for the text terminal");
  EXPECT_NE(info.out.find("\n Two text-mode programs that share one file of verse records."), std::string::npos)
      << "the long description";
  const Output summary = capture("dpkg-deb -I " + tmuxtest::shell_quote(package()));
  EXPECT_EQ(summary.status, 0);
  EXPECT_NE(summary.out.find(" md5sums"), std::string::npos);
}

// A path without a leading /usr: where /lib is /usr/lib, a library is known to the package
// database by one of the two and found by the dynamic linker by either.
std::string without_usr(const std::string& path) { return path.rfind("/usr/", 0) == 0 ? path.substr(4) : path; }

// The installed package that holds the file `path`; "" when none does.
std::string package_holding(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  std::istringstream owners(capture("dpkg -S " + tmuxtest::shell_quote("*/" + name)).out);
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
  const std::string quoted = tmuxtest::shell_quote(path);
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
TEST(DebPackage, DependsOnThePackagesOfTheLibrariesTheProgramsNeed) {
  const std::string dir = unpack("deb-depends");
  std::set<std::string> needed;
  for (const std::string& program : kPrograms) needed.merge(packages_of_needed_libraries(dir + "/" + program));
  for (const char* library : {"libc6", "libtinfo6", "libstdc++6"})
    EXPECT_TRUE(needed.contains(library)) << library << ": the programs' libraries were not read";

  const std::string depends = field(capture("dpkg-deb -f " + tmuxtest::shell_quote(package())).out, "Depends");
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

// The maintainer of a package configured with nothing naming one, and with
// TALV_DEB_MAINTAINER, which wins over DEBFULLNAME and DEBEMAIL.
TEST(DebPackage, TheMaintainerByDefaultAndWhenGiven) {
  const std::string users = tmuxtest::read_file(std::string(TALV_USERS_BUILD) + "/CPackConfig.cmake");
  EXPECT_NE(users.find("set(CPACK_PACKAGE_CONTACT \"Talvorine developers <talvorine@example.org>\")"),
            std::string::npos);
  const std::string given = scratchtest::make_dir("deb-maintainer");
  const Output configure =
      capture("cd " + tmuxtest::shell_quote(TALV_SOURCE_DIR) +
              " && DEBFULLNAME=Other DEBEMAIL=other@example.net cmake --preset deb -B " + tmuxtest::shell_quote(given) +
              " " + tmuxtest::shell_quote("-DTALV_DEB_MAINTAINER=Jane Packager <jane@example.net>") + " >/dev/null");
  ASSERT_EQ(configure.status, 0);
  EXPECT_NE(tmuxtest::read_file(given + "/CPackConfig.cmake")
                .find("set(CPACK_PACKAGE_CONTACT \"Jane Packager <jane@example.net>\")"),
            std::string::npos);
  EXPECT_NE(tmuxtest::read_file(given + "/packaging/changelog").find(" -- Jane Packager <jane@example.net>  "),
            std::string::npos);
}

// Every program is built as Debian's policy asks: the C++ run-time is the system's shared
// library (so that its fixes reach the programs), the hardening flags are in (position
// independent, bound at start, the stack protector), and it is stripped as Debian strips:
// no symbol table and no .comment or .note section.
TEST(DebPackage, TheProgramsAreBuiltAsDebiansPolicyAsks) {
  const std::string dir = unpack("deb-policy");
  for (const std::string& program : kPrograms) {
    const std::string quoted = tmuxtest::shell_quote(dir + "/" + program);
    const Output dynamic = capture("readelf -dW " + quoted);
    ASSERT_EQ(dynamic.status, 0) << program;
    EXPECT_NE(dynamic.out.find("(NEEDED)             Shared library: [libstdc++.so.6]"), std::string::npos)
        << program << " does not use the shared C++ run-time:\n"
        << dynamic.out;
    EXPECT_NE(dynamic.out.find("(FLAGS)              BIND_NOW"), std::string::npos) << program << ": not bound now";
    EXPECT_NE(dynamic.out.find("(FLAGS_1)            Flags: NOW PIE"), std::string::npos) << program;
    EXPECT_NE(capture("readelf --dyn-syms -W " + quoted).out.find(" __stack_chk_fail"), std::string::npos)
        << program << ": built without the stack protector";
    const Output sections = capture("readelf -SW " + quoted);
    ASSERT_EQ(sections.status, 0) << program;
    for (const char* section : {"] .symtab ", "] .comment ", "] .note "})
      EXPECT_EQ(sections.out.find(section), std::string::npos) << program << " keeps " << section;
  }
}

TEST(DebPackage, FilesInTheGamesLayout) {
  const Output listing = capture("dpkg-deb -c " + tmuxtest::shell_quote(package()));
  ASSERT_EQ(listing.status, 0);
  std::set<std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (path.back() == '/') continue;
    files.insert(path);
    const std::string mode = line.substr(0, 10);
    const bool program = path.rfind("./usr/games/", 0) == 0 || path.rfind("./usr/bin/", 0) == 0;
    EXPECT_EQ(mode, program ? "-rwxr-xr-x" : "-rw-r--r--") << path;
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
  }
  EXPECT_EQ(files, (std::set<std::string>{
                       "./usr/bin/talvconv",
                       "./usr/games/talvedit",
                       "./usr/games/talvquiz",
                       "./usr/share/doc/talvorine/README.md",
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
}

TEST(DebPackage, TheUnpackedProgramsRun) {
  const std::string dir = unpack("deb-unpacked");
  const Output version = capture(tmuxtest::shell_quote(dir + "/usr/games/talvquiz") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "talvquiz " + kVersion + "\n");
  const Output help = capture(tmuxtest::shell_quote(dir + "/usr/games/talvedit") + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: talvedit [OPTION]... [FILE]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("from /usr/share/games/talvorine."), std::string::npos) << "the compiled-in data directory";
  const std::string data = dir + "/usr/share/games/talvorine/";
  const Output conv = capture(tmuxtest::shell_quote(dir + "/usr/bin/talvconv") + " --to-verses " +
                              tmuxtest::shell_quote(data + "verses.txt") + " -");
  EXPECT_EQ(conv.status, 0);
  EXPECT_TRUE(conv.out == tmuxtest::read_file(data + "TALVO.TXT")) << "the sample verse file holds the sample verses";
}

// The copyright file as Debian's own reader of the machine-readable format (python3-debian)
// reads it, strictly: the programs and everything else under the Expat licence, with the
// licence's text as LICENSE has it; the sample verses in the public domain.
TEST(DebPackage, TheCopyrightFileIsMachineReadable) {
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
  const Output read = capture("/usr/bin/python3 -c " + tmuxtest::shell_quote(reader) + " " +
                              tmuxtest::shell_quote(dir + "/usr/share/doc/talvorine/copyright") +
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

// lintian, where Debian's package of it is installed: no error and no warning. Its
// informational and pedantic notes are printed for the record.
TEST(DebPackage, LintianFindsNoErrorOrWarning) {
  if (capture("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
  // lintian's own temporary files (it leaves one) go to a directory that goes with the test.
  const std::string lintian_tmp = scratchtest::make_dir("lintian");
  const Output report = capture("TMPDIR=" + tmuxtest::shell_quote(lintian_tmp) + " lintian --info --pedantic " +
                                tmuxtest::shell_quote(package()) + " 2>/dev/null");
  std::cout << report.out;
  std::istringstream lines(report.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
  }
  EXPECT_EQ(report.status, 0) << report.out;
}

}  // namespace
