// Makes the shipped tool-bar pictures at build time: each button face is drawn
// at the size the tool-bar layout gives it, with an icon of the freely
// licensed Adwaita icon theme and the button's caption. Without the theme the
// faces carry the caption alone.
// Usage: make_button_images <property file> <output folder> [icon folder]
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "mainwindow/button_properties.h"
#include "mainwindow/toolbar_layout.h"

namespace {

constexpr int kRowHeight = 76;  // the tool bars' row height

// The Adwaita icon of each picture (legacy names, 24 x 24).
const std::map<std::string, const char*> kIcons = {
    {"file_new", "document-new"},
    {"file_open", "document-open"},
    {"file_save", "document-save"},
    {"file_save-as", "document-save-as"},
    {"file_batch-convert", "system-run"},
    {"file_render", "document-send"},
    {"tools_undo", "edit-undo"},
    {"tools_redo", "edit-redo"},
    {"tools_copy", "edit-copy"},
    {"tools_cut", "edit-cut"},
    {"tools_paste", "edit-paste"},
    {"views_tracks", "format-justify-fill"},
    {"views_chords", "accessories-character-map"},
    {"views_mixer", "multimedia-volume-control"},
    {"views_bars", "input-dialpad"},
    {"views_tempo-map", "appointment-soon"},
    {"views_meter-map", "accessories-calculator"},
    {"views_video", "camera-video"},
    {"views_notation", "accessories-text-editor"},
    {"views_audio-edit", "microphone-sensitivity-high"},
    {"views_guitar", "applications-utilities"},
    {"views_big-piano", "preferences-desktop-keyboard"},
    {"views_piano-roll", "view-sort-descending"},
    {"views_lyrics", "insert-text"},
    {"views_lead-sheet", "document-print-preview"},
    {"views_event-list", "format-indent-more"},
    {"midi_devices", "preferences-desktop-peripherals"},
    {"midi_vsti", "audio-speakers"},
    {"midi_monitor", "utilities-terminal"},
    {"midi_drums", "audio-volume-high"},
    {"midi_sysex", "document-properties"},
    {"midi_panic", "process-stop"},
    {"perform_prev", "go-previous"},
    {"perform_jukebox", "multimedia-player"},
    {"perform_next", "go-next"},
    {"perform_conductor", "system-users"},
    {"help_video", "help-faq"},
    {"help_online", "web-browser"},
    {"help_contents", "help-contents"},
    {"help_guide", "help-browser"},
    {"audio_plugins", "emblem-system"},
    {"audio_csp", "preferences-other"},
    {"audio_harmonies", "emblem-favorite"},
    {"audio_import", "insert-object"},
    {"audio_export", "document-send"},
    {"markers_insert", "bookmark-new"},
    {"markers_delete", "edit-delete"},
    {"markers_window", "view-sort-ascending"},
    {"markers_prev", "go-first"},
    {"markers_next", "go-last"},
    {"utilities_prefs", "preferences-system"},
    {"utilities_tuner", "microphone-sensitivity-medium"},
    {"utilities_clock", "task-due"},
    {"utilities_cleanup", "system-software-update"},
};

std::string IconFolder;

// The theme draws some icons (the media controls, the arrows) in a pale grey
// that reads as a disabled button on the light faces: those are darkened,
// keeping their shape and hue. Coloured icons stay as they are.
QImage Legible(QImage icon) {
  if (icon.isNull()) return icon;
  icon = icon.convertToFormat(QImage::Format_ARGB32);
  long sum = 0, count = 0, coloured = 0;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb c = icon.pixel(x, y);
      if (qAlpha(c) < 128) continue;
      sum += qGray(c);
      ++count;
      coloured += QColor(c).hsvSaturation() > 80;
    }
  if (count == 0 || sum / count < 150 || coloured * 10 > count) return icon;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) {
      const QRgb c = icon.pixel(x, y);
      icon.setPixel(x, y, qRgba(qRed(c) * 3 / 10, qGreen(c) * 3 / 10, qBlue(c) * 3 / 10, qAlpha(c)));
    }
  return icon;
}

QImage Icon(const std::string& key) {
  const auto it = kIcons.find(key);
  if (it == kIcons.end() || IconFolder.empty()) return {};
  return Legible(QImage(QString::fromStdString(IconFolder + it->second + ".png")));
}

// The caption of a key: the part after the group, dashes as blanks.
QString Caption(const std::string& key) {
  QString s = QString::fromStdString(key.substr(key.find('_') + 1));
  s.replace('-', ' ');
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}

enum class THighlight { None, Top, Bottom };

// One face of w x h: the panel's shade, the icon, the caption under it; a
// highlighted zone is lightened (the split buttons' hover pictures). The
// caption keeps clear of the bottom rows given (a switch's "on" bar).
QImage Face(const QImage& icon, const QString& caption, int w, int h, THighlight zone = THighlight::None,
            double split = 0.5, int bottomRows = 0) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(236, 235, 235));
  g.setColorAt(1, QColor(206, 206, 206));
  p.fillRect(img.rect(), g);
  if (zone != THighlight::None) {
    const int at = static_cast<int>(h * split);
    const QRect r = zone == THighlight::Top ? QRect(0, 0, w, at) : QRect(0, at, w, h - at);
    p.fillRect(r, QColor(255, 255, 255, 140));
    p.setPen(QColor(120, 140, 190));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
  const int textH = h >= 24 ? (h >= 40 ? 22 : 11) : 0;
  const int side = std::min({24, w - 4, h - bottomRows - textH - 2});
  int iconBottom = 1;
  if (!icon.isNull() && side >= 10) {
    const QImage scaled = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int top = std::max(1, (h - bottomRows - textH - side) / 2);
    p.drawImage((w - scaled.width()) / 2, top, scaled);
    iconBottom = top + side;
  }
  p.setPen(QColor(30, 30, 40));
  if (textH > 0 || icon.isNull()) {
    const QRect text =
        (icon.isNull() ? img.rect() : QRect(0, iconBottom, w, h - iconBottom)).adjusted(1, 0, -1, -bottomRows);
    // The largest font from 10 pixels down whose word-wrapped caption fits.
    const int flags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    QFont f = p.font();
    for (int px = 10; px >= 6; --px) {
      f.setPixelSize(px);
      p.setFont(f);
      const QRect need = p.boundingRect(text, flags, caption);
      if (need.width() <= text.width() && need.height() <= text.height()) break;
    }
    p.drawText(text, flags, caption);
  }
  return img;
}

// The transport's switches are named by labels beside them: with an icon
// their faces carry no name of their own (it would read twice), only the
// metronome's switch state.
QString FaceCaption(const std::string& normal, const char* caption, bool hasIcon) {
  if (!hasIcon) return QString::fromLatin1(caption);
  if (normal.starts_with("transport_record") || normal.starts_with("transport_punchin") ||
      normal.starts_with("transport_loop"))
    return {};
  if (normal.starts_with("transport_metronome")) {
    if (normal.find("record-play") != std::string::npos) return QStringLiteral("Rec+Play");
    if (normal.find("record") != std::string::npos) return QStringLiteral("Rec");
    if (normal.find("play") != std::string::npos) return QStringLiteral("Play");
    return {};
  }
  return QString::fromLatin1(caption);
}

bool Save(const QImage& img, const std::string& folder, const std::string& name) {
  if (img.save(QString::fromStdString(folder + name), "BMP")) return true;
  std::fprintf(stderr, "make_button_images: cannot write %s%s\n", folder.c_str(), name.c_str());
  return false;
}

}  // namespace

// The Tracks window's drop station: four quadrants (WAV, M4A, WMA, MID) at
// rest, one lit under a hovering drag, one green while it holds a file.
bool DrawDropStation(const std::string& out) {
  const char* names[] = {"wav", "m4a", "wma", "mid"};
  const char* captions[] = {"WAV", "M4A", "WMA", "MID"};
  constexpr int w = 64, h = 28;
  const auto draw = [&](int lit, bool active) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(166, 202, 240));
    QPainter p(&img);
    QFont f = p.font();
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    for (int q = 0; q < 4; ++q) {
      const QRect r((q % 2) * (w / 2), (q / 2) * (h / 2), w / 2, h / 2);
      if (q == lit) p.fillRect(r, active ? QColor(0, 128, 0) : QColor(255, 255, 255));
      p.setPen(q == lit && active ? QColor(255, 255, 255) : QColor(20, 40, 90));
      p.drawText(r, Qt::AlignCenter, QString::fromLatin1(captions[q]));
      p.setPen(QColor(70, 90, 130));
      p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    p.end();
    return img;
  };
  bool ok = Save(draw(-1, false), out, "drop_station_normal.bmp");
  for (int q = 0; q < 4; ++q) {
    ok &= Save(draw(q, false), out, std::string("drop_station_") + names[q] + "_hover.bmp");
    ok &= Save(draw(q, true), out, std::string("drop_station_") + names[q] + "_active.bmp");
  }
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_button_images <property file> <output folder> [icon folder]\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  std::string out = argv[2];
  if (!out.empty() && out.back() != '/') out += '/';
  if (argc > 3) {
    IconFolder = argv[3];
    if (!IconFolder.empty() && IconFolder.back() != '/') IconFolder += '/';
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  vx::TButtonProperties props;
  vx::SetButtonPropertyDefaults(props);
  vx::ParseButtonProperties(text.str(), props);

  bool ok = true;
  std::map<std::string, QSize> sizes;
  for (const vx::TButtonPropertyKey& k : vx::ButtonPropertyKeys()) {
    const std::string key = k.Key;
    if (key.ends_with("_label") || key.find("_divider") != std::string::npos || key == "utilities_image-cpu" ||
        key == "utilities_cpu-usage")
      continue;
    // The face's size is the element's place in the layout: the row width
    // and the height its column shares.
    const std::vector<bool> upper = vx::DesignedUpperFlags(k.Group);
    int column = 1;
    for (size_t j = k.Index + 1; j < upper.size() && !upper[j]; ++j) ++column;
    for (size_t j = k.Index; j > 0 && !upper[j]; --j) ++column;
    const int g = static_cast<int>(k.Group);
    const int rowWidth = props.Width[g][k.Index];
    const int w = rowWidth > 0 ? rowWidth : 44;
    const int h = (kRowHeight - 6) / column;
    QImage face = Face(Icon(key), Caption(key), w, h);
    if (k.Group == vx::TToolGroup::Tools) {
      // Tools pictures hold the normal face and the disabled (greyed) face
      // side by side.
      QImage grey = face.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int v = qGray(grey.pixel(x, y));
          const int light = 150 + v * 105 / 255;
          grey.setPixel(x, y, qRgb(light, light, light));
        }
      QImage wide(2 * w, h, QImage::Format_RGB32);
      QPainter pair(&wide);
      pair.drawImage(0, 0, face);
      pair.drawImage(w, 0, grey);
      pair.end();
      face = wide;
    }
    ok &= Save(face, out, key + ".bmp");
    sizes[key] = QSize(w, h);
  }

  // The split buttons' hover pictures: the upper or lower zone lit.
  const struct {
    const char* key;
    const char* base;
    const char* top;
    const char* bottom;
    double split;
  } kSplits[] = {
      {"file_open", "File_Open.bmp", "File_Open_top-highlight.bmp", "File_Open_bottom-highlight.bmp", 0.56},
      {"file_save-as", "File_Save-as.bmp", "File_Save-as_top-highlight.bmp", "File_Save-as_bottom-highlight.bmp", 0.56},
      {"utilities_prefs", "utilities_prefs.bmp", "utilities_prefs-top-highlight.bmp",
       "utilities_prefs-bottom-highlight.bmp", 0.56},
      {"help_online", "help_online.bmp", "help_online_top-highlight.bmp", "help_online_bottom-highlight.bmp", 0.56},
  };
  for (const auto& s : kSplits) {
    const QSize size = sizes.count(s.key) ? sizes[s.key] : QSize(44, 35);
    const QImage icon = Icon(s.key);
    ok &= Save(Face(icon, Caption(s.key), size.width(), size.height()), out, s.base);
    ok &= Save(Face(icon, Caption(s.key), size.width(), size.height(), THighlight::Top, s.split), out, s.top);
    ok &= Save(Face(icon, Caption(s.key), size.width(), size.height(), THighlight::Bottom, s.split), out, s.bottom);
  }

  // The second transport bar (buttons of 44 x 32) and the song panel's
  // small buttons: each face at rest ("_normal" or no suffix) and under the
  // mouse ("_hover"); the punch and loop switches also in their "enabled"
  // look, the metronome in its four switch states.
  const struct {
    const char* normal;
    const char* hover;
    const char* icon;
    const char* caption;
    int w, h;
    bool on;  // the switch's "enabled" look
  } kTransport[] = {
      {"transport_start_normal.bmp", "transport_start_hover.bmp", "media-skip-backward", "Start", 44, 32, false},
      {"transport_rewind_normal.bmp", "transport_rewind_hover.bmp", "media-seek-backward", "Back", 44, 32, false},
      {"transport_stop_normal.bmp", "transport_stop_hover.bmp", "media-playback-stop", "Stop", 44, 32, false},
      {"transport_play_normal.bmp", "transport_play_hover.bmp", "media-playback-start", "Play", 44, 32, false},
      {"transport_ffwd_normal.bmp", "transport_ffwd_hover.bmp", "media-seek-forward", "Fwd", 44, 32, false},
      {"transport_end_normal.bmp", "transport_end_hover.bmp", "media-skip-forward", "End", 44, 32, false},
      {"transport_record_normal.bmp", nullptr, "media-record", "Rec", 44, 32, false},
      {"transport_punchin_normal.bmp", "transport_punchin_hover.bmp", "insert-link", "Punch", 44, 32, false},
      {"transport_punchin_enabled_normal.bmp", "transport_punchin_enabled_hover.bmp", "insert-link", "Punch", 44, 32,
       true},
      {"transport_metronome_normal.bmp", "transport_metronome_hover.bmp", "appointment-soon", "Metro", 44, 32, false},
      {"transport_metronome_record-enabled_normal.bmp", "transport_metronome_record-enabled_hover.bmp",
       "appointment-soon", "Metro R", 44, 32, true},
      {"transport_metronome_play-enabled_normal.bmp", "transport_metronome_play-enabled_hover.bmp",
       "appointment-soon", "Metro P", 44, 32, true},
      {"transport_metronome_record-play-enabled_normal.bmp", "transport_metronome_record-play-enabled_hover.bmp",
       "appointment-soon", "Metro RP", 44, 32, true},
      {"transport_loop_normal.bmp", "transport_loop_hover.bmp", "media-playlist-repeat", "Loop", 44, 32, false},
      {"transport_loop_enabled_normal.bmp", "transport_loop_enabled_hover.bmp", "media-playlist-repeat", "Loop", 44,
       32, true},
      {"time_big-clock_normal.bmp", "time_big-clock_hover.bmp", "task-due", "Clock", 40, 32, false},
      {"levels_audiosettings_normal.bmp", "levels_audiosettings_hover.bmp", "audio-card", "Audio", 44, 40, false},
      {"song_tap-tempo1.bmp", "song_tap-tempo1_hover.bmp", nullptr, "Tap", 36, 20, false},
      {"song_tap-tempo2.bmp", "song_tap-tempo2_hover.bmp", nullptr, "Tap+", 36, 20, false},
      {"song_settings.bmp", "song_settings_hover.bmp", "document-properties", "Song", 18, 22, false},
      {"song_style.bmp", "song_style_hover.bmp", "preferences-desktop-theme", "Style", 36, 30, false},
      {"song_generate.bmp", "song_generate_hover.bmp", "system-run", "Generate", 36, 30, false},
      {"song_comments.bmp", "song_comments_hover.bmp", "accessories-text-editor", "Notes", 18, 22, false},
  };
  for (const auto& t : kTransport) {
    const QImage icon = IconFolder.empty() || !t.icon
                            ? QImage()
                            : Legible(QImage(QString::fromStdString(IconFolder + t.icon + ".png")));
    const QString caption = FaceCaption(t.normal, t.caption, !icon.isNull());
    constexpr int kOnBarRows = 4;
    QImage face = Face(icon, caption, t.w, t.h, THighlight::None, 0.5, t.on && !caption.isEmpty() ? kOnBarRows : 0);
    if (t.on) {
      // A switched-on face: a green bar along the bottom, under the caption.
      QPainter p(&face);
      p.fillRect(QRect(2, t.h - kOnBarRows, t.w - 4, kOnBarRows - 1), QColor(40, 170, 60));
    }
    ok &= Save(face, out, t.normal);
    if (t.hover) {
      QImage lit = face;
      QPainter p(&lit);
      p.fillRect(lit.rect(), QColor(255, 255, 255, 90));
      p.setPen(QColor(120, 140, 190));
      p.drawRect(lit.rect().adjusted(0, 0, -1, -1));
      p.end();
      ok &= Save(lit, out, t.hover);
    }
    if (std::string(t.normal) == "transport_record_normal.bmp") {
      // The record button's hover pictures: its left 56 % or right 44 % lit.
      for (const char* side : {"transport_record_hover-left.bmp", "transport_record_hover-right.bmp"}) {
        QImage img = Face(icon, caption, 44, 32);
        QPainter p(&img);
        const bool left = std::string(side).find("left") != std::string::npos;
        const QRect r = left ? QRect(0, 0, 24, 32) : QRect(24, 0, 20, 32);
        p.fillRect(r, QColor(255, 255, 255, 110));
        p.setPen(QColor(120, 140, 190));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.end();
        ok &= Save(img, out, side);
      }
    }
  }
  ok &= DrawDropStation(out);
  return ok ? 0 : 1;
}
