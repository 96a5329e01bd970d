// The player against the faults a user meets: outputs that fill up or cannot
// be written, file names and option values it must refuse, data files that
// are damaged, not files at all or far too large, and no display. Each case
// runs the real program and checks its message, its exit status and, for a
// video cut short by a full disk, that the file decodes to the frame the
// message says it keeps.
//
// A full disk is a small tmpfs mounted in a mount namespace of the run's own
// (so nothing outside sees it); where the machine refuses that, the run gets a
// file size limit instead (RLIMIT_FSIZE), whose writes fail the same way.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode.h"

namespace {

const std::string kData = RETRACE_TEST_DATA_DIR;

// What is done to one data file before the run.
enum class Damage {
  kEmpty,         // zero bytes
  kDirectory,     // a directory of that name
  kRandom,        // 4 KiB of noise
  kPcxHugeSize,   // a good PCX whose header claims 65535 x 65535
  kNanVertex,     // a d3o whose first vertex has a NaN coordinate
  kInfVertex,     // ... an infinite one
  k3dfBadHeader,  // a 3DF whose lod range no texture can have
  k3dfShort,      // a good 3DF header with half its texels
  kFifo,          // a named pipe
  kDevZero,       // a link to /dev/zero
  kHuge,          // a sparse file of 65 MiB
  kMissing,       // not there at all
};

struct Harm {
  const char* file;  // below the data tree, as on disk
  Damage damage;
};

// Where the outputs go.
enum class Disk {
  kNormal,  // the scratch directory
  kSmall,   // a 1 MiB file system, which the run fills
  kFull,    // a file system with no room at all
};

struct FaultCase {
  const char* name;
  const char* args;  // after --data; {out} is the run's output directory
  std::vector<Harm> harms;
  Disk disk;
  bool noDisplay;  // run with no display and no video driver named
  int status;
  std::vector<const char*> messages;  // each must appear in what the run prints
  const char* video;  // a file under {out} that must decode to the frames the message names
};

const FaultCase kCases[] = {
    // ---- Outputs ----
    {"Mp4OntoAFullDisk", "--max-seconds 20 --record {out}/show.mp4", {}, Disk::kSmall, false, 1,
     {"writing {out}/show.mp4 failed: cannot write the video file: ", "the file keeps its first "}, "show.mp4"},
    {"LosslessMkvOntoAFullDisk", "--max-seconds 20 --lossless --record {out}/show.mkv", {}, Disk::kSmall, false, 1,
     {"writing {out}/show.mkv failed: cannot write the video file: ", "the file keeps its first "}, "show.mkv"},
    {"LosslessOntoDevFull", "--max-seconds 0.5 --lossless --record {out}/full.mkv", {}, Disk::kNormal, false, 2,
     {"{out}/full.mkv: cannot write the video file: No space left on device"}, nullptr},
    {"TraceToDevFull", "--headless --max-seconds 3 --trace /dev/full", {}, Disk::kNormal, false, 1,
     {"writing the trace file /dev/full failed: No space left on device"}, nullptr},
    {"TraceOntoAFullDisk", "--headless --max-seconds 3 --trace {out}/trace.jsonl", {}, Disk::kFull, false, 1,
     {"the trace file {out}/trace.jsonl failed: "}, nullptr},
    {"ContactSheetOntoAFullDisk", "--max-seconds 1 --contact-sheet {out}/sheet.png", {}, Disk::kFull, false, 1,
     {"cannot write {out}/sheet.png: "}, nullptr},
    {"FramesOntoAFullDisk", "--max-seconds 1 --frames {out}/frames", {}, Disk::kFull, false, 1,
     {"cannot write {out}/frames/frame-000000.png: "}, nullptr},
    // ---- What the exporter writes, and the command line ----
    {"AviIsRefused", "--record {out}/show.avi", {}, Disk::kNormal, false, 2,
     {"--record {out}/show.avi: the name must end in one of .mp4 (H.264 and AAC), .mkv"}, nullptr},
    {"NameWithoutEndingIsRefused", "--record {out}/show", {}, Disk::kNormal, false, 2,
     {"--record {out}/show: the name must end in one of .mp4"}, nullptr},
    {"LosslessMp4IsRefused", "--lossless --record {out}/show.mp4", {}, Disk::kNormal, false, 2,
     {"--lossless needs a name ending in .mkv; .mp4 holds H.264 and AAC"}, nullptr},
    {"LimitOfNoSampleIsRefused", "--headless --max-seconds 1e-9", {}, Disk::kNormal, false, 2,
     {"--max-seconds: '1e-9' is not at least one sample of show time"}, nullptr},
    {"LimitBeforeTheChosenSceneIsRefused", "--start-scene 2 --max-seconds 4 --record {out}/early.mp4", {},
     Disk::kNormal, false, 2, {"scene 2 begins at about 28.9", "give --max-seconds more than that"}, nullptr},
    {"LimitFarBeforeTheChosenSceneIsRefusedAtOnce", "--start-scene 7 --max-seconds 4 --record {out}/late.mp4", {},
     Disk::kNormal, false, 2, {"scene 7 begins at about 145.6", "--max-seconds 4 asks for"}, nullptr},
    // Past the song's bound but before the first frame after it: found at the scene's start.
    {"LimitJustBeforeTheChosenSceneIsRefusedAtItsStart", "--start-scene 2 --max-seconds 28.975 --headless", {},
     Disk::kNormal, false, 2, {"scene 2 begins at 28.98 s", "give --max-seconds more than 28.98"}, nullptr},
    // ---- Data files ----
    {"ModuleIsAFifo", "--headless", {{"TZL.xm", Damage::kFifo}}, Disk::kNormal, false, 1,
     {"the music module \"TZL.xm\" in the data directory", "cannot be used: it is a FIFO, not a file"}, nullptr},
    {"ModuleIsDevZero", "--headless", {{"TZL.xm", Damage::kDevZero}}, Disk::kNormal, false, 1,
     {"cannot be used: it is a character device, not a file"}, nullptr},
    {"ModuleTooLarge", "--headless", {{"TZL.xm", Damage::kHuge}}, Disk::kNormal, false, 1,
     {"cannot be used: it is 68157440 bytes, more than the 64 MiB a module may have"}, nullptr},
    {"ModuleMissing", "--headless", {{"TZL.xm", Damage::kMissing}}, Disk::kNormal, false, 1,
     {"cannot find the music module \"TZL.xm\""}, nullptr},
    // The show goes on after each of these, and ends cleanly at the limit.
    {"EmptyPictureDirectoryPictureAndNanMesh", "--headless --max-seconds 0.5",
     {{"Graphics/Text1.pcx", Damage::kEmpty},
      {"Graphics/Text2.pcx", Damage::kDirectory},
      {"3dObjects/Knot.d3o", Damage::kNanVertex}},
     Disk::kNormal, false, 0,
     {"Damaged file: Graphics\\Text1.pcx: the file is empty",
      "Can't use file: Graphics\\Text2.pcx: it is a directory, not a file",
      "Can't load mesh (3dObjects\\Knot.d3o): vertex 0 holds a value that is not a finite number"},
     nullptr},
    {"NoisePictureAbsurdHeaderAndInfiniteMesh", "--headless --max-seconds 0.5",
     {{"Graphics/Text1.pcx", Damage::kRandom},
      {"Graphics/Text2.pcx", Damage::kPcxHugeSize},
      {"3dObjects/Knot.d3o", Damage::kInfVertex}},
     Disk::kNormal, false, 0,
     {"Damaged file: Graphics\\Text1.pcx: ",
      "Damaged file: Graphics\\Text2.pcx: its header gives the size 65536 x 65536, the show draws it as 480 x 55",
      "Can't load mesh (3dObjects\\Knot.d3o): vertex 0 holds a value that is not a finite number"},
     nullptr},
    {"MissingPictureAndMeshKeepTheirMessages", "--headless --max-seconds 0.5",
     {{"Graphics/Text1.pcx", Damage::kMissing}, {"3dObjects/Knot.d3o", Damage::kMissing}}, Disk::kNormal, false, 0,
     {"Can't find file: Graphics\\Text1.pcx\n", "Error opening file: Can't find file\n"}, nullptr},
    {"BadAndShortTextures", "--headless --start-scene 2 --max-seconds 29.5",
     {{"textures/green.3df", Damage::k3dfBadHeader}, {"textures/paars.3df", Damage::k3dfShort}}, Disk::kNormal, false,
     0,
     {"Can't use Texture (textures\\green.3df) file: its header gives a lod range or aspect ratio no texture can have",
      "Damaged Texture (textures\\paars.3df) file: its texel data ends early (109226 of 174762 bytes); the rest is black"},
     nullptr},
    // ---- The window ----
    {"NoDisplay", "--max-seconds 1", {}, Disk::kNormal, true, 1, {"no window could be opened", "try --headless"},
     nullptr},
};

// Test names and failure lines show the case by its name.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

void putFloat(std::vector<uint8_t>* b, size_t at, float v) { memcpy(b->data() + at, &v, 4); }

// Builds the run's data tree: links to the real files, then the harms.
void makeTree(const std::string& tree, const std::vector<Harm>& harms) {
  for (const char* dir : {"", "/Graphics", "/3dObjects", "/textures"}) mkdir((tree + dir).c_str(), 0755);
  const char* files[] = {"TZL.xm", "Graphics/Ascii4.pcx", "Graphics/Orvendel.pcx", "Graphics/Orvendel2.pcx",
                         "Graphics/Robot.pcx", "Graphics/Scene3Tzl.pcx", "Graphics/Text1.pcx", "Graphics/Text2.pcx",
                         "Graphics/Zephal.pcx", "Graphics/monster.pcx", "3dObjects/Knot.d3o", "3dObjects/bal.d3o",
                         "3dObjects/bollet.d3o", "3dObjects/flower.d3o", "3dObjects/star.d3o", "textures/green.3df",
                         "textures/kelvo.3df", "textures/lens1.3df", "textures/paars.3df"};
  for (const char* f : files) ASSERT_EQ(symlink((kData + "/" + f).c_str(), (tree + "/" + f).c_str()), 0) << f;
  for (const Harm& h : harms) {
    std::string path = tree + "/" + h.file;
    std::vector<uint8_t> original = readAll(kData + "/" + h.file);
    unlink(path.c_str());
    std::vector<uint8_t> b = original;
    switch (h.damage) {
      case Damage::kEmpty: b.clear(); break;
      case Damage::kDirectory: ASSERT_EQ(mkdir(path.c_str(), 0755), 0); continue;
      case Damage::kRandom:
        b.resize(4096);
        for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)((i * 2654435761u) >> 13);
        break;
      case Damage::kPcxHugeSize: b[8] = b[9] = b[10] = b[11] = 0xFF; break;
      case Damage::kNanVertex: putFloat(&b, 84, std::nanf("")); break;
      case Damage::kInfVertex: putFloat(&b, 88, INFINITY); break;
      case Damage::k3dfBadHeader: {
        std::string text(b.begin(), b.end());
        size_t at = text.find("lod range: ");
        ASSERT_NE(at, std::string::npos);
        b[at + 11] = '3';  // "3 256": not a power of two
        break;
      }
      case Damage::k3dfShort: b.resize(b.size() - 65536); break;
      case Damage::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); continue;
      case Damage::kDevZero: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); continue;
      case Damage::kHuge: {
        int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 65LL << 20), 0);
        close(fd);
        continue;
      }
      case Damage::kMissing: continue;
    }
    ASSERT_TRUE(writeAll(path, b)) << path;
  }
}

// The run's own child: makes the disk, runs the program with its output in
// log, copies the video out of a private file system, and exits with the
// program's status.
[[noreturn]] void runChild(const FaultCase& c, const std::string& out, const std::string& args,
                           const std::string& log) {
  std::string disk = out + "/disk";
  bool mounted = false;
  if (c.disk != Disk::kNormal) {
    const char* size = c.disk == Disk::kSmall ? "size=1m" : "size=64k";
    mounted = unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
              mount("tmpfs", disk.c_str(), "tmpfs", 0, size) == 0;
    if (mounted && c.disk == Disk::kFull) {
      // Take every byte, then the program meets a disk with no room at all.
      FILE* f = fopen((disk + "/filler").c_str(), "wb");
      static char block[4096];
      while (f && fwrite(block, 1, sizeof block, f) == sizeof block && fflush(f) == 0) {
      }
      if (f) fclose(f);
    }
    if (!mounted) {
      struct rlimit limit = {c.disk == Disk::kSmall ? (rlim_t)1 << 20 : 0, c.disk == Disk::kSmall ? (rlim_t)1 << 20 : 0};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the program
    }
  }
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(log.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    if (c.noDisplay) {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      unsetenv("SDL_VIDEODRIVER");
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string cmd = std::string("exec '") + RETRACE_PROGRAM + "' " + args;
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (mounted && c.video) {
    std::vector<uint8_t> video = readAll(disk + "/" + c.video);
    writeAll(out + "/kept-" + c.video, video);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, MessageStatusAndFile) {
  const FaultCase& c = GetParam();
  std::string root = testing::TempDir() + "/faults-" + std::to_string(getpid()) + "-" + c.name;
  std::string tree = root + "/data", out = root + "/out";
  ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((out + "/disk").c_str(), 0755), 0);
  makeTree(tree, c.harms);
  if (HasFatalFailure()) return;
  if (std::string(c.name) == "LosslessOntoDevFull") {
    ASSERT_EQ(symlink("/dev/full", (out + "/full.mkv").c_str()), 0);
  }
  // Outputs of the disk cases go onto the small file system.
  std::string where = c.disk == Disk::kNormal ? out : out + "/disk";
  std::string args = "--data '" + tree + "' " + replaceAll(c.args, "{out}", where);
  std::string log = root + "/log.txt";

  pid_t pid = fork();
  if (pid == 0) runChild(c, out, args, log);
  // Nothing here may hang: a run still going after two minutes has failed.
  int status = 0;
  for (int i = 0; i < 1200 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(100000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running after 120 s: " << args;
  }
  ASSERT_TRUE(WIFEXITED(status));
  std::string printed;
  {
    std::vector<uint8_t> bytes = readAll(log);
    printed.assign(bytes.begin(), bytes.end());
  }
  EXPECT_EQ(WEXITSTATUS(status), c.status) << printed;
  for (const char* m : c.messages) {
    std::string want = replaceAll(m, "{out}", where);
    EXPECT_NE(printed.find(want), std::string::npos) << "no \"" << want << "\" in:\n" << printed;
  }
  if (c.video) {
    // The message says how many frames the file keeps; it must decode to
    // exactly those, whatever the disk cut off after them.
    size_t at = printed.find("keeps its first ");
    ASSERT_NE(at, std::string::npos) << printed;
    long kept = atol(printed.c_str() + at + 16);
    EXPECT_GT(kept, 30);  // a second or more got in before the disk filled
    std::string file = out + "/kept-" + c.video;
    if (access(file.c_str(), R_OK) != 0) file = where + "/" + c.video;  // the size limit kept it in place
    Decoded d;
    decodeFile(file, &d);
    EXPECT_EQ((long)d.frames.size(), kept);
    EXPECT_GE(d.audioSamples, (int64_t)(kept - 60) * 800);  // the sound goes as far, within a piece
  }
  if (!HasFailure()) {
    EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Player, Faults, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& p) { return std::string(p.param.name); });

}  // namespace
