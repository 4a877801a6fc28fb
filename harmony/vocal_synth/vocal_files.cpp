// The request and reply files, the melody read from MusicXML, the result WAV.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "harmony/vocal_synth/vocal_synth.h"

namespace vx::vocal {

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// The whole string has to be a finite number: "1.5x", "inf" and "nan" fail. An empty string leaves
// v untouched, so a caller's default survives.
bool ToDouble(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(v);
}

// Values too large for long long saturate in strtoll, so the range tests on the bounded fields
// still reject them.
bool ToInt(const std::string& s, long long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoll(s.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

// Collects all key=value lines first and validates afterwards, so the order of keys is free.
// Fields are assigned one by one; after a failure r holds those that passed before the bad key.
bool ReadVocalRequest(const std::string& file, TVocalRequest& r, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file + ": cannot be read";
    return false;
  }
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    // Splits at the first '=', so a value may contain more of them: "XMLName=a=b.xml" gives
    // "a=b.xml". Lines without one are skipped.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // A repeated key keeps its last value.
    values[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  auto bad = [&](const char* key) {
    error = file + ": " + key + " is missing or out of range";
    return false;
  };
  // operator[] yields an empty string for an absent key, and the checks below reject empty
  // strings, so missing and empty end in the same error.
  r.XMLName = values["XMLName"];
  if (r.XMLName.empty()) return bad("XMLName");
  r.DesiredOutputName = values["DesiredOutputName"];
  if (r.DesiredOutputName.empty()) return bad("DesiredOutputName");
  long long i = 0;
  double d = 0;
  if (!ToInt(values["Language"], i) || i < 1 || i > 2) return bad("Language");
  r.Language = int(i);
  if (!ToInt(values["Vocalist"], i) || i < 1 || i > 5) return bad("Vocalist");
  r.Vocalist = int(i);
  // SingMelody turns this range into formant scales from about 0.63 at -0.8 to about 1.09 at 0.8.
  if (!ToDouble(values["GenderParam"], d) || d < -0.8 || d > 0.8) return bad("GenderParam");
  r.GenderParam = d;
  if (!ToDouble(values["VibratoIntensity"], d) || d < 0 || d > 2) return bad("VibratoIntensity");
  r.VibratoIntensity = d;
  // Semitones: SingMelody adds this to each note's pitch, so the limit is two octaves either way.
  if (!ToInt(values["PitchShift"], i) || i < -24 || i > 24) return bad("PitchShift");
  r.PitchShift = int(i);
  // Optional: an absent, malformed or non-positive handle leaves 0 and does not fail the request.
  r.ParentWindow = 0;
  if (values.count("ParentProgramWindowHandle") && ToInt(values["ParentProgramWindowHandle"], i) && i > 0)
    r.ParentWindow = uint64_t(i);
  return true;
}

std::string FormatVocalReply(const TVocalReply& reply) {
  std::string s = "Error=" + std::to_string(reply.Error) + "\n";
  s += "ErrorString=" + reply.ErrorString + "\n";
  if (!reply.OutputName.empty()) s += "OutputName=" + reply.OutputName + "\n";
  return s;
}

// Writes beside the target and renames, so a reader waiting for the reply file does not meet a
// half-written one.
bool WriteVocalReply(const std::string& file, const TVocalReply& reply) {
  const std::string tmp = file + ".part";
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << FormatVocalReply(reply);
    if (!out.flush()) return false;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

namespace {

std::string Name(const xmlNode* n) { return n && n->name ? reinterpret_cast<const char*>(n->name) : ""; }

const xmlNode* Child(const xmlNode* n, const char* name) {
  for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && Name(c) == name) return c;
  return nullptr;
}

std::string Text(const xmlNode* n) {
  if (!n) return "";
  // libxml2 allocates this copy, so it has to be released with xmlFree once the string is built.
  xmlChar* t = xmlNodeGetContent(n);
  std::string s = t ? reinterpret_cast<const char*>(t) : "";
  xmlFree(t);
  return Trim(s);
}

std::string Attr(const xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return Trim(s);
}

// Seconds at a position in quarter notes, over tempo changes in order.
struct TTempoMap {
  // Never empty and ascending by position; Seconds relies on both.
  std::vector<std::pair<double, double>> Changes{{0.0, 120.0}};  // (quarters, bpm)
  // Removes entries at or after q before adding, because a backup can move the position back and
  // the order must hold. The first entry is kept by the loop and overwritten only when q is not
  // beyond it, as with a tempo at 0.
  void Set(double q, double bpm) {
    while (!Changes.empty() && Changes.back().first >= q && Changes.size() > 1) Changes.pop_back();
    if (Changes.back().first >= q) Changes.back() = {q, bpm};
    else Changes.push_back({q, bpm});
  }
  // Adds up each tempo's stretch until q. With changes (0, 120) and (4, 60), q = 6 gives 4 * 60 /
  // 120 + 2 * 60 / 60 = 4 seconds.
  double Seconds(double q) const {
    double s = 0.0;
    for (size_t i = 0; i < Changes.size(); ++i) {
      const double from = Changes[i].first;
      const double to = i + 1 < Changes.size() ? std::min(q, Changes[i + 1].first) : q;
      if (to <= from) break;
      s += (to - from) * 60.0 / Changes[i].second;
    }
    return s;
  }
};

int StepSemitone(char step) {
  switch (step) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
  }
  return -1;
}

// Kept in quarters until the part is read through, since seconds need the finished tempo map.
struct TRawNote {
  double Start, Length;  // quarters
  int Pitch;
  std::string Syllable;
};

}  // namespace

// Walks the first part with a running position, gathers notes in quarters, then converts them to
// seconds and sorts them by start.
bool ReadSungMelody(const std::string& file, std::vector<TSungNote>& notes, std::string& error) {
  notes.clear();
  // No network, no DTD loading, no entity substitution.
  xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    error = file + ": not a readable XML file";
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(doc);
  const xmlNode* part = Name(root) == "score-partwise" ? Child(root, "part") : nullptr;
  if (!part) {
    xmlFreeDoc(doc);
    error = file + ": no part of a partwise MusicXML score";
    return false;
  }
  TTempoMap tempo;
  std::vector<TRawNote> raw;
  // divisions is the number of duration units per quarter and stays in force across measures until
  // changed: with 4, a duration of 6 is 1.5 quarters.
  double divisions = 1.0, pos = 0.0;  // pos in quarters
  auto soundTempo = [&](const xmlNode* sound) {
    double bpm = 0;
    // The bpm > 0 test also protects the division in TTempoMap::Seconds.
    if (ToDouble(Attr(sound, "tempo"), bpm) && bpm > 0 && bpm < 2000) tempo.Set(pos, bpm);
  };
  for (const xmlNode* m = part->children; m; m = m->next) {
    if (m->type != XML_ELEMENT_NODE || Name(m) != "measure") continue;
    for (const xmlNode* e = m->children; e; e = e->next) {
      if (e->type != XML_ELEMENT_NODE) continue;
      const std::string n = Name(e);
      double v = 0;
      if (n == "attributes") {
        if (ToDouble(Text(Child(e, "divisions")), v) && v > 0) divisions = v;
      } else if (n == "sound") {
        soundTempo(e);
      } else if (n == "direction") {
        if (const xmlNode* s = Child(e, "sound")) soundTempo(s);
      } else if (n == "backup") {
        if (ToDouble(Text(Child(e, "duration")), v)) pos = std::max(0.0, pos - v / divisions);
      } else if (n == "forward") {
        if (ToDouble(Text(Child(e, "duration")), v) && v > 0) pos += v / divisions;
      } else if (n == "note") {
        if (Child(e, "grace") || Child(e, "cue")) continue;
        double dur = 0;
        if (!ToDouble(Text(Child(e, "duration")), dur) || dur < 0) continue;
        dur /= divisions;
        // Further chord notes share the first one's start, so they must be skipped before pos
        // advances.
        const bool chord = Child(e, "chord") != nullptr;
        if (chord) continue;  // the melody is the first note of a chord
        const xmlNode* pitch = Child(e, "pitch");
        if (pitch && !Child(e, "rest")) {
          const std::string step = Text(Child(pitch, "step"));
          double alter = 0, octave = 0;
          ToDouble(Text(Child(pitch, "alter")), alter);
          const bool octaveOk = ToDouble(Text(Child(pitch, "octave")), octave);
          const int semi = step.size() == 1 ? StepSemitone(step[0]) : -1;
          if (semi >= 0 && octaveOk && octave >= -1 && octave <= 9) {
            // A in octave 4 gives (4 + 1) * 12 + 9 = 69, the pitch SingMelody maps to 440 Hz; a
            // missing alter counts as 0.
            const int note = int(std::lround((octave + 1) * 12 + semi + alter));
            bool tieStop = false;
            for (const xmlNode* t = e->children; t; t = t->next)
              if (t->type == XML_ELEMENT_NODE && Name(t) == "tie" && Attr(t, "type") == "stop") tieStop = true;
            std::string syllable;
            if (const xmlNode* lyric = Child(e, "lyric"))
              for (const xmlNode* t = lyric->children; t; t = t->next)
                if (t->type == XML_ELEMENT_NODE && Name(t) == "text") syllable += Text(t);
            // A tied note lengthens the previous one only if the pitch matches and it begins where
            // that one ends, within rounding; otherwise it is sung as a new note.
            if (tieStop && !raw.empty() && raw.back().Pitch == note &&
                std::fabs(raw.back().Start + raw.back().Length - pos) < 1e-6) {
              raw.back().Length += dur;
            } else if (note >= 0 && note <= 127 && dur > 0) {
              raw.push_back({pos, dur, note, syllable});
            }
          }
        }
        // Rests and notes that were not kept still take up their time.
        pos += dur;
      }
    }
  }
  xmlFreeDoc(doc);
  for (const TRawNote& r : raw) {
    TSungNote s;
    s.Start = tempo.Seconds(r.Start);
    // The difference of two converted positions, so a tempo change inside the note is counted.
    s.Length = tempo.Seconds(r.Start + r.Length) - s.Start;
    s.Pitch = r.Pitch;
    s.Syllable = r.Syllable;
    notes.push_back(s);
  }
  // After a backup, notes can be collected out of time order; equal starts keep their document
  // order.
  std::stable_sort(notes.begin(), notes.end(), [](const TSungNote& a, const TSungNote& b) { return a.Start < b.Start; });
  if (notes.empty()) {
    error = file + ": the score holds no note to sing";
    return false;
  }
  return true;
}

bool WriteMonoWave(const std::string& file, const std::vector<float>& samples) {
  const std::string tmp = file + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  // Bytes go out lowest first, as RIFF requires, whatever the host's order.
  auto u32 = [&](uint32_t v) {
    unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](uint16_t v) {
    unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const uint32_t bytes = uint32_t(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus the
  // samples.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(1);
  u32(kSampleRate);
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::vector<int16_t> pcm(samples.size());
  // Clamping before scaling keeps the result within -32767 to 32767, so the cast cannot overflow.
  for (size_t i = 0; i < samples.size(); ++i)
    pcm[i] = int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
  const bool ok = std::fwrite(pcm.data(), 2, pcm.size(), f) == pcm.size();
  // fclose comes first in the test so the file is closed even after a short write, and it reports
  // errors from flushing the buffer.
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Runs read, parse, sing and write as one chain; the first stage to fail sets the code and stops
// the rest.
TVocalReply RunVocalRequest(const std::string& requestFile, const std::string& replyFile,
                            const std::atomic<bool>* cancel, TVocalRequest* requestOut) {
  TVocalReply reply;
  TVocalRequest request;
  std::string error;
  std::vector<TSungNote> notes;
  std::vector<float> sung;
  // Captures error by reference, so it picks up the text the failing stage has just set.
  auto fail = [&](int code) {
    reply.Error = code;
    reply.ErrorString = error;
    reply.OutputName.clear();
  };
  if (!ReadVocalRequest(requestFile, request, error)) fail(kErrRequest);
  else if (!ReadSungMelody(request.XMLName, notes, error)) fail(kErrScore);
  else if (!SingMelody(notes, request, sung, error, cancel)) fail(cancel && *cancel ? kErrCancelled : kErrVoice);
  else if (!WriteMonoWave(request.DesiredOutputName, sung)) {
    error = request.DesiredOutputName + ": cannot be written";
    fail(kErrOutput);
  } else {
    reply.OutputName = request.DesiredOutputName;
  }
  // Copied out even on failure, when it may be only partly filled.
  if (requestOut) *requestOut = request;
  if (!replyFile.empty()) WriteVocalReply(replyFile, reply);
  return reply;
}

}  // namespace vx::vocal
