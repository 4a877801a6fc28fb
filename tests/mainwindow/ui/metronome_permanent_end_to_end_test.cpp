// The metronome dialog's "keep these settings permanent" switch in the
// running program: with it on, a song opened afterwards keeps the click the
// dialog set (the song's own metronome block is passed over) and the click
// comes back at the next start; with it off, the song's click is taken.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <filesystem>

#include "settings/program_start.h"
#include "settings/main_options.h"
#include "setup/ui/metronome_dialogs.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class MetronomePermanentEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // Options > Metronome, answered with the velocity and the permanent switch.
  void SetClick(int velocity, bool permanent) {
    bool seen = false;
    answers.push_back([&seen, velocity, permanent](QDialog* d) {
      auto* m = qobject_cast<TMETRONOME*>(d);
      if (!m) {
        d->reject();
        return;
      }
      seen = true;
      m->EditID106->setText(QString::number(velocity));
      m->PermanentCheckBox->setChecked(permanent);
      m->accept();
    });
    Trigger("MenuMetronome");
    ASSERT_TRUE(seen) << "the metronome dialog opened";
  }

  // What the dialog shows when it is opened again.
  bool DialogShowsPermanent() {
    bool checked = false;
    answers.push_back([&checked](QDialog* d) {
      if (auto* m = qobject_cast<TMETRONOME*>(d)) checked = m->PermanentCheckBox->isChecked();
      d->reject();
    });
    Trigger("MenuMetronome");
    return checked;
  }
};

TEST_F(MetronomePermanentEndToEnd, PermanentClickOutlastsSongsAndRestarts) {
  struct TCase {
    bool Permanent;
    int AfterOpen;  // the click velocity once the song is opened again
  } cases[] = {{false, 50}, {true, 90}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Permanent ? "permanent" : "from the song");
    const std::string dir = test::MakeTempDir("metronome");
    ASSERT_TRUE(StartUp());
    ASSERT_NE(MetroRec, nullptr);
    SetClick(50, false);
    ASSERT_EQ(MetroRec->Velocity, 50);
    const std::string song = dir + "click.seq";
    AnswerFile(song);
    Trigger("MenuSaveAs");
    ASSERT_TRUE(std::filesystem::exists(song));

    SetClick(90, c.Permanent);
    ASSERT_EQ(MetroRec->Velocity, 90);
    AnswerBox(QMessageBox::No);  // the dialog's change is not saved into the song
    AnswerFile(song);
    Trigger("MenuOpen");
    ASSERT_EQ(CurrentSongFile, song);
    EXPECT_EQ(MetroRec->Velocity, c.AfterOpen);
    EXPECT_EQ(DialogShowsPermanent(), c.Permanent);

    if (c.Permanent) {
      // The options file keeps the click; the next start puts it back.
      MetroRec->Velocity = 10;
      form->close();
      Pump();
      form.reset();
      ResetMainWindowState();
      ASSERT_TRUE(StartUp());
      EXPECT_EQ(MetroRec->Velocity, 90) << "the permanent click is read at start-up";
      EXPECT_TRUE(DialogShowsPermanent());
    }
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    form->close();
    Pump();
    form.reset();
    ResetMainWindowState();
    MainOptions.SetBool(MainOpt::MetronomePermanent, false);
  }
}

}  // namespace
}  // namespace vx
