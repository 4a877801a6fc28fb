#pragma once
// The alert pop-up: a small yellow window at the top right of the screen that
// hides itself when its time is up. It holds one alert, or an important alert
// with a second one below it. A right click keeps it on screen, a left click
// dismisses it; a click on an alert that carries an action performs it.
#include <QFrame>
#include <cstdint>
#include <string>

class QLabel;
class QTimer;

namespace vx {

class TAlerterForm : public QFrame {
  Q_OBJECT
 public:
  explicit TAlerterForm(QWidget* parent = nullptr);
  ~TAlerterForm() override;

  QLabel* AlerterLabel1;
  QLabel* AlerterLabel2;
  QTimer* AlerterTimer;

  // Clock values; 1 means nothing pending, 0 in AlerterHideTime keeps the pop-up.
  uint32_t AlerterHideTime = 1;
  uint32_t Label1HideTime = 1;
  uint32_t Label2HideTime = 1;
  bool ShowingImportantAlert = false;
  int32_t ActionNumber = 0;
  int32_t ActionNumber2 = 0;

  static constexpr int kWidth = 391;
  static constexpr int kOneAlertHeight = 107;
  static constexpr int kTwoAlertsHeight = 212;

  void ShowTheAlerterSimple(const std::string& text, int32_t ms);
  void ShowTheAlerterImportant(const std::string& text, int32_t ms);
  void HideTheAlerter();
  // One tick of the 100 ms timer.
  void AlerterTimerTimer();
  void FormMouseDown(Qt::MouseButton button);
  void AlerterLabel1Click();
  void AlerterLabel2Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  uint32_t DueTime(int32_t ms) const;
  void SetAlertFont(QLabel* label);
  void PlaceAndShow();
  QLabel* pressedLabel_ = nullptr;
};

// The one pop-up, created by the first alert; nullptr before and after FreeAlert.
extern TAlerterForm* AlertForm;

// Pop-up only (nothing is logged): long words are broken at 44 characters.
void ShowAlert(const std::string& text, int32_t ms);
void ShowImportantAlert(const std::string& text, int32_t ms);
// Hides the pop-up unless an important alert's own time is still running.
void HideAlertIfDue();
void FreeAlert();

// Click actions. The subsystems that own an action's effect install it;
// numbers without a handler do nothing.
constexpr int32_t kAlertActionTempoSubstitution = 1;
constexpr int32_t kAlertActionAsioAlwaysOn = 2;
constexpr int32_t kAlertActionSoundSettings = 16;
using TAlertActionFn = void (*)();
void SetAlertActionHandler(int32_t number, TAlertActionFn fn);
void PerformAlertAction(int32_t number);

struct TUiServices;
// Makes this pop-up the one of the flash messages (the alert slots of the UI
// services) and of typed-input range errors. Part of InstallUiServices.
void FillAlerterServices(TUiServices& services);

// The millisecond clock the pop-up reads (timeGetTime unless replaced, for tests).
using TAlertClockFn = uint32_t (*)();
void SetAlertClock(TAlertClockFn clock);

}  // namespace vx
