/*
 * Turns a patch value from 0 to 255 into a program number with its bank select bytes. The lower
 * values stand for plain programs in bank 0, while the upper ones are parsed from the text list,
 * where position alone decides the value. The whole table is built on the first lookup and only
 * read afterwards, so ExtendedPatch costs a range check and an array access. Inserting or
 * reordering texts therefore changes the sound that existing values select.
 */
#include "songfiles/accomp_patch_table.h"

#include <cstdlib>
#include <string>

namespace vx {

namespace {

// The variation sounds of the General MIDI 2 melodic bank (bank MSB 121):
// name, "=", program (1-128), "=", bank LSB. Patch values 129-255 of an
// accompaniment song select them in this order.
const char* const kExtendedPatchTexts[kExtendedPatchCount] = {
    "Wide Acoustic Grand=1=1",       "Dark Acoustic Grand=1=2",      "Wide Bright Acoustic=2=1",
    "Wide Electric Grand=3=1",       "Wide Honky-tonk=4=1",          "Detuned Electric Piano 1=5=1",
    "Electric Piano 1 Variation=5=2", "60's Electric Piano=5=3",     "Detuned Electric Piano 2=6=1",
    "Electric Piano 2 Variation=6=2", "Legend Electric Piano=6=3",   "Phase Electric Piano=6=4",
    "Coupled Harpsichord=7=1",       "Wide Harpsichord=7=2",         "Open Harpsichord=7=3",
    "Pulse Clavinet=8=1",            "Wet Vibraphone=12=1",          "Wide Marimba=13=1",
    "Church Bell=15=1",              "Carillon=15=2",                "Detuned Organ 1=17=1",
    "60's Organ 1=17=2",             "Organ 4=17=3",                 "Detuned Organ 2=18=1",
    "Church Organ Octave Mix=20=1",  "Detuned Church Organ=20=2",    "Puff Organ=21=1",
    "Italian Accordion=22=1",        "Ukulele=25=1",                 "Open Nylon Guitar=25=2",
    "Nylon Guitar 2=25=3",           "12-String Guitar=26=1",        "Mandolin=26=2",
    "Steel Guitar with Body Sound=26=3", "Hawaiian Guitar=27=1",     "Chorus Guitar=28=1",
    "Mid Tone Guitar=28=2",          "Funk Guitar=29=1",             "Funk Guitar 2=29=2",
    "Jazz Man=29=3",                 "Guitar Pinch=30=1",            "Distortion Guitar with Feedback=31=1",
    "Distortion Rhythm Guitar=31=2", "Guitar Feedback=32=1",         "Finger Slap Bass=34=1",
    "Synth Bass 101=39=1",           "Synth Bass 3=39=2",            "Clavi Bass=39=3",
    "Hammer=39=4",                   "Synth Bass 4=40=1",            "Rubber Synth Bass=40=2",
    "Attack Pulse=40=3",             "Slow Violin=41=1",             "Yang Qin=47=1",
    "Strings and Brass=49=1",        "60s Strings=49=2",             "Synth Strings 3=51=1",
    "Choir Aahs 2=53=1",             "Humming=54=1",                 "Analog Voice=55=1",
    "Bass Hit Plus=56=1",            "6th Hit=56=2",                 "Euro Hit=56=3",
    "Dark Trumpet Soft=57=1",        "Trombone 2=58=1",              "Bright Trombone=58=2",
    "Muted Trumpet 2=60=1",          "French Horn 2=61=1",           "Brass Section 2=62=1",
    "Synth Brass 3=63=1",            "Analog Synth Brass 1=63=2",    "Jump Brass=63=3",
    "Synth Brass 4=64=1",            "Analog Synth Brass 2=64=2",    "Square Wave=81=1",
    "Sine Wave=81=2",                "Saw Wave=82=1",                "Doctor Solo=82=2",
    "Natural Lead=82=3",             "Sequenced Saw=82=4",           "Wire Lead=85=1",
    "Delayed Lead=88=1",             "Sine Pad=90=1",                "Itopia=92=1",
    "Synth Mallet=99=1",             "Echo Bell=103=1",              "Echo Pan=103=2",
    "Sitar 2=105=1",                 "Taisho Koto=108=1",            "Castanets=116=1",
    "Concert Bass Drum=117=1",       "Melodic Tom 2=118=1",          "Rhythm Box Tom=119=1",
    "Electric Drum=119=2",           "Guitar Cutting Noise=121=1",   "Acoustic Bass String Slap=121=2",
    "Flute Key Click=122=1",         "Rain=123=1",                   "Thunder=123=2",
    "Wind=123=3",                    "Stream=123=4",                 "Bubble=123=5",
    "Dog=124=1",                     "Horse Gallop=124=2",           "Bird Tweet 2=124=3",
    "Telephone Ring 2=125=1",        "Door Creaking=125=2",          "Door=125=3",
    "Scratch=125=4",                 "Wind Chime=125=5",             "Car Engine=126=1",
    "Car Stop=126=2",                "Car Pass=126=3",               "Car Crash=126=4",
    "Siren=126=5",                   "Train=126=6",                  "Jetplane=126=7",
    "Starship=126=8",                "Burst Noise=126=9",            "Laughing=127=1",
    "Screaming=127=2",               "Punch=127=3",                  "Heart Beat=127=4",
    "Footsteps=127=5",               "Machine Gun=128=1",            "Lasergun=128=2",
    "Explosion=128=3",
};

// Holds one entry for each possible patch value, filled completely by the constructor. The texts
// start at index 129, so there is room for at most 127 of them; the last, "Explosion=128=3", lands
// on 255. One more would write past the array.
struct TParsedTable {
  TExtendedPatch Entries[256]{};
  TParsedTable() {
    // Values up to 128 pass through as the program itself with both bank bytes zero. Programs
    // count from 1 here as in the texts, which leaves 0 as an entry of its own.
    for (int v = 0; v <= 128; ++v) Entries[v] = {static_cast<uint8_t>(v), 0, 0};
    for (int i = 0; i < kExtendedPatchCount; ++i) {
      // Each slot of the list must hold a text, because building a std::string from a null pointer
      // is undefined.
      const std::string text = kExtendedPatchTexts[i];
      // For i = 1, "Dark Acoustic Grand=1=2" fills entry 130 with program 1, MSB 121 and LSB 2.
      // Digits inside a name, as in "12-String Guitar", do no harm because reading starts after
      // the first equals sign. A name must not contain that sign itself, or both numbers would be
      // taken from the wrong place.
      const size_t first = text.find('='), second = text.find('=', first + 1);
      TExtendedPatch& e = Entries[129 + i];
      // atoi stops at the second equals sign, so the program needs no substring of its own.
      e.Program = static_cast<uint8_t>(std::atoi(text.c_str() + first + 1));
      e.BankMSB = 121;
      // A text without a second equals sign gets LSB 0; the test keeps npos out of the pointer
      // arithmetic.
      e.BankLSB = second == std::string::npos ? 0 : static_cast<uint8_t>(std::atoi(text.c_str() + second + 1));
    }
  }
};

// The local static is constructed once, on the first call, and C++ guards that construction when
// several threads arrive together. Later calls return the same constant table.
const TParsedTable& Table() {
  static const TParsedTable table;
  return table;
}

}  // namespace

TExtendedPatch ExtendedPatch(int value) {
  // The check comes before the table is touched, so an out-of-range value yields a
  // value-initialized patch instead of reading outside the 256 entries.
  if (value < 0 || value > 255) return {};
  return Table().Entries[value];
}

}  // namespace vx
