/*
 * Writes device notices to stderr under one mutex and keeps a set of seen keys to hold back
 * repeats.
 */
#include "platform/device_log.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace vx {

namespace {
std::mutex g_log_lock;
std::set<std::string>& SeenKeys() {
  static auto* keys = new std::set<std::string>;  // device threads may log until exit
  return *keys;
}
}  // namespace

void DeviceLog(const std::string& text) {
  std::lock_guard<std::mutex> g(g_log_lock);
  std::fprintf(stderr, "vxw: %s\n", text.c_str());
  std::fflush(stderr);
}

bool DeviceLogOnce(const std::string& key, const std::string& text) {
  {
    std::lock_guard<std::mutex> g(g_log_lock);
    if (!SeenKeys().insert(key).second) return false;
  }
  // DeviceLog takes g_log_lock again and std::mutex is not recursive, so the inner scope must end
  // first.
  DeviceLog(text);
  return true;
}

}  // namespace vx
