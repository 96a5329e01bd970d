#include "synth.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDrumRate = 44100.0;
constexpr double kC4 = 261.6255653;  // concert pitch of note C-4

// Deterministic white noise in [-1, 1).
struct Noise {
  uint32_t state;
};

double noiseNext(Noise* n) {
  n->state ^= n->state << 13;
  n->state ^= n->state >> 17;
  n->state ^= n->state << 5;
  return static_cast<double>(n->state) / 2147483648.0 - 1.0;
}

// Scales to the given peak (of full scale) and stores as 16-bit.
std::vector<int16_t> toPcm(const std::vector<double>& x, double peak) {
  double maxAbs = 1e-9;
  for (double v : x) maxAbs = std::fmax(maxAbs, std::fabs(v));
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); i++) {
    out[i] = static_cast<int16_t>(std::lround(x[i] / maxAbs * peak * 32767.0));
  }
  return out;
}

// Fades the last `frames` samples of a one-shot to zero, so it never ends on
// a step.
void fadeTail(std::vector<double>* x, int frames) {
  int n = static_cast<int>(x->size());
  for (int i = 0; i < frames && i < n; i++) (*x)[static_cast<size_t>(n - 1 - i)] *= static_cast<double>(i) / frames;
}

// Chamberlin state-variable filter, one step; returns low, band and high.
struct Svf {
  double low = 0, band = 0;
};

void svfStep(Svf* f, double in, double cutoff, double rate, double q, double* low, double* band, double* high) {
  // Above a fifth of the rate this filter form turns unstable.
  double fc = 2.0 * std::sin(kPi * std::fmin(cutoff, rate / 5.0) / rate);
  double hp = in - f->low - q * f->band;
  f->band += fc * hp;
  f->low += fc * f->band;
  *low = f->low;
  *band = f->band;
  *high = hp;
}

XmInstrument oneShot(const char* name, std::vector<double> x, double rate, double peak) {
  // A third of a millisecond in, so even the drums' clicks start from zero.
  for (int i = 0; i < 16 && i < static_cast<int>(x.size()); i++) x[static_cast<size_t>(i)] *= i / 16.0;
  fadeTail(&x, 64);
  XmInstrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = toPcm(x, peak);
  xmTuneSample(&ins.sample, rate);
  return ins;
}

XmInstrument makeKick() {
  int n = static_cast<int>(0.42 * kDrumRate);
  std::vector<double> x(static_cast<size_t>(n));
  Noise noise{0x1234567u};
  double phase = 0;
  for (int i = 0; i < n; i++) {
    double t = i / kDrumRate;
    double f = 44.0 + 120.0 * std::exp(-t / 0.028) + 60.0 * std::exp(-t / 0.004);
    phase += 2 * kPi * f / kDrumRate;
    double body = std::sin(phase) * std::exp(-t / 0.13) * std::fmin(1.0, t / 0.0015);
    double click = noiseNext(&noise) * std::exp(-t / 0.0025) * 0.25;
    x[static_cast<size_t>(i)] = std::tanh(1.6 * (body + click));
  }
  return oneShot("kick", x, kDrumRate, 0.95);
}

XmInstrument makeSnare() {
  int n = static_cast<int>(0.30 * kDrumRate);
  std::vector<double> x(static_cast<size_t>(n));
  Noise noise{0x2468ACEu};
  Svf f;
  double phase = 0;
  for (int i = 0; i < n; i++) {
    double t = i / kDrumRate;
    double fTone = 175.0 + 60.0 * std::exp(-t / 0.01);
    phase += 2 * kPi * fTone / kDrumRate;
    double tone = std::sin(phase) * std::exp(-t / 0.045) * 0.55;
    double lo, bp, hp;
    svfStep(&f, noiseNext(&noise), 5200.0, kDrumRate, 0.9, &lo, &bp, &hp);
    double hiss = (0.7 * bp + 0.3 * hp) * std::exp(-t / 0.075);
    x[static_cast<size_t>(i)] = std::tanh(1.3 * (tone + hiss * 0.9));
  }
  return oneShot("snare", x, kDrumRate, 0.9);
}

// Noise with a few clangorous square partials, high-passed: the hats and the
// crash differ in length and brightness.
std::vector<double> metalNoise(int n, double decay, double cutoff, uint32_t seed) {
  std::vector<double> x(static_cast<size_t>(n));
  Noise noise{seed};
  Svf f;
  const double partials[6] = {317.0, 465.0, 541.0, 806.0, 1047.0, 1359.0};
  for (int i = 0; i < n; i++) {
    double t = i / kDrumRate;
    double metal = 0;
    for (double p : partials) metal += std::sin(2 * kPi * p * 3.1 * t) > 0 ? 1.0 : -1.0;
    double in = 0.75 * noiseNext(&noise) + 0.05 * metal;
    double lo, bp, hp;
    svfStep(&f, in, cutoff, kDrumRate, 0.7, &lo, &bp, &hp);
    x[static_cast<size_t>(i)] = hp * std::exp(-t / decay) * std::fmin(1.0, t / 0.0008);
  }
  return x;
}

XmInstrument makeClap() {
  int n = static_cast<int>(0.32 * kDrumRate);
  std::vector<double> x(static_cast<size_t>(n));
  Noise noise{0x51F0A3u};
  Svf f;
  for (int i = 0; i < n; i++) {
    double t = i / kDrumRate;
    // Three quick slaps, then the room.
    double env = 0;
    for (int k = 0; k < 3; k++) {
      double tk = t - k * 0.011;
      if (tk >= 0) env = std::fmax(env, std::exp(-tk / 0.004));
    }
    env = std::fmax(env, 0.6 * std::exp(-(t - 0.022) / 0.07) * (t > 0.022 ? 1.0 : 0.0));
    double lo, bp, hp;
    svfStep(&f, noiseNext(&noise), 1400.0, kDrumRate, 0.5, &lo, &bp, &hp);
    x[static_cast<size_t>(i)] = bp * env;
  }
  return oneShot("clap", x, kDrumRate, 0.85);
}

XmInstrument makeRiser() {
  // Four seconds of noise through a resonant band that sweeps up, swelling.
  // A lower rate than the drums: the band tops out near 6 kHz.
  const double rate = 32000.0;
  int n = static_cast<int>(4.0 * rate);
  std::vector<double> x(static_cast<size_t>(n));
  Noise noise{0xBADC0DEu};
  Svf f;
  for (int i = 0; i < n; i++) {
    double u = static_cast<double>(i) / n;
    double cutoff = 250.0 * std::pow(36.0, u);
    double lo, bp, hp;
    svfStep(&f, noiseNext(&noise), cutoff, rate, 0.25, &lo, &bp, &hp);
    x[static_cast<size_t>(i)] = bp * (0.15 + 0.85 * u * u) / (1.0 + 3.0 * (1.0 - u));
  }
  return oneShot("riser", x, rate, 0.8);
}

// Tonal voices are sampled at rate = kCycle x C-4, so one cycle at C-4 is a
// whole number of frames and a loop of m cycles closes exactly. Detuned
// oscillators run m - 1 and m + 1 cycles over the same loop.
constexpr int kCycle = 256;
constexpr double kToneRate = kCycle * kC4;

struct Partial {
  double amp;
  double phase;
};

// Sum of `voices` oscillators with harmonic amplitudes amp(k), k = 1..harmonics,
// over a loop of `cycles` base cycles. Oscillator v runs cycles + detune[v].
template <typename Amp>
std::vector<double> additiveLoop(int cycles, int harmonics, const int* detune, int voices, Amp amp, uint32_t seed) {
  int n = kCycle * cycles;
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  Noise noise{seed};
  for (int v = 0; v < voices; v++) {
    int c = cycles + detune[v];
    for (int k = 1; k <= harmonics; k++) {
      double a = amp(k);
      double ph = (noiseNext(&noise) + 1.0) * kPi;
      double w = 2 * kPi * k * c / n;
      for (int i = 0; i < n; i++) x[static_cast<size_t>(i)] += a * std::sin(w * i + ph);
    }
  }
  return x;
}

// Turns a whole-sample loop so that it starts on a rising zero crossing: a
// note then begins without a step, whatever the phases of the partials.
std::vector<double> startAtZero(const std::vector<double>& x) {
  size_t n = x.size(), best = 0;
  double bestAbs = 1e300;
  for (size_t i = 0; i < n; i++) {
    double next = x[(i + 1) % n];
    if (next >= x[i] && std::fabs(x[i]) < bestAbs) {
      bestAbs = std::fabs(x[i]);
      best = i;
    }
  }
  std::vector<double> out(n);
  for (size_t i = 0; i < n; i++) out[i] = x[(i + best) % n];
  return out;
}

XmInstrument loopedInstrument(const char* name, const std::vector<double>& looped, double peak) {
  std::vector<double> x = startAtZero(looped);
  XmInstrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = toPcm(x, peak);
  ins.sample.loopStart = 0;
  ins.sample.loopLength = static_cast<int>(x.size());
  ins.sample.loopType = 1;
  xmTuneSample(&ins.sample, kToneRate);
  return ins;
}

void setEnvelope(XmEnvelope* env, std::initializer_list<std::pair<int, int>> points, int sustain) {
  env->count = 0;
  for (const auto& p : points) {
    env->x[env->count] = static_cast<uint16_t>(p.first);
    env->y[env->count] = static_cast<uint16_t>(p.second);
    env->count++;
  }
  env->sustain = sustain;
  env->type = sustain >= 0 ? 3 : 1;
  if (sustain < 0) env->sustain = 0;
}

XmInstrument makeBass() {
  // A warm saw with a sub octave; one cycle loops.
  const int detune[1] = {0};
  std::vector<double> x = additiveLoop(1, 40, detune, 1, [](int k) {
    double a = 1.0 / k / (1.0 + (k / 7.0) * (k / 7.0));
    return k == 1 ? a * 1.6 : a;
  }, 0x0BA55u);
  XmInstrument ins = loopedInstrument("bass", x, 0.9);
  setEnvelope(&ins.volumeEnvelope, {{0, 64}, {5, 50}, {24, 40}}, 2);
  ins.fadeout = 8000;
  return ins;
}

XmInstrument makePad() {
  // Three detuned soft saws over a loop of 128 cycles: a slow chorus.
  const int detune[3] = {-1, 0, 1};
  std::vector<double> x = additiveLoop(128, 14, detune, 3, [](int k) {
    return 1.0 / k * std::exp(-k / 5.0);
  }, 0x9AD5u);
  XmInstrument ins = loopedInstrument("pad", x, 0.85);
  setEnvelope(&ins.volumeEnvelope, {{0, 0}, {18, 56}, {40, 64}}, 2);
  ins.fadeout = 700;
  return ins;
}

XmInstrument makeLead() {
  // A narrow pulse, doubled a few cents apart, with delayed vibrato.
  const int detune[2] = {0, 1};
  std::vector<double> x = additiveLoop(96, 16, detune, 2, [](int k) {
    return std::fabs(std::sin(kPi * k * 0.28)) / k * std::exp(-k / 10.0);
  }, 0x1EADu);
  XmInstrument ins = loopedInstrument("lead", x, 0.85);
  setEnvelope(&ins.volumeEnvelope, {{0, 64}, {8, 54}, {40, 48}}, 2);
  ins.fadeout = 1800;
  ins.vibratoType = 0;
  ins.vibratoSweep = 40;
  ins.vibratoDepth = 3;
  ins.vibratoRate = 10;
  return ins;
}

XmInstrument makePluck() {
  // Karplus-Strong string: a noise burst recirculating through a delay of one
  // cycle with a gentle low-pass.
  int n = static_cast<int>(0.7 * kToneRate);
  std::vector<double> x(static_cast<size_t>(n));
  Noise noise{0xC0FFEEu};
  std::vector<double> line(kCycle);
  double smooth = 0;
  for (int i = 0; i < kCycle; i++) {
    smooth = 0.6 * smooth + 0.4 * noiseNext(&noise);
    line[static_cast<size_t>(i)] = smooth;
  }
  for (int i = 0; i < n; i++) {
    size_t j = static_cast<size_t>(i % kCycle);
    size_t k = static_cast<size_t>((i + 1) % kCycle);
    double out = line[j];
    line[j] = 0.4985 * (line[j] + line[k]);
    double t = i / kToneRate;
    x[static_cast<size_t>(i)] = out * std::exp(-t / 0.35) * std::fmin(1.0, t / 0.001);
  }
  // The two-point average delays the loop by half a frame: tune for it.
  XmInstrument ins = oneShot("pluck", x, kToneRate * kCycle / (kCycle + 0.5), 0.8);
  return ins;
}

XmInstrument makeBell() {
  // Two-operator FM with an inharmonic ratio; the brightness dies before the tone.
  double rate = kToneRate / 2;
  int n = static_cast<int>(2.2 * rate);
  std::vector<double> x(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    double t = i / rate;
    double index = 2.2 * std::exp(-t / 0.25) + 0.3;
    double m = std::sin(2 * kPi * kC4 * 3.5 * t);
    double c = std::sin(2 * kPi * kC4 * t + index * m);
    double shimmer = 0.25 * std::sin(2 * kPi * kC4 * 2.0 * t) * std::exp(-t / 0.4);
    x[static_cast<size_t>(i)] = (c + shimmer) * std::exp(-t / 0.7) * std::fmin(1.0, t / 0.002);
  }
  return oneShot("bell", x, rate, 0.85);
}

}  // namespace

void synthAllInstruments(XmModule* module) {
  module->instruments.clear();
  module->instruments.push_back(makeKick());
  module->instruments.push_back(makeSnare());
  module->instruments.push_back(oneShot("hat closed", metalNoise(static_cast<int>(0.07 * kDrumRate), 0.016, 7000.0, 0x4A7u), kDrumRate, 0.7));
  module->instruments.push_back(oneShot("hat open", metalNoise(static_cast<int>(0.40 * kDrumRate), 0.11, 6500.0, 0x0BE4u), kDrumRate, 0.7));
  module->instruments.push_back(makeClap());
  module->instruments.push_back(oneShot("crash", metalNoise(static_cast<int>(1.8 * kDrumRate), 0.55, 4500.0, 0xC4A5u), kDrumRate, 0.75));
  module->instruments.push_back(makeRiser());
  module->instruments.push_back(makeBass());
  module->instruments.push_back(makePad());
  module->instruments.push_back(makeLead());
  module->instruments.push_back(makePluck());
  module->instruments.push_back(makeBell());
}
