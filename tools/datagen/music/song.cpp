// "TZL" - the show's music, and its clock.
//
// Grid: speed 6 throughout, four rows to a beat, sixteen to a bar; the beat
// always falls on rows that are multiples of 4. Tempos are 150, 125 and 100
// BPM only (800, 960 and 1200 samples per tick at 48 kHz), so every row
// starts on a whole sample.
//
// Form (order position: pattern, rows, tempo, harmony, what plays)
//
//   Titles, A minor, 150 BPM: quiet, no beat until the end.
//    0: 0   16  intro: the pad swells on A minor, two bell notes
//    1: 5   64  Am F C G; pads, bell motif, a soft plucked arpeggio from
//               row 32 (the first title card)
//    2: 1  224  Am F C G | Am F C G | Dm Am F E | F G; bell and plucked
//               eighths, bass and the lead's theme A from row 64 (the
//               second card's knot turns there), sixteenths and a soft kick
//               from row 128, a snare build and riser in the last two bars.
//               Row 201 lands in the build, where the closing picture fades
//               in; the build resolves on pattern 2.
//   Scrollers, A minor, 150 BPM: the drive. Four-on-the-floor, offbeat open
//               hats, octave bass, sixteenth arpeggios.
//    3: 2   64  Am G F E; groove only, crash on the downbeat
//    4: 3   64  Am G F E; theme B with echo
//    5: 4   64  F G Em Am; theme B, higher
//    6: 7   64  Dm Em F G; the beat drops out in bar 3, a roll into G
//   Star ribbons, C minor, 125 BPM: change of mood. Half-time beat, long
//               bass notes, bell ripples, a slow singing lead.
//    7: 6   64  Cm Ab Eb Bb
//    8: 8   64  Fm Ab Eb G
//    9: 10  64  Ab Bb Cm Cm; the arpeggio returns
//   Flower and swarm, C minor: a build at 125 BPM, the burst at 150.
//   10: 9   64  Cm Cm Ab Bb; pulsing bass, half-time beat, then the kick
//               on every beat
//   11: 12  64  Ab Bb Cm G; snare roll, riser, rising lead
//   12: 11  64  Cm Ab Eb Bb; the burst: crash, full beat, theme A in C minor
//   13: 14  64  Cm Ab Bb G; theme A, second half
//   Monster, D minor, 150 BPM: darker, syncopated bass, chip arpeggio.
//   14: 13  64  Dm Bb Gm A; theme C
//   15: 16  64  Dm Bb Gm A; theme C varied
//   16: 18  64  Bb C Dm A; theme C answered, fill
//   Ball, A minor, 150 BPM: theme A's return at full strength.
//   17: 15  64  Am F C G
//   18: 20  64  Am F G E
//   19: 21  64  Dm Am F E; fill
//   Fountain, C major, 150 BPM: the climax, then the beat thins out.
//   20: 17  64  F G Em Am; theme D
//   21: 22  64  F G C C
//   22: 23  64  Dm Em F G; drums thin out
//   Closing, slowing down:
//   23: 19  48  F G at 150, E at 125, then A major at 100 BPM, rung out and
//               fading; the song ends 5.92 s after pattern 19 starts, the
//               last scene about 0.1 s earlier.
#include "song.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "synth.h"

namespace {

// Note number of a name such as "C-4", "F#3" or "Bb5" (C-4 = 49).
int noteOf(const char* s) {
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int semi = kSemis[s[0] - 'A'];
  if (s[1] == '#') semi++;
  if (s[1] == 'b') semi--;
  int octave = s[2] - '0';
  return octave * 12 + semi + 1;
}

// The parts below are balanced against each other in 0-64; this lifts the
// whole mix to its playing level (loudness near -16 LUFS on a 48 kHz render),
// loud notes saturating at 64.
constexpr double kMixGain = 2.5;

XmCell* cellAt(XmPattern* p, int row, int ch) {
  return &p->cells[static_cast<size_t>(row * kSongChannels + ch)];
}

// Writes a note; vol 0-64 (or -1 for the sample's own), pan 0-255 as an 8xx
// effect when the effect column is free (or -1).
void putNote(XmPattern* p, int row, int ch, int note, int ins, int vol, int pan = -1) {
  if (row < 0 || row >= p->rows) return;
  XmCell* c = cellAt(p, row, ch);
  c->note = static_cast<uint8_t>(note);
  c->instrument = static_cast<uint8_t>(ins);
  if (vol >= 0) {
    int v = static_cast<int>(vol * kMixGain + 0.5);
    c->volume = static_cast<uint8_t>(0x10 + (v > 64 ? 64 : v));
  }
  if (pan >= 0 && c->effect == 0 && c->param == 0) {
    c->effect = 0x8;
    c->param = static_cast<uint8_t>(pan);
  }
}

void putOff(XmPattern* p, int row, int ch) {
  if (row < 0 || row >= p->rows) return;
  XmCell* c = cellAt(p, row, ch);
  c->note = 97;
  c->instrument = 0;
}

void putEffect(XmPattern* p, int row, int ch, int effect, int param) {
  if (row < 0 || row >= p->rows) return;
  XmCell* c = cellAt(p, row, ch);
  c->effect = static_cast<uint8_t>(effect);
  c->param = static_cast<uint8_t>(param);
}

// A volume-column slide down by `amount` per tick (0x60-0x6F).
void putVolumeSlide(XmPattern* p, int row, int ch, int amount) {
  if (row < 0 || row >= p->rows) return;
  XmCell* c = cellAt(p, row, ch);
  if (c->volume == 0) c->volume = static_cast<uint8_t>(0x60 + amount);
}

// ---- Harmony ---------------------------------------------------------------

struct Chord {
  int tones[4];  // pitch classes, root first
  int count;
};

// "Am", "F", "Bb", "C#m", "G7".
Chord chordOf(const std::string& name) {
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};
  int root = kSemis[name[0] - 'A'];
  size_t i = 1;
  if (i < name.size() && name[i] == '#') { root++; i++; }
  if (i < name.size() && name[i] == 'b') { root += 11; i++; }
  bool minor = i < name.size() && name[i] == 'm';
  if (minor) i++;
  bool seventh = i < name.size() && name[i] == '7';
  Chord c{};
  c.tones[0] = root % 12;
  c.tones[1] = (root + (minor ? 3 : 4)) % 12;
  c.tones[2] = (root + 7) % 12;
  c.count = 3;
  if (seventh) c.tones[c.count++] = (root + 10) % 12;
  return c;
}

// One chord per bar, "F/G" splitting a bar in halves. Returns the chord that
// sounds on each row.
std::vector<Chord> chordRows(const char* chords, int rows) {
  std::vector<std::string> bars;
  std::string cur;
  for (const char* s = chords; ; s++) {
    if (*s == ' ' || *s == 0) {
      if (!cur.empty()) bars.push_back(cur);
      cur.clear();
      if (*s == 0) break;
    } else {
      cur += *s;
    }
  }
  std::vector<Chord> out(static_cast<size_t>(rows));
  for (int r = 0; r < rows; r++) {
    const std::string& bar = bars[static_cast<size_t>(r / 16) % bars.size()];
    size_t slash = bar.find('/');
    std::string name = bar;
    if (slash != std::string::npos) name = (r % 16) < 8 ? bar.substr(0, slash) : bar.substr(slash + 1);
    out[static_cast<size_t>(r)] = chordOf(name);
  }
  return out;
}

bool chordChanges(const std::vector<Chord>& rows, int r) {
  if (r == 0) return true;
  const Chord& a = rows[static_cast<size_t>(r)];
  const Chord& b = rows[static_cast<size_t>(r - 1)];
  return std::memcmp(&a, &b, sizeof a) != 0;
}

// The note of pitch class pc nearest to `near`.
int nearestNote(int pc, int near) {
  int best = 0;
  for (int n = pc + 1; n <= 96; n += 12) {
    if (best == 0 || std::abs(n - near) < std::abs(best - near)) best = n;
  }
  return best;
}

// ---- Parts -----------------------------------------------------------------

// Three pad voices, led smoothly: each voice moves to the nearest chord tone
// not already taken, and a voice whose note stays is not struck again.
void layPads(XmPattern* p, const std::vector<Chord>& chords, int vol, int fromRow = 0, int toRow = -1) {
  if (toRow < 0) toRow = p->rows;
  static const int kPan[3] = {0x40, 0x80, 0xC0};
  int voice[3] = {noteOf("E-4"), noteOf("A-4"), noteOf("C-5")};
  int playing[3] = {0, 0, 0};
  for (int r = fromRow; r < toRow; r++) {
    if (r != fromRow && !chordChanges(chords, r)) continue;
    const Chord& c = chords[static_cast<size_t>(r)];
    int tones[3];
    // With a seventh the pads leave the root to the bass.
    for (int i = 0; i < 3; i++) tones[i] = c.tones[c.count == 4 ? i + 1 : i];
    bool used[3] = {false, false, false};
    for (int v = 0; v < 3; v++) {
      int best = -1, bestNote = 0;
      for (int t = 0; t < 3; t++) {
        if (used[t]) continue;
        int n = nearestNote(tones[t], voice[v]);
        if (best < 0 || std::abs(n - voice[v]) < std::abs(bestNote - voice[v])) { best = t; bestNote = n; }
      }
      used[best] = true;
      // Keep the voices between F-3 and G-5.
      while (bestNote < noteOf("F-3")) bestNote += 12;
      while (bestNote > noteOf("G-5")) bestNote -= 12;
      voice[v] = bestNote;
    }
    for (int v = 0; v < 3; v++) {
      if (voice[v] != playing[v]) {
        putNote(p, r, kChPad1 + v, voice[v], kInsPad, vol, kPan[v]);
        playing[v] = voice[v];
      }
    }
  }
}

enum BassStyle { kBassLong, kBassOctaves, kBassPulse, kBassSync };

int bassRoot(const Chord& c) { return c.tones[0] + 1 + 2 * 12; }  // octave 2

void layBass(XmPattern* p, const std::vector<Chord>& chords, BassStyle style, int vol, int fromRow = 0, int toRow = -1) {
  if (toRow < 0) toRow = p->rows;
  for (int r = fromRow; r < toRow; r++) {
    const Chord& c = chords[static_cast<size_t>(r)];
    int root = bassRoot(c);
    if (root < noteOf("E-2")) root += 12;
    int beatRow = r % 16;
    switch (style) {
      case kBassLong:
        if (r == fromRow || chordChanges(chords, r)) putNote(p, r, kChBass, root, kInsBass, vol);
        break;
      case kBassOctaves:
        if (r % 2 == 0) putNote(p, r, kChBass, (r % 4 == 2) ? root + 12 : root, kInsBass, (r % 4 == 0) ? vol : vol - 8);
        break;
      case kBassPulse:
        if (r % 2 == 0) putNote(p, r, kChBass, root, kInsBass, (r % 4 == 0) ? vol : vol - 10);
        if (r % 2 == 1) putOff(p, r, kChBass);
        break;
      case kBassSync: {
        // Root, root, fifth ... octave: a dotted figure that pushes against the beat.
        static const int kRows[6] = {0, 3, 6, 8, 11, 14};
        static const int kStep[6] = {0, 0, 7, 0, 12, 10};
        for (int i = 0; i < 6; i++) {
          if (beatRow == kRows[i]) putNote(p, r, kChBass, root + kStep[i], kInsBass, i == 0 ? vol : vol - 6);
        }
        if (beatRow == 2 || beatRow == 10) putOff(p, r, kChBass);
        break;
      }
    }
  }
}

enum DrumStyle { kDrumsSoft, kDrumsDrive, kDrumsHalf, kDrumsFour, kDrumsBuild };

// The kick only ever falls on the beat (rows that are multiples of 4).
void layDrums(XmPattern* p, DrumStyle style, int vol, int fromRow = 0, int toRow = -1) {
  if (toRow < 0) toRow = p->rows;
  int span = toRow - fromRow;
  for (int r = fromRow; r < toRow; r++) {
    int b = r % 16;
    switch (style) {
      case kDrumsSoft:
        if (b == 0 || b == 8) putNote(p, r, kChKick, noteOf("C-4"), kInsKick, vol);
        if (r % 2 == 0) putNote(p, r, kChHat, noteOf("C-4"), kInsHatClosed, (r % 4 == 2) ? vol / 2 : vol / 3, 0xA0);
        break;
      case kDrumsDrive:
        if (b % 4 == 0) putNote(p, r, kChKick, noteOf("C-4"), kInsKick, vol);
        if (b == 4 || b == 12) {
          putNote(p, r, kChSnare, noteOf("C-4"), kInsSnare, vol - 6);
        }
        if (b == 15 && (r / 16) % 2 == 1) putNote(p, r, kChSnare, noteOf("C-4"), kInsSnare, vol / 3);
        if (b % 4 == 2) putNote(p, r, kChHat, noteOf("C-4"), kInsHatOpen, vol / 2 + 2, 0xA8);
        else putNote(p, r, kChHat, noteOf("C-4"), kInsHatClosed, (b % 2 == 0) ? vol / 2 : vol / 4, 0xA8);
        break;
      case kDrumsHalf:
        if (b == 0 || (b == 12 && (r / 16) % 2 == 0) || (b == 4 && (r / 16) % 2 == 1)) {
          putNote(p, r, kChKick, noteOf("C-4"), kInsKick, vol);
        }
        if (b == 8) putNote(p, r, kChSnare, noteOf("C-4"), kInsClap, vol - 4);
        if (r % 2 == 0) putNote(p, r, kChHat, noteOf("C-4"), kInsHatClosed, (r % 4 == 2) ? vol / 2 : vol / 3, 0x60);
        else putNote(p, r, kChHat, noteOf("C-4"), kInsHatClosed, vol / 5, 0x60);
        break;
      case kDrumsFour:
        if (b % 4 == 0) putNote(p, r, kChKick, noteOf("C-4"), kInsKick, vol);
        if (r % 2 == 0) putNote(p, r, kChHat, noteOf("C-4"), kInsHatClosed, (r % 4 == 2) ? vol / 2 : vol / 3, 0xA0);
        break;
      case kDrumsBuild: {
        // The snare speeds up from quarters to sixteenths and swells; the
        // last beat is retriggered into thirty-seconds.
        if (b % 4 == 0) putNote(p, r, kChKick, noteOf("C-4"), kInsKick, vol);
        int at = r - fromRow;
        int step = at < span / 4 ? 4 : at < span / 2 ? 2 : 1;
        if (at % step == 0) {
          int v = vol / 3 + (vol - vol / 3) * at / span;
          putNote(p, r, kChSnare, noteOf("C-4"), kInsSnare, v);
          if (at >= span - 4) putEffect(p, r, kChSnare, 0xE, 0x93);
        }
        if (r % 2 == 0) putNote(p, r, kChHat, noteOf("C-4"), kInsHatClosed, vol / 3, 0xA0);
        break;
      }
    }
  }
}

// A fill over the last half bar: snare sixteenths, louder each step.
// The second half is the snare tuned down in steps, a tom run.
void layFill(XmPattern* p, int fromRow, int vol) {
  static const char* kPitch[8] = {"C-4", "C-4", "C-4", "C-4", "G-3", "E-3", "C-3", "A-2"};
  for (int i = 0; i < 8; i++) {
    putNote(p, fromRow + i, kChSnare, noteOf(kPitch[i]), kInsSnare, vol / 2 + vol * i / 16);
  }
}

enum ArpStyle { kArpSixteenths, kArpEighths, kArpChip };

void layArp(XmPattern* p, const std::vector<Chord>& chords, ArpStyle style, int vol, int octave, int fromRow = 0, int toRow = -1) {
  if (toRow < 0) toRow = p->rows;
  for (int r = fromRow; r < toRow; r++) {
    const Chord& c = chords[static_cast<size_t>(r)];
    int base = (octave * 12) + 1;
    if (style == kArpChip) {
      // One held note, the tracker's arpeggio effect cycling third and fifth.
      int third = (c.tones[1] - c.tones[0] + 12) % 12;
      if (r == fromRow || chordChanges(chords, r)) putNote(p, r, kChArp, base + c.tones[0], kInsLead, vol);
      putEffect(p, r, kChArp, 0x0, (third << 4) | 7);
      continue;
    }
    int step = style == kArpSixteenths ? 1 : 2;
    if (r % step != 0) continue;
    int i = (r / step) % 8;
    // Up through two octaves of the chord and back.
    static const int kUpDown[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    int k = kUpDown[i];
    int n = c.tones[k % c.count] + base + 12 * (k / c.count);
    while (n < base + c.tones[0]) n += 12;
    int v = (r % 4 == 0) ? vol : vol - vol / 4;
    putNote(p, r, kChArp, n, kInsPluck, v, 0x58);
  }
}

// Bell ripples: broken chords in eighths, high and soft.
void layBellRipples(XmPattern* p, const std::vector<Chord>& chords, int vol, int fromRow = 0, int toRow = -1) {
  if (toRow < 0) toRow = p->rows;
  for (int r = fromRow; r < toRow; r += 2) {
    const Chord& c = chords[static_cast<size_t>(r)];
    static const int kOrder[8] = {0, 2, 1, 3, 2, 4, 3, 1};
    int k = kOrder[(r / 2) % 8];
    int n = c.tones[k % 3] + 1 + 5 * 12 + 12 * (k / 3);
    putNote(p, r, kChBell, n, kInsBell, (r % 8 == 0) ? vol : vol - vol / 3, 0xB8);
  }
}

// A line in eighth-note tokens: "A-4", "." holds, "-" releases, "A-4,C-5"
// splits the eighth into two sixteenths, "A-4^" glides into the note, "|"
// marks bars for the reader.
// Returns the number of rows used.
int layLine(XmPattern* p, int ch, int ins, int fromRow, const char* line, int vol, int transpose, int pan, int echoCh = -1) {
  int row = fromRow;
  const char* s = line;
  while (*s) {
    while (*s == ' ' || *s == '|') s++;
    if (!*s) break;
    const char* start = s;
    while (*s && *s != ' ') s++;
    std::string tok(start, static_cast<size_t>(s - start));
    std::vector<std::string> parts;
    size_t comma = tok.find(',');
    if (comma == std::string::npos) parts.push_back(tok);
    else { parts.push_back(tok.substr(0, comma)); parts.push_back(tok.substr(comma + 1)); }
    int sub = parts.size() == 2 ? 1 : 2;
    for (size_t i = 0; i < parts.size(); i++) {
      const std::string& t = parts[i];
      int r = row + static_cast<int>(i) * sub;
      if (t == "-") {
        putOff(p, r, ch);
        if (echoCh >= 0) putOff(p, r + 3, echoCh);
      } else if (t != ".") {
        int n = noteOf(t.c_str()) + transpose;
        // "^" after a note glides into it from the note before.
        bool glide = t.back() == '^';
        putNote(p, r, ch, n, ins, vol, glide ? -1 : pan);
        if (glide) putEffect(p, r, ch, 0x3, 0x18);
        // The echo: three rows (a dotted eighth) later, quieter, to the sides.
        if (echoCh >= 0 && r + 3 < p->rows) {
          putNote(p, r + 3, echoCh, n, ins, vol * 2 / 5, glide ? -1 : ((r / 2) % 2) ? 0x30 : 0xD0);
          if (glide) putEffect(p, r + 3, echoCh, 0x3, 0x18);
        }
      }
    }
    row += 2;
  }
  return row - fromRow;
}

void lead(XmPattern* p, int fromRow, const char* line, int vol, int transpose = 0) {
  layLine(p, kChLead, kInsLead, fromRow, line, vol, transpose, 0x80, kChEcho);
}

void bell(XmPattern* p, int fromRow, const char* line, int vol, int transpose = 0) {
  layLine(p, kChBell, kInsBell, fromRow, line, vol, transpose, 0xB0);
}

// Sets the module's global volume on `row` (effect Gxx in the kick's effect
// column, which nothing else uses) to `db` below full (0 or less).
void globalLevel(XmPattern* p, int row, double db) {
  int g = static_cast<int>(std::lround(64.0 * std::pow(10.0, db / 20.0)));
  putEffect(p, row, kChKick, 0x10, g < 0 ? 0 : (g > 64 ? 64 : g));
}

void crash(XmPattern* p, int row, int vol) { putNote(p, row, kChFx, noteOf("C-4"), kInsCrash, vol); }
void riser(XmPattern* p, int row, int vol) { putNote(p, row, kChFx, noteOf("C-4"), kInsRiser, vol); }
void tempo(XmPattern* p, int row, int bpm) { putEffect(p, row, kChFx, 0xF, bpm); }

// ---- Themes ------------------------------------------------------------------

// Theme A, over Am F C G | Am F G E.
const char* kThemeA1 = "A-4 . C-5 . E-5 . D-5 C-5 | D-5 . C-5 . A-4 . . . | G-4 . C-5 . E-5 . G-5 . | F-5 E-5 D-5 . B-4 . . .";
const char* kThemeA2 = "A-4 . C-5 . E-5 . A-5 . | G-5 F-5 E-5 . C-5 . A-4 . | B-4 . D-5 . G-5 . F-5 . | E-5 . . . G#4 . B-4 .";
// Its answer, over Dm Am F E.
const char* kThemeA3 = "F-5 . E-5 . D-5 . A-4 . | C-5 . . . E-5 . A-5 . | A-5 . G-5 . F-5 . C-5 . | B-4 . . . G#4 . - .";
// Theme B, the scroller riff, over Am G F E.
const char* kThemeB1 = "E-5 . E-5 A-5 . G-5 E-5 . | D-5 . D-5 G-5 . F-5 D-5 . | C-5 . C-5 F-5 . E-5 C-5 A-4 | B-4 . G#4 . E-4 . - .";
// Theme B higher, over F G Em Am.
const char* kThemeB3 = "C-6 . C-6 A-5 . G-5 A-5 . | B-5 . B-5 G-5 . D-5 G-5 . | G-5 . E-5 . B-4 . E-5 G-5 | A-5 . . . . . - .";
// Theme C, the monster, over Dm Bb Gm A.
const char* kThemeC1 = "D-5 . F-5 A-5 . D-6^ . C-6 | Bb5 . A-5 F-5 . D-5 . . | G-5 . Bb5 . D-6^ . C-6 Bb5 | A-5 . . C#6 . E-6^ . .";
const char* kThemeC2 = "D-6 . C-6 A-5 . F-5 . A-5 | Bb5 . . . D-6 . F-6^ . | G-5 . Bb5 . D-6 . F-6 E-6 | E-6 . . . C#6 . A-5^ .";
const char* kThemeC3 = "F-5 . . . D-5 . F-5 . | G-5 . . . E-5 . G-5 . | A-5 . . . F-5 . D-5 . | E-5 . . . C#5 . E-5 .";
// Theme D, the fountain, over F G Em Am | F G C C.
const char* kThemeD1 = "A-5 . G-5 . F-5 . C-6^ . | B-5 . A-5 . G-5 . D-6^ . | E-6 . D-6 . B-5 . G-5 . | A-5 . . . . . E-5 .";
const char* kThemeD2 = "F-5 . A-5 . C-6 . F-6 . | E-6 . D-6 . B-5 . G-5 . | C-6 . . . . . . . | - . . . G-5 . E-5 .";
const char* kThemeD3 = "F-5 . A-5 . D-6 . C-6 . | B-5 . G-5 . E-5 . D-5 . | C-5 . . . A-4 . C-5 . | D-5 . . . B-4 . G-4 .";

// ---- Patterns ------------------------------------------------------------------

XmPattern blank(int rows) {
  XmPattern p;
  p.rows = rows;
  p.cells.assign(static_cast<size_t>(rows * kSongChannels), XmCell{});
  return p;
}

XmPattern patIntro() {
  XmPattern p = blank(16);
  auto ch = chordRows("Am", 16);
  layPads(&p, ch, 22);
  bell(&p, 0, "E-5 . . . A-5 . . .", 20);
  return p;
}

XmPattern patTitles1() {
  XmPattern p = blank(64);
  auto ch = chordRows("Am F C G", 64);
  layPads(&p, ch, 24);
  bell(&p, 0, "E-5 . . . A-4 . . . | C-5 . . . A-4 . . . | G-4 . . . C-5 . E-5 . | D-5 . . . B-4 . . .", 24);
  layArp(&p, ch, kArpEighths, 10, 4, 32);
  return p;
}

XmPattern patTitles2() {
  XmPattern p = blank(224);
  auto ch = chordRows("Am F C G Am F C G Dm Am F E F G", 224);
  layPads(&p, ch, 26, 0, 64);
  layPads(&p, ch, 30, 64, 224);
  bell(&p, 0, "A-5 . . . E-5 . . . | F-5 . . . C-5 . . . | E-5 . . . G-5 . . . | B-4 . . . D-5 . . .", 24);
  layArp(&p, ch, kArpEighths, 13, 4, 0, 128);
  layArp(&p, ch, kArpSixteenths, 16, 4, 128, 224);
  layBass(&p, ch, kBassLong, 40, 64, 192);
  layBass(&p, ch, kBassPulse, 40, 192, 224);
  lead(&p, 64, kThemeA1, 30);
  lead(&p, 128, kThemeA3, 34);
  lead(&p, 192, "C-5 . D-5 . E-5 . F-5 . | G-5 . . . . . - .", 36);
  layDrums(&p, kDrumsSoft, 36, 128, 192);
  layDrums(&p, kDrumsBuild, 44, 192, 224);
  riser(&p, 192, 34);
  return p;
}

XmPattern patDrive(const char* chords, const char* theme, int bassVol, bool fill) {
  XmPattern p = blank(64);
  auto ch = chordRows(chords, 64);
  layPads(&p, ch, 26);
  layBass(&p, ch, kBassOctaves, bassVol);
  layDrums(&p, kDrumsDrive, 48);
  layArp(&p, ch, kArpSixteenths, 20, 4);
  if (theme) lead(&p, 0, theme, 40);
  if (fill) layFill(&p, 56, 44);
  return p;
}

XmPattern patScroll1() {
  XmPattern p = patDrive("Am G F E", nullptr, 46, true);
  crash(&p, 0, 40);
  bell(&p, 0, "A-5 . . E-5 . . A-5 . | G-5 . . D-5 . . G-5 . | F-5 . . C-5 . . F-5 . | E-5 . . B-4 . . G#5 .", 22);
  return p;
}

XmPattern patScroll2() {
  XmPattern p = patDrive("Am G F E", kThemeB1, 44, false);
  crash(&p, 0, 30);
  return p;
}

XmPattern patScroll3() {
  XmPattern p = patDrive("F G Em Am", kThemeB3, 44, true);
  crash(&p, 0, 30);
  return p;
}

XmPattern patScroll4() {
  XmPattern p = blank(64);
  auto ch = chordRows("Dm Em F G", 64);
  layPads(&p, ch, 30);
  layBass(&p, ch, kBassOctaves, 44, 0, 32);
  layBass(&p, ch, kBassLong, 42, 32, 48);
  layBass(&p, ch, kBassPulse, 42, 48, 64);
  layDrums(&p, kDrumsDrive, 48, 0, 32);
  layDrums(&p, kDrumsBuild, 44, 48, 64);
  layArp(&p, ch, kArpSixteenths, 20, 5, 0, 48);
  lead(&p, 0, "D-5 . D-5 A-5 . G-5 F-5 . | E-5 . E-5 B-5 . A-5 G-5 . | A-5 . . . C-6 . . . | B-5 . . . D-6 . - .", 40);
  crash(&p, 0, 30);
  riser(&p, 32, 30);
  return p;
}

XmPattern patRibbons(const char* chords, const char* line, bool arp, bool fill) {
  XmPattern p = blank(64);
  auto ch = chordRows(chords, 64);
  layPads(&p, ch, 36);
  layBass(&p, ch, kBassLong, 44);
  layDrums(&p, kDrumsHalf, 40);
  layBellRipples(&p, ch, 20);
  if (arp) layArp(&p, ch, kArpSixteenths, 14, 4);
  lead(&p, 0, line, 38);
  if (fill) layFill(&p, 56, 34);
  return p;
}

XmPattern patRibbons1() {
  XmPattern p = patRibbons("Cm Ab Eb Bb", "G-5 . . . Eb5 . D-5 . | C-5 . . . . . . . | G-5 . F-5 . Eb5 . Bb4 . | D-5 . . . F-5 . . .", false, false);
  tempo(&p, 0, 125);
  crash(&p, 0, 20);
  return p;
}

XmPattern patRibbons2() {
  return patRibbons("Fm Ab Eb G", "Ab5 . . . G-5 . F-5 . | Eb5 . . . C-5 . . . | G-5 . Bb5 . G-5 . Eb5 . | D-5 . . . B-4 . . .", false, false);
}

XmPattern patRibbons3() {
  return patRibbons("Ab Bb Cm Cm", "C-6 . . . Bb5 . Ab5 . | F-5 . . . D-5 . Bb4 . | C-5 . . . . . . . | - . . . G-4 . C-5 .", true, true);
}

XmPattern patFlower() {
  XmPattern p = blank(64);
  auto ch = chordRows("Cm Cm Ab Bb", 64);
  layPads(&p, ch, 32);
  layBass(&p, ch, kBassPulse, 44);
  layDrums(&p, kDrumsHalf, 38, 0, 32);
  layDrums(&p, kDrumsFour, 44, 32, 64);
  layArp(&p, ch, kArpSixteenths, 18, 4);
  layBellRipples(&p, ch, 16);
  lead(&p, 0, "C-5 . . . . . . . | Eb5 . . . . . . . | C-5 . . . Eb5 . . . | F-5 . . . D-5 . . .", 34);
  return p;
}

XmPattern patBuild() {
  XmPattern p = blank(64);
  auto ch = chordRows("Ab Bb Cm G", 64);
  layPads(&p, ch, 34);
  layBass(&p, ch, kBassPulse, 46);
  layDrums(&p, kDrumsBuild, 48);
  layArp(&p, ch, kArpSixteenths, 22, 5);
  lead(&p, 0, "Ab4 . C-5 . Eb5 . Ab5 . | Bb4 . D-5 . F-5 . Bb5 . | C-5 . Eb5 . G-5 . C-6 . | B-5 . . . D-6 . . .", 38);
  riser(&p, 16, 40);
  return p;
}

XmPattern patBurst(const char* chords, const char* theme, bool start) {
  XmPattern p = patDrive(chords, theme, 46, !start);
  for (int r = 0; r < 64; r++) {
    XmCell* c = cellAt(&p, r, kChLead);
    if (c->note && c->note < 97) c->note = static_cast<uint8_t>(c->note + 3);
    c = cellAt(&p, r, kChEcho);
    if (c->note && c->note < 97) c->note = static_cast<uint8_t>(c->note + 3);
  }
  // The burst is the loudest moment so far: fuller pads, bells on top.
  auto ch = chordRows(chords, 64);
  layPads(&p, ch, 36);
  layBellRipples(&p, ch, 18);
  if (start) {
    tempo(&p, 0, 150);
    crash(&p, 0, 48);
  }
  return p;
}

XmPattern patMonster(const char* chords, const char* theme, bool fill, bool crashFirst) {
  XmPattern p = blank(64);
  auto ch = chordRows(chords, 64);
  layPads(&p, ch, 26);
  layBass(&p, ch, kBassSync, 46);
  layDrums(&p, kDrumsDrive, 46);
  layArp(&p, ch, kArpChip, 14, 5);
  lead(&p, 0, theme, 38);
  if (fill) layFill(&p, 56, 44);
  if (crashFirst) crash(&p, 0, 36);
  return p;
}

XmPattern patBall(const char* chords, const char* theme, bool fill) {
  XmPattern p = patDrive(chords, theme, 46, fill);
  crash(&p, 0, 36);
  layBellRipples(&p, chordRows(chords, 64), 14);
  return p;
}

XmPattern patFountain(const char* chords, const char* theme, bool thin) {
  XmPattern p = blank(64);
  auto ch = chordRows(chords, 64);
  layPads(&p, ch, 32);
  layArp(&p, ch, kArpSixteenths, 20, 5);
  lead(&p, 0, theme, 40);
  if (thin) {
    layBass(&p, ch, kBassOctaves, 44, 0, 32);
    layBass(&p, ch, kBassLong, 40, 32, 64);
    layDrums(&p, kDrumsDrive, 46, 0, 32);
    layDrums(&p, kDrumsSoft, 36, 32, 64);
    bell(&p, 32, "C-6 . . . A-5 . . . | B-5 . . . G-5 . . .", 24);
  } else {
    layBass(&p, ch, kBassOctaves, 46);
    layDrums(&p, kDrumsDrive, 48);
    crash(&p, 0, 40);
    layBellRipples(&p, ch, 16);
  }
  return p;
}

XmPattern patClosing() {
  XmPattern p = blank(48);
  // F and G at 150 BPM, E at 125, then A major at 100, left to ring out.
  auto ch = chordRows("F/G E A", 48);
  layPads(&p, ch, 34);
  layBass(&p, ch, kBassLong, 42);
  lead(&p, 0, "A-5 . C-6 . B-5 . D-6 . | B-5 . . . G#5 . . . | A-5 . . . . . . .", 38);
  putNote(&p, 0, kChKick, noteOf("C-4"), kInsKick, 40);
  crash(&p, 0, 28);
  tempo(&p, 16, 125);
  tempo(&p, 32, 100);
  putNote(&p, 32, kChKick, noteOf("C-4"), kInsKick, 34);
  putNote(&p, 32, kChSnare, noteOf("C-4"), kInsCrash, 26);
  bell(&p, 32, "A-5 E-5 C#5 A-4", 26);
  putNote(&p, 32, kChArp, noteOf("A-3"), kInsPluck, 30, 0x58);
  // Let it come to rest: the lead fades.
  for (int r = 34; r < 48; r++) {
    putVolumeSlide(&p, r, kChLead, 1);
    putVolumeSlide(&p, r, kChEcho, 1);
  }
  for (int r = 39; r < 48; r++) putVolumeSlide(&p, r, kChBell, 1);
  // The pads and the bass hold to the end under the fade below.
  // The whole mix fades over the last 44 rows (5.5 s): gently through G and
  // the E chord, so that the last chord is still heard when it strikes, then
  // away to nothing.
  for (int r = 4; r < 48; r++) {
    double db;
    if (r < 32) {
      db = -8.0 * (r - 3) / 28.0;
    } else {
      double t = (r - 32) / 15.0;
      db = -8.5 - 40.0 * t * t;
    }
    globalLevel(&p, r, db);
  }
  return p;
}

}  // namespace

void songBuild(XmModule* module) {
  module->name = "TZL";
  module->channels = kSongChannels;
  module->speed = 6;
  module->bpm = 150;
  module->restart = 0;
  synthAllInstruments(module);

  module->patterns.assign(24, XmPattern{});
  module->patterns[0] = patIntro();
  module->patterns[5] = patTitles1();
  module->patterns[1] = patTitles2();
  module->patterns[2] = patScroll1();
  module->patterns[3] = patScroll2();
  module->patterns[4] = patScroll3();
  module->patterns[7] = patScroll4();
  module->patterns[6] = patRibbons1();
  module->patterns[8] = patRibbons2();
  module->patterns[10] = patRibbons3();
  module->patterns[9] = patFlower();
  module->patterns[12] = patBuild();
  module->patterns[11] = patBurst("Cm Ab Eb Bb", kThemeA1, true);
  module->patterns[14] = patBurst("Cm Ab Bb G", kThemeA2, false);
  module->patterns[13] = patMonster("Dm Bb Gm A", kThemeC1, false, true);
  module->patterns[16] = patMonster("Dm Bb Gm A", kThemeC2, false, false);
  module->patterns[18] = patMonster("Bb C Dm A", kThemeC3, true, false);
  module->patterns[15] = patBall("Am F C G", kThemeA1, false);
  module->patterns[20] = patBall("Am F G E", kThemeA2, false);
  module->patterns[21] = patBall("Dm Am F E", kThemeA3, true);
  module->patterns[17] = patFountain("F G Em Am", kThemeD1, false);
  module->patterns[22] = patFountain("F G C C", kThemeD2, false);
  module->patterns[23] = patFountain("Dm Em F G", kThemeD3, true);
  module->patterns[19] = patClosing();

  module->order = {0, 5, 1, 2, 3, 4, 7, 6, 8, 10, 9, 12, 11, 14, 13, 16, 18, 15, 20, 21, 17, 22, 23, 19};

  // The level of each section, in dB below full, set where each pattern
  // starts (so a show started at any scene plays at the right level): the
  // drive a little below the top, the change of mood well under it, the
  // burst and the fountain's climax at full; the closing pattern fades itself.
  static const double kSectionDb[24] = {
      -3.0, -3.0, -0.5,               // titles: quiet by arrangement
      -1.5, -1.5, -1.5, -2.0,         // scrollers: the drive
      -6.0, -6.0, -5.5,               // star ribbons: the change of mood
      -4.5, -2.5,                     // flower: the build
      -1.5, -1.5,                     // the burst
      -4.0, -4.0, -3.5,               // monster
      -2.5, -2.0, -2.0,               // ball
      0.0,  0.0,  -1.0,               // fountain: the climax, then thinning
      0.0};                           // closing
  for (size_t o = 0; o < module->order.size(); o++) {
    XmPattern* p = &module->patterns[module->order[o]];
    globalLevel(p, 0, kSectionDb[o]);
  }
}
