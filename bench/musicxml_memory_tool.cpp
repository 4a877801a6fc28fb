// Memory of the MusicXML import: makes a big score (about 24 MB by default)
// by repeating the measures of a real demo score in every part, writes it
// plain and as a compressed (.mxl) file, then reads each file in a fresh
// child process and prints the peak growth of the resident set during the
// read as a multiple of the file's size, with the read's CPU time. The child
// reads the demo once first (so the libraries are loaded and set up), resets
// the peak (/proc/self/clear_refs), takes VmRSS, reads the big file, then
// takes VmHWM: growth = VmHWM - VmRSS before. The aim: at most 5x.
// Usage: musicxml_memory_tool [runs] [megabytes] [demo.mxl]
// Runs are interleaved plain, compressed, plain, ...; medians are printed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "notation/musicxml/musicxml_import.h"
#include "notation/musicxml/mxl_container.h"
#include "vx_bench_fixtures.h"

namespace {

// A "Vm..." line of /proc/self/status in bytes; -1 when missing.
long long StatusBytes(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  // The colon must follow the key directly, so a longer name that merely begins with it does not
  // match. The kernel gives these values in kB, hence the factor 1024.
  while (std::getline(f, line))
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atoll(line.c_str() + n + 1) * 1024;
  return -1;
}

// User plus system time of this process since its start; callers use only the difference of two
// readings.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The warm-up and the measured read both go through here, so each starts with the same reset of
// the part tables.
bool ReadScore(const std::string& path, vx::TXmlImportData& data, std::string& err) {
  vx::ResetXmlPartTables(false);
  return vx::ReadMusicXmlFile(path, data, err);
}

// The child: prints "growth-bytes cpu-seconds notes dropped reset" on one line.
int Child(const std::string& warmUp, const std::string& path) {
  std::string err;
  {
    // This block ends the life of the warm-up's data before the baseline is taken. Otherwise the
    // demo's notes would still be held during the measured read.
    vx::TXmlImportData data;
    if (!ReadScore(warmUp, data, err)) {
      std::fprintf(stderr, "%s\n", err.c_str());
      return 2;
    }
  }
  bool reset = false;
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    // Writing 5 sets the peak (VmHWM) back to the present resident size. The text is buffered, so
    // a refusal by the kernel may show only at fclose, and both results count.
    reset = std::fputs("5", f) >= 0;
    reset = std::fclose(f) == 0 && reset;
  }
  const long long before = StatusBytes("VmRSS");
  const double cpu = CpuSeconds();
  vx::TXmlImportData data;
  const bool ok = ReadScore(path, data, err);
  const double used = CpuSeconds() - cpu;
  // Taken while data is still alive, though the peak would also keep memory that the reader has
  // already given back. Without the reset it could date from the warm-up, which is why the flag is
  // passed on to the parent.
  const long long peak = StatusBytes("VmHWM");
  if (!ok) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 2;
  }
  size_t notes = 0;
  for (const auto& p : data.Parts) notes += p.Notes.size();
  std::printf("%lld %.6f %zu %d %d\n", peak - before, used, notes, data.DroppedItems, reset ? 1 : 0);
  return 0;
}

struct TRun {
  double Growth = 0, Cpu = 0;
  size_t Notes = 0;
  int Dropped = 0, Reset = 0;
};

// Starts this same program again with --child and its standard output on a pipe, then parses the
// one line that Child prints. False when the pipe, the child or the parsing fails.
bool RunChild(const std::string& self, const std::string& warmUp, const std::string& path, TRun& run) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    // Exec replaces the forked copy of the parent, whose memory holds the big score, so the child
    // measures from its own fresh image.
    execl(self.c_str(), self.c_str(), "--child", warmUp.c_str(), path.c_str(), static_cast<char*>(nullptr));
    // Reached only when exec fails; the non-zero status makes the parent report a failed run.
    _exit(127);
  }
  // The parent must close its own write end, or the read loop below would never meet the end of
  // the file.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long long growth = 0;
  // All five fields must be there, in the order of Child's printf. The comma expression stores
  // Growth as a double and then yields true.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(out.c_str(), "%lld %lf %zu %d %d", &growth, &run.Cpu, &run.Notes, &run.Dropped, &run.Reset) == 5 &&
         (run.Growth = double(growth), true);
}

// Every measure of every part once, then the measures after each part's
// first one again and again until the score holds about `target` bytes.
std::string BigScore(const std::string& demo, size_t target) {
  // Open is the part's start tag with its attributes; Measures holds each whole measure element
  // with a line break added.
  struct TPart {
    std::string Open;
    std::vector<std::string> Measures;
  };
  std::vector<TPart> parts;
  // The space after the name keeps part-list and part-name from matching.
  const size_t firstPart = demo.find("<part ");
  size_t at = firstPart, tailAt = std::string::npos;
  while (at != std::string::npos) {
    const size_t openEnd = demo.find('>', at) + 1;
    const size_t close = demo.find("</part>", openEnd);
    TPart p;
    p.Open = demo.substr(at, openEnd - at);
    // The bound at close stops the search from running on into the measures of the next part.
    for (size_t m = demo.find("<measure", openEnd); m != std::string::npos && m < close; m = demo.find("<measure", m)) {
      const size_t e = demo.find("</measure>", m) + std::strlen("</measure>");
      p.Measures.push_back(demo.substr(m, e - m) + "\n");
      m = e;
    }
    parts.push_back(std::move(p));
    tailAt = close + std::strlen("</part>");
    at = demo.find("<part ", tailAt);
  }
  size_t once = demo.size(), repeated = 0;
  for (const TPart& p : parts)
    for (size_t i = 1; i < p.Measures.size(); ++i) repeated += p.Measures[i].size();
  // Rounded down: a demo of 400,000 bytes with 380,000 repeatable and a target of 25,165,824 gives
  // 65 rounds. It is 0 when the demo already reaches the target or no part has a second measure,
  // which also avoids a division by zero.
  const size_t times = repeated ? (target > once ? (target - once) / repeated : 0) : 0;
  std::string out = demo.substr(0, firstPart);
  for (const TPart& p : parts) {
    out += p.Open + "\n";
    for (const std::string& m : p.Measures) out += m;
    // Each part gets the same number of rounds, so parts that had equally many measures still do.
    // The copies are unchanged, so their measure numbers repeat too.
    for (size_t r = 0; r < times; ++r)
      for (size_t i = 1; i < p.Measures.size(); ++i) out += p.Measures[i];
    out += "</part>\n";
  }
  return out + demo.substr(tailAt);
}

// Appends the low bytes of v, lowest first, as ZIP wants them: 0x04034b50 in 4 bytes becomes 50 4b
// 03 04.
void Put(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A compressed score: META-INF/container.xml stored, the score deflated.
std::string MxlOf(const std::string& score) {
  // The full-path here must equal the name of the second entry below, since a reader finds the
  // score through it.
  const std::string manifest =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><container><rootfiles>"
      "<rootfile full-path=\"score.musicxml\"/></rootfiles></container>";
  // Data is the bytes as they lie in the archive, while Crc and Size belong to the unpacked
  // content. Method is 0 for stored and 8 for deflated.
  struct TEntry {
    std::string Name, Data;
    uint32_t Method, Crc, Size;
  };
  std::vector<TEntry> entries;
  entries.push_back({"META-INF/container.xml", manifest, 0,
                     uint32_t(crc32(0, reinterpret_cast<const Bytef*>(manifest.data()), uInt(manifest.size()))),
                     uint32_t(manifest.size())});
  z_stream z{};
  // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
  // the form a ZIP entry holds.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // With deflateBound as the buffer size, one deflate call with Z_FINISH can take the whole score;
  // the string is cut to the real length afterwards.
  std::string packed(deflateBound(&z, uLong(score.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(score.data()));
  z.avail_in = uInt(score.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = uInt(packed.size());
  deflate(&z, Z_FINISH);
  packed.resize(z.total_out);
  deflateEnd(&z);
  entries.push_back({"score.musicxml", packed, 8,
                     uint32_t(crc32(0, reinterpret_cast<const Bytef*>(score.data()), uInt(score.size()))),
                     uint32_t(score.size())});
  std::string out, dir;
  for (const TEntry& e : entries) {
    // Where this entry's local header starts; the directory record written below repeats it so
    // that a reader can jump there.
    const uint32_t offset = uint32_t(out.size());
    Put(out, 0x04034b50, 4), Put(out, 20, 2), Put(out, 0, 2), Put(out, e.Method, 2), Put(out, 0, 4);
    Put(out, e.Crc, 4), Put(out, uint32_t(e.Data.size()), 4), Put(out, e.Size, 4);
    Put(out, uint32_t(e.Name.size()), 2), Put(out, 0, 2);
    out += e.Name + e.Data;
    // The directory record repeats the method, checksum and sizes of the local header. It is
    // gathered apart because the directory must follow the last entry.
    Put(dir, 0x02014b50, 4), Put(dir, 20, 2), Put(dir, 20, 2), Put(dir, 0, 2), Put(dir, e.Method, 2), Put(dir, 0, 4);
    Put(dir, e.Crc, 4), Put(dir, uint32_t(e.Data.size()), 4), Put(dir, e.Size, 4);
    Put(dir, uint32_t(e.Name.size()), 2), Put(dir, 0, 2), Put(dir, 0, 2), Put(dir, 0, 2), Put(dir, 0, 2);
    Put(dir, 0, 4), Put(dir, offset, 4);
    dir += e.Name;
  }
  const uint32_t dirOffset = uint32_t(out.size());
  out += dir;
  // The end record gives the entry count twice (this disk and in total), then the size and start
  // of the directory.
  Put(out, 0x06054b50, 4), Put(out, 0, 2), Put(out, 0, 2), Put(out, uint32_t(entries.size()), 2);
  Put(out, uint32_t(entries.size()), 2), Put(out, uint32_t(dir.size()), 4), Put(out, dirOffset, 4), Put(out, 0, 2);
  return out;
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count averages the middle
// two: 1, 2, 4, 8 gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the normal arguments are read, as RunChild starts this same program and
  // --child would otherwise be taken for the number of runs.
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 24;
  const std::string demo = argc > 3 ? argv[3] : std::string(VX_BENCH_FIXTURES_DIR) + "/musicxml/demos/Brassed_Up.mxl";
  std::vector<uint8_t> score;
  std::string inner, err;
  // The demo has to be a compressed score, since its text is unpacked here to build the big one.
  // The children get the same path for their warm-up.
  if (!vx::ReadMxlScore(demo, score, inner, err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  const std::string big = BigScore(std::string(score.begin(), score.end()), size_t(megabytes * 1024 * 1024));
  // The process id in the name keeps two runs at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vx_musicxml_memory_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string plain = (dir / "big.musicxml").string(), packed = (dir / "big.mxl").string();
  // The unnamed stream is destroyed at the end of the statement, so the file is flushed and closed
  // before its size is taken or a child reads it.
  std::ofstream(plain, std::ios::binary) << big;
  std::ofstream(packed, std::ios::binary) << MxlOf(big);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  // Size is the unpacked score's size for both kinds, so the compressed file's growth is also set
  // against the plain text: 96 MB for a 24 MB score prints as 4.00x.
  struct TKind {
    const char* Name;
    std::string Path;
    size_t Size;
    std::vector<double> Growth, Cpu;
    TRun Last;
  } kinds[] = {{"plain", plain, big.size(), {}, {}, {}},
               {"compressed", packed, big.size(), {}, {}, {}}};
  std::printf("score of %.1f MB from %s (%zu bytes packed)\n", big.size() / 1048576.0,
              std::filesystem::path(demo).filename().c_str(), size_t(std::filesystem::file_size(packed)));
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r)
    for (TKind& k : kinds) {
      TRun run;
      if (!RunChild(self, demo, k.Path, run)) {
        std::fprintf(stderr, "the read of %s failed\n", k.Path.c_str());
        // Ends the outer loop as well through its condition; the runs finished so far are still
        // printed below, and the exit code becomes 1.
        ok = false;
        break;
      }
      k.Growth.push_back(run.Growth);
      k.Cpu.push_back(run.Cpu);
      // Notes, dropped items and the reset flag are printed from the last run only; growth and CPU
      // time are medians over the runs.
      k.Last = run;
    }
  for (const TKind& k : kinds) {
    if (k.Growth.empty()) continue;
    const double g = Median(k.Growth);
    std::printf("%-10s peak growth %7.1f MB = %5.2fx the score's %.1f MB; read CPU %.3f s (median of %zu)%s; "
                "%zu notes kept, %d items dropped\n",
                k.Name, g / 1048576.0, g / double(k.Size), k.Size / 1048576.0, Median(k.Cpu), k.Growth.size(),
                k.Last.Reset ? "" : " [peak not reset]", k.Last.Notes, k.Last.Dropped);
  }
  std::error_code ec;
  // With the error code a failed removal does not throw, and it leaves the exit code as the runs
  // set it.
  std::filesystem::remove_all(dir, ec);
  return ok ? 0 : 1;
}
