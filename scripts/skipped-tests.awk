# SPDX-License-Identifier: MIT
# Reads a CTest log (Testing/Temporary/LastTest.log) and prints one line for each test named
# in the file given as SKIPPED (one name a line): the name and the reason the test gave, which
# is the line after GoogleTest's "Skipped", or else the last line the test wrote.
#   awk -v SKIPPED=FILE -f skipped-tests.awk LastTest.log
BEGIN {
  while ((getline name < SKIPPED) > 0) wanted[name] = 1
}
/^[0-9]+\/[0-9]+ Test: / {
  name = $0
  sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
  reason = ""
  last = ""
  after_skip = 0
  in_output = 0
  next
}
/^Output:$/ { in_output = 1; getline; next }
/^<end of output>$/ {
  in_output = 0
  if (name in wanted) {
    printf "  %s: %s\n", shown(name), reason != "" ? reason : (last != "" ? last : "(no reason given)")
    delete wanted[name]
  }
  next
}
in_output {
  if (after_skip && reason == "") reason = $0
  after_skip = / Skipped$/
  if ($0 != "" && $0 !~ /^\[/) last = $0
}
END {
  for (name in wanted) printf "  %s: (not in the log)\n", shown(name)
}

# A test's name without the parameter GoogleTest adds after it: it is in the name already.
function shown(name) {
  sub(/  # GetParam\(\) = .*$/, "", name)
  return name
}
