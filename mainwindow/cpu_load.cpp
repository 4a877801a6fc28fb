#include "mainwindow/cpu_load.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/message_catalogue.h"

namespace vx {

namespace {

std::string ReadText(const char* path) {
  std::ifstream f(path);
  if (!f) return "";
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string CatalogueOr(int id, const char* fallback) {
  const std::string s = PS(id);
  return s.empty() || s == " " ? fallback : s;
}

}  // namespace

std::string FormatLoadPercent(double value) {
  char buf[32];
  if (value == std::floor(value) || value >= 1000) std::snprintf(buf, sizeof buf, "%.0f", value);
  else std::snprintf(buf, sizeof buf, "%3.1f", value);
  std::string r = buf;
  if (r.size() > 11) r.resize(11);
  return r;
}

uint32_t LoadCaptionColour(double total) {
  if (total >= 90) return 0xFF0000;
  if (total >= 75) return 0xFFFF00;
  return 0x21CFFA;  // the stored value $00FACF21 is blue-green-red
}

TProcessTimes ReadProcessTimes() {
  TProcessTimes t;
  const std::string stat = ReadText("/proc/self/stat");
  const std::string uptime = ReadText("/proc/uptime");
  // The command name may hold blanks: fields are counted after its ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || uptime.empty()) return t;
  std::istringstream in(stat.substr(close + 1));
  std::string field;
  unsigned long long utime = 0, stime = 0, start = 0;
  // Field 3 (state) is the first after ')'; utime is 14, stime 15, starttime 22.
  for (int i = 3; i <= 22 && in >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 22) start = std::strtoull(field.c_str(), nullptr, 10);
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (hz <= 0 || !in) return t;
  const double up = std::atof(uptime.c_str());
  t.CpuMs = static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(hz);
  // Uptime and the start time are both in hundredths: a process read within
  // its first hundredth can come out at 0 or just below, which is still a
  // good reading.
  t.ElapsedMs = std::max(0.0, up * 1000.0 - static_cast<double>(start) * 1000.0 / static_cast<double>(hz));
  t.Ok = true;
  return t;
}

TSystemTimes ParseSystemTimes(const std::string& procStat) {
  TSystemTimes t;
  std::istringstream in(procStat);
  std::string label;
  if (!(in >> label) || label != "cpu") return t;
  uint64_t v[8] = {};
  int n = 0;
  while (n < 8 && in >> v[n]) ++n;
  if (n < 4) return t;
  // user nice system idle iowait irq softirq steal
  const uint64_t idle = v[3] + (n > 4 ? v[4] : 0);
  for (int i = 0; i < n; ++i) t.Total += v[i];
  t.Busy = t.Total - idle;
  t.Ok = true;
  return t;
}

TSystemTimes ReadSystemTimes() { return ParseSystemTimes(ReadText("/proc/stat")); }

TProcessorLoadMeter::TProcessorLoadMeter() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  Processors = n > 0 ? static_cast<int>(n) : 1;
}

double TProcessorLoadMeter::TotalLoadPercent(const TSystemTimes& now) {
  double r = 0;
  if (!firstTotal_ && now.Total > lastTotal_) {
    const double busy = static_cast<double>(now.Busy - std::min(now.Busy, lastBusy_));
    r = busy * 100.0 / static_cast<double>(now.Total - lastTotal_);
  }
  firstTotal_ = false;
  lastBusy_ = now.Busy;
  lastTotal_ = now.Total;
  return r;
}

bool TProcessorLoadMeter::Update(int64_t nowMs, const TProcessTimes& p, const TSystemTimes& s, std::string& caption,
                                 double& total) {
  if (sampled_ && nowMs - lastSampleMs_ < 1000) return false;
  sampled_ = true;
  lastSampleMs_ = nowMs;
  // Unreadable times count as 0: the meter shows 0 rather than a fault.
  const TProcessTimes now = p.Ok ? p : TProcessTimes{};
  const double span = now.ElapsedMs - lastElapsedMs_;
  double load = span > 0 ? (now.CpuMs - lastCpuMs_) / span * 100.0 / std::max(1, Processors) : 0;
  if (load < 0) load = 0;
  lastCpuMs_ = now.CpuMs;
  lastElapsedMs_ = now.ElapsedMs;
  if (load > 100) return false;
  total = s.Ok ? TotalLoadPercent(s) : 0;
  total = std::min(total, 100.0);
  if (total < load) total = load;
  caption = CatalogueOr(3180, "CPU-") + " VX:" + FormatLoadPercent(load) + "% " + CatalogueOr(3181, "Total:") + " " +
            FormatLoadPercent(total) + "%";
  return true;
}

}  // namespace vx
