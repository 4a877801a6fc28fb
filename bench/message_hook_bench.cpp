// The application message hook on the events it does not take, against Qt's
// own dispatch of the same events to a widget, in one run. The counter
// "hook_percent" is the hook's time as a share of the dispatch time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <chrono>
#include <memory>
#include <vector>

#include "mainwindow/ui/message_hook.h"

namespace {

// The application lives in main, so that it outlives every widget the
// benchmark makes and is gone before the program's statics.
QApplication* App() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// A mix of what the main thread sees: mouse moves, other keys, paints, timers.
std::vector<std::unique_ptr<QEvent>> EventMix() {
  std::vector<std::unique_ptr<QEvent>> events;
  for (int i = 0; i < 16; ++i) {
    events.push_back(std::make_unique<QMouseEvent>(QEvent::MouseMove, QPointF(i, i), QPointF(i, i), Qt::NoButton,
                                                   Qt::NoButton, Qt::NoModifier));
    events.push_back(std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A + (i % 8), Qt::NoModifier));
    events.push_back(std::make_unique<QEvent>(QEvent::UpdateRequest));
    events.push_back(std::make_unique<QTimerEvent>(1000 + i));
  }
  return events;
}

void BM_MessageHookAgainstDispatch(benchmark::State& state) {
  App();
  QWidget target;
  vx::TMessageHook hook;
  const auto events = EventMix();
  double hookNs = 0, dispatchNs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < 200; ++r)
      for (const auto& e : events) benchmark::DoNotOptimize(hook.eventFilter(&target, e.get()));
    auto t1 = std::chrono::steady_clock::now();
    for (int r = 0; r < 200; ++r)
      for (const auto& e : events) QCoreApplication::sendEvent(&target, e.get());
    auto t2 = std::chrono::steady_clock::now();
    hookNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    dispatchNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["hook_percent"] = dispatchNs > 0 ? 100.0 * hookNs / dispatchNs : 0;
  state.counters["dispatch_ns_per_event"] = dispatchNs / (state.iterations() * 200.0 * events.size());
}
BENCHMARK(BM_MessageHookAgainstDispatch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
