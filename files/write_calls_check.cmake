# SPDX-License-Identifier: MIT
cmake_minimum_required(VERSION 3.25)
# Fails when a call that writes a file stands in the programs' code outside files/: one that
# makes, writes, truncates, renames, removes or locks a file, changes its permission bits or
# makes a folder. files/ is the one place for those, where the link rule, the flush rule and
# the locks are kept; everyone else calls its helpers.
# Run as: cmake -DSOURCE=<tree> -P this.
#
# Left out, as no program's code: files/ itself; the tests, benchmarks and fuzz targets, and
# the test harness and fixtures (tests/, fuzz/, tools/bench/, *_test.cpp, *_bench.cpp,
# *_fixture.h, test_*.h), which make the files and folders they test on.
set(left_out "^(files|tests|fuzz|tools/bench)/|_test\\.cpp$|_bench\\.cpp$|_fixture\\.h$|(^|/)test_[^/]*\\.h$")

# A call of the C library or the system, or of std::, and not of a namespace or an object of
# the program's own (files::remove_for_writing, out.write, ->rename are not looked for).
set(call "(^|[^A-Za-z0-9_.>:])(::|std::)?")
set(rules
    # open(2) for anything but reading. Not the terminal (O_NOCTTY), which is the screen and
    # the keyboard, nor /dev/null, which takes what is thrown away: neither is a file.
    "${call}(open|openat|openat2|creat)\\([^)]@unless@O_RDONLY|O_NOCTTY|\"/dev/null\""
    # A stream opened for anything but reading ("r", "rb").
    "${call}(fopen|fdopen|freopen)\\(@unless@\"rb?\""
    "(^|[^A-Za-z0-9_<])(std::)?(basic_)?(o?fstream|filebuf)([^A-Za-z0-9_>]|$)"
    # write(2) by its qualified name only: the bare name is taken by the programs' own
    # functions that add to a buffer. Writes to a stream (fwrite, fputs) are not looked for:
    # the stream is one of the standard ones or was opened for writing by files/.
    "(^|[^A-Za-z0-9_.>:])::(write|writev)\\("
    "${call}(pwrite|pwrite64|pwritev|pwritev2|ftruncate|truncate|fallocate|posix_fallocate)\\("
    "${call}(rename|renameat|renameat2|unlink|unlinkat|rmdir)\\("
    # remove(3) of a file, not the algorithm of the same name, which takes a range.
    "${call}remove\\(@unless@remove\\(([^(),]|\\([^()]*\\))*,"
    "${call}(mkdir|mkdirat|mkfifo|mkfifoat|mknod|mknodat|mkstemp|mkostemp|mkstemps|mkdtemp)\\("
    "${call}(link|linkat|symlink|symlinkat)\\("
    "${call}(chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat)\\("
    # Locks: flock(2), lockf(3) and the record locks of fcntl(2). (std::tmpfile is not looked
    # for: its file has no name and ends with the program, no user's file.)
    "${call}(flock|lockf)\\("
    "F_(OFD_)?SETLKW?"
    "(filesystem|fs)::(create_directory|create_directories|create_directory_symlink|create_hard_link|create_symlink|copy|copy_file|copy_symlink|remove|remove_all|rename|resize_file|permissions)\\(")

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/tree_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/line_rules.cmake)
talv_tree_files(files ${SOURCE})
list(FILTER files INCLUDE REGEX "\\.(cpp|cc|c|h|hpp)$")
list(FILTER files EXCLUDE REGEX "${left_out}")
talv_lines_matching(found SOURCE ${SOURCE} FILES ${files} RULES ${rules} SKIP_COMMENTS)
if(found)
  message(FATAL_ERROR "Files written outside files/; use its helpers (files/files.h):${found}")
endif()
