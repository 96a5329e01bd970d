// The manual page and the bash completion made from the program's --help:
// every option the program lists is in both, and the help's layouts (wide and
// narrow gaps, continued lines, fixed words, several names) come out right.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Returns what the command prints on standard output; its error output is included only if the
// command redirects it. *status gets the exit code, or -1 if the command did not exit normally,
// and stays untouched when popen fails.
std::string capture(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

// A file that cannot be opened gives an empty string, so a caller sees it as missing content.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Makes the directory but not the named file. The process id keeps parallel runs apart, and a
// second mkdir of the same directory fails without effect.
std::string scratch(const char* name) {
  std::string dir = std::string(testing::TempDir()) + "/helpdoc-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  return dir + "/" + name;
}

// The option names on the help's entry lines ("  --name ...", "  --a, --b").
std::vector<std::string> helpOptions(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  std::string line;
  std::regex name("--?[a-z0-9][a-z0-9-]*");
  // Only names right after an indent of exactly two spaces count. "  --help, --version" gives both
  // names, while an option mentioned in the text or on a deeper indented continuation line is not
  // taken.
  std::regex entry("^  (--?[a-z0-9][a-z0-9-]*(, )?)+");
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, entry)) continue;
    std::string head = m.str();
    for (std::sregex_iterator it(head.begin(), head.end(), name), end; it != end; ++it) names.push_back(it->str());
  }
  return names;
}

// Builds the name as the page writes it: "--no-dither" becomes \fB\-\-no\-dither\fR. The closing
// \fR makes a search match whole names, so --record is not found in the heading of --record-scale.
std::string roffName(const std::string& name) {
  std::string r;
  for (char c : name) r += c == '-' ? std::string("\\-") : std::string(1, c);
  return "\\fB" + r + "\\fR";
}

// The words bash offers after typing `line` (the last word may be partial).
std::string complete(const std::string& script, const std::string& line) {
  // Sets COMP_WORDS and COMP_CWORD as bash does on Tab, with the last word as the one being
  // completed: for `retrace --filter ""` that is index 2, an empty word. The script runs inside
  // single quotes, so `line` must not contain any. Error output is merged in, so a shell error
  // spoils the comparison instead of passing unseen.
  std::string cmd = "bash -c 'source \"" + script + "\"; COMP_WORDS=(" + line +
                    "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _retrace; printf \"%s \" \"${COMPREPLY[@]}\"' 2>&1";
  std::string out = capture(cmd);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST(ManualPage, HasAnEntryForEveryOptionOfTheHelp) {
  std::string help = capture(std::string(RETRACE_PROGRAM) + " --help");
  std::vector<std::string> names = helpOptions(help);
  // Guards the loop below, which would pass without checking anything if no option were
  // recognised.
  ASSERT_GT(names.size(), 10u) << help;
  std::string page = readAll(RETRACE_DOC_DIR "/retrace.1");
  ASSERT_FALSE(page.empty());
  // Each name opens (or shares) the heading line that follows a .TP.
  std::vector<std::string> headings;
  std::istringstream in(page);
  std::string line, previous;
  while (std::getline(in, line)) {
    if (previous == ".TP") headings.push_back(line);
    previous = line;
  }
  for (const std::string& n : names) {
    bool found = false;
    for (const std::string& h : headings) found |= h.find(roffName(n)) != std::string::npos;
    EXPECT_TRUE(found) << n << " has no entry in the manual page";
  }
  EXPECT_EQ(page.find('@'), std::string::npos) << "a template field was left unfilled";
}

TEST(ManualPage, FormatsWithoutWarnings) {
  if (system("command -v groff > /dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
  int status = 0;
  // -z drops the formatted page and -ww turns on all warnings, so whatever is left in the output
  // is a complaint from groff.
  std::string out = capture("groff -man -Tutf8 -ww -z " RETRACE_DOC_DIR "/retrace.1 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "");
}

TEST(Completion, OffersWhatEachOptionTakes) {
  std::string script = RETRACE_DOC_DIR "/retrace.bash";
  std::string dir = scratch("comp");
  mkdir(dir.c_str(), 0777);
  mkdir((dir + "/sub").c_str(), 0777);
  // An empty plain file is enough: --record has to offer it next to the directory, --data has to
  // leave it out.
  fclose(fopen((dir + "/show.webm").c_str(), "w"));
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"retrace --fil", "--filter"},
      {"retrace --no-d", "--no-dither"},
      {"retrace --filter \"\"", "nearest linear"},
      {"retrace --filter l", "linear"},
      {"retrace --scale \"\"", "fit"},
      {"retrace --max-seconds \"\"", ""},          // a number: nothing to offer
      {"retrace --data " + dir + "/", dir + "/sub"},  // directories only
      {"retrace --record " + dir + "/s", dir + "/show.webm " + dir + "/sub"},
      {"retrace --headless --rec", "--record --record-scale"},
  };
  // The whole reply is compared as one string, so the order of the offered words counts too.
  for (const Case& c : cases) EXPECT_EQ(complete(script, c.line), c.expected) << c.line;

  // Every option of the help is offered after "--".
  std::string all = " " + complete(script, "retrace --") + " ";
  // The spaces on both sides demand a whole word; otherwise --record would be satisfied by
  // --record-scale.
  for (const std::string& n : helpOptions(capture(std::string(RETRACE_PROGRAM) + " --help")))
    EXPECT_NE(all.find(" " + n + " "), std::string::npos) << n;
}

// A help text with each layout the generator must read, through a stand-in
// program, so a new option written in any of these ways is not lost.
TEST(HelpDoc, ReadsEveryLayoutOfAnEntry) {
  std::string fake = scratch("fake-help.sh"), out = scratch("fake-doc");
  mkdir(out.c_str(), 0777);
  // The quoted 'HELP' delimiter stops the shell from expanding anything in the text, so the
  // backslash arrives as written. The stream is a temporary that closes at the end of this
  // statement, so the script is complete on disk before it is run.
  std::ofstream(fake) << "#!/bin/sh\ncat <<'HELP'\n"
                         "Usage: retrace [OPTION]...\n"
                         "Does a thing.\n"
                         "\n"
                         "  --wide DIR           a wide gap before the text; it goes on\n"
                         "                       on the next line with --other mentioned\n"
                         "  --narrow-option FILE text after one space\n"
                         "  --mode fast|slow-ish  fixed words and a two-space gap\n"
                         "  --count N            a number\n"
                         "  --bare               nothing to take\n"
                         "  --help, --version\n"
                         "\n"
                         ".dotted closing line \\ with a backslash\n"
                         "HELP\n";
  chmod(fake.c_str(), 0755);
  int status = 0;
  // The -D definitions have to stand before -P, or the script would run without them.
  capture("cmake -DPROGRAM=" + fake + " -DOUT=" + out + " -DTEMPLATE=" RETRACE_SOURCE_DIR
          "/dist/retrace.1.in -DVERSION=9 -P " RETRACE_SOURCE_DIR "/cmake/helpdoc.cmake 2>&1",
          &status);
  ASSERT_EQ(status, 0);
  std::string page = readAll(out + "/retrace.1");
  // The continued line must be joined with a single space, and --other, named only in the text,
  // must get no heading of its own. The \& keeps a leading dot from being read as a roff request,
  // and \e prints a backslash.
  const char* expected[] = {
      ".TP\n\\fB\\-\\-wide\\fR \\fIDIR\\fR\na wide gap before the text; it goes on on the next line with \\-\\-other "
      "mentioned\n",
      ".TP\n\\fB\\-\\-narrow\\-option\\fR \\fIFILE\\fR\ntext after one space\n",
      ".TP\n\\fB\\-\\-mode\\fR \\fBfast\\fR|\\fBslow-ish\\fR\nfixed words and a two-space gap\n",
      ".TP\n\\fB\\-\\-bare\\fR\nnothing to take\n",
      ".TP\n\\fB\\-\\-help\\fR, \\fB\\-\\-version\\fR\n",
      "\\&.dotted closing line \\e with a backslash",
      "retrace \\- does a thing\n",
  };
  for (const char* e : expected) EXPECT_NE(page.find(e), std::string::npos) << e << "\n--- in ---\n" << page;

  std::string script = out + "/retrace.bash";
  struct Case {
    const char *line, *expected;
  } cases[] = {
      {"retrace --", "--wide --narrow-option --mode --count --bare --help --version"},
      {"retrace --mode \"\"", "fast slow-ish"},
      {"retrace --count \"\"", ""},
      {"retrace --bare --c", "--count"},
  };
  for (const Case& c : cases) EXPECT_EQ(complete(script, c.line), c.expected) << c.line;
}

}  // namespace
