// The instruments, designed on the OPL2's registers. Each operator is given
// as its fields; `patch` packs them into the chip's bytes.
//
// Field reminders: the frequency multiple (register value 0 = x0.5, 1 to 10
// = x1 to x10, 12 = x12, 14 = x15), total level in 0.75 dB steps (0 loudest),
// rates 0 to 15 (15 fastest), sustain level in 3 dB steps (0 loudest),
// waveform 0 sine, 1 half sine, 2 rectified sine, 3 quarter-sine pulses.
// In FM connection the modulator's level sets the brightness and its
// feedback the roughness; in additive connection both operators sound.
#include "driver/fm/gm_patches.h"

namespace kova::driver {
namespace {

// Characteristic flags.
constexpr int T = 0x80;  // tremolo
constexpr int V = 0x40;  // vibrato
constexpr int S = 0x20;  // sustained while the key is held
constexpr int K = 0x10;  // envelope speeds up with pitch (key-scale rate)

struct Op {
  int flags, mult, ksl, level, attack, decay, sustain, release, wave;
};

constexpr int kFm = 0, kAdditive = 1;

constexpr FmPatch patch(const char* name, const char* short_name, Op m, Op c, int feedback, int connection) {
  // The key-scale level bits of the chip run 0, 3.0, 1.5, 6.0 dB per octave;
  // here ksl is 0 none, 1 gentle (1.5 dB), 2 medium (3 dB), 3 steep (6 dB).
  constexpr int kKslBits[4] = {0, 2, 1, 3};
  return FmPatch{{std::uint8_t(m.flags | m.mult), std::uint8_t(c.flags | c.mult),
                  std::uint8_t(kKslBits[m.ksl] << 6 | m.level), std::uint8_t(kKslBits[c.ksl] << 6 | c.level),
                  std::uint8_t(m.attack << 4 | m.decay), std::uint8_t(c.attack << 4 | c.decay),
                  std::uint8_t(m.sustain << 4 | m.release), std::uint8_t(c.sustain << 4 | c.release),
                  std::uint8_t(m.wave), std::uint8_t(c.wave), std::uint8_t(feedback << 1 | connection)},
                 name,
                 short_name};
}

// Five programs whose bytes the driver's built-in set has always had.
constexpr FmPatch fixed(const char* name, const char* short_name, const std::uint8_t (&b)[11]) {
  return FmPatch{{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10]}, name, short_name};
}

}  // namespace

// clang-format off
const FmPatch kGeneralMidiPatches[128] = {
    //              name                         short       modulator: flags mult ksl level ar dr sl rr wave   carrier                                fb  connection
    // Pianos: struck, decaying, faster and duller up the keyboard.
    fixed("Acoustic Grand Piano", "Piano1", {0x01, 0x01, 0x4F, 0x12, 0xF1, 0xD3, 0x50, 0x7C, 0x00, 0x00, 0x06}),
    patch("Bright Acoustic Piano", "Piano2",   {K, 1, 1, 0x12, 15, 3, 4, 4, 0},      {K, 1, 0, 0x00, 15, 3, 5, 5, 0},       4, kFm),
    patch("Electric Grand Piano", "ElGrand",   {K, 1, 1, 0x14, 15, 3, 3, 4, 1},      {K, 1, 0, 0x02, 15, 2, 6, 4, 0},       3, kFm),
    patch("Honky-tonk Piano", "HonkyTnk",      {K, 1, 1, 0x14, 15, 3, 4, 4, 0},      {K | V, 1, 0, 0x01, 15, 3, 5, 4, 0},   5, kFm),
    fixed("Electric Piano 1", "EPiano1", {0x32, 0x01, 0x92, 0x8F, 0xFF, 0xFF, 0x11, 0x13, 0x00, 0x00, 0x0A}),
    patch("Electric Piano 2", "EPiano2",       {K, 4, 2, 0x22, 15, 4, 6, 5, 0},      {K, 1, 0, 0x00, 15, 2, 5, 4, 0},       2, kFm),
    patch("Harpsichord", "Harpsi",             {K, 5, 2, 0x12, 15, 2, 2, 4, 0},      {K, 1, 0, 0x02, 15, 3, 7, 6, 0},       6, kFm),
    patch("Clavinet", "Clavinet",              {K, 3, 1, 0x12, 15, 5, 3, 5, 1},      {S | K, 1, 0, 0x00, 15, 3, 4, 8, 1},   5, kFm),
    // Chromatic percussion: bars and bells, the carrier's partner at an odd
    // multiple so that the overtones fall away from the harmonic series.
    patch("Celesta", "Celesta",                {K, 4, 1, 0x20, 15, 4, 6, 5, 0},      {K, 1, 0, 0x00, 15, 3, 8, 5, 0},       0, kFm),
    patch("Glockenspiel", "Glocken",           {K, 7, 1, 0x1C, 15, 4, 7, 4, 0},      {K, 4, 0, 0x00, 15, 3, 8, 4, 0},       0, kFm),
    patch("Music Box", "MusicBox",             {K, 7, 1, 0x24, 15, 4, 8, 5, 0},      {K, 1, 0, 0x00, 15, 3, 8, 5, 0},       0, kFm),
    patch("Vibraphone", "Vibes",               {K, 4, 1, 0x26, 15, 3, 6, 4, 0},      {T | K, 1, 0, 0x00, 15, 2, 6, 4, 0},   0, kFm),
    patch("Marimba", "Marimba",                {K, 4, 1, 0x1E, 15, 7, 15, 7, 0},     {K, 1, 0, 0x00, 15, 4, 15, 6, 0},      0, kFm),
    patch("Xylophone", "Xylophon",             {K, 3, 1, 0x1A, 15, 7, 15, 7, 0},     {K, 1, 0, 0x00, 15, 6, 15, 7, 0},      0, kFm),
    patch("Tubular Bells", "TubeBell",         {K, 7, 1, 0x1C, 15, 3, 5, 4, 0},      {K, 2, 0, 0x00, 15, 2, 5, 3, 0},       0, kFm),
    patch("Dulcimer", "Dulcimer",              {K, 3, 1, 0x16, 15, 4, 5, 5, 0},      {K, 1, 0, 0x00, 15, 3, 7, 5, 0},       4, kFm),
    // Organs: two sustained operators side by side, like drawbars.
    patch("Drawbar Organ", "Drawbar",          {S, 1, 0, 0x03, 15, 0, 0, 8, 0},      {S, 2, 0, 0x08, 15, 0, 0, 8, 0},       1, kAdditive),
    patch("Percussive Organ", "PercOrgn",      {S, 1, 0, 0x04, 15, 0, 0, 8, 0},      {0, 3, 0, 0x02, 15, 5, 15, 8, 0},      0, kAdditive),
    patch("Rock Organ", "RockOrgn",            {S, 1, 0, 0x04, 15, 0, 0, 8, 0},      {S | T, 2, 0, 0x02, 15, 0, 0, 8, 0},   3, kAdditive),
    patch("Church Organ", "ChrchOrg",          {S, 1, 0, 0x02, 11, 0, 0, 5, 0},      {S, 2, 0, 0x06, 11, 0, 0, 5, 0},       3, kAdditive),
    patch("Reed Organ", "ReedOrgn",            {S, 1, 0, 0x16, 11, 0, 0, 6, 0},      {S, 1, 0, 0x02, 11, 0, 0, 6, 0},       5, kFm),
    patch("Accordion", "Accordn",              {S, 1, 0, 0x12, 11, 0, 0, 6, 0},      {S | V, 1, 0, 0x02, 11, 0, 0, 6, 0},   6, kFm),
    patch("Harmonica", "Harmonca",             {S | V, 1, 0, 0x16, 9, 0, 1, 6, 0},   {S | V, 1, 0, 0x00, 9, 1, 1, 6, 1},    5, kFm),
    patch("Tango Accordion", "TangoAcc",       {S, 2, 0, 0x16, 11, 0, 0, 6, 0},      {S, 1, 0, 0x02, 11, 0, 0, 6, 0},       4, kFm),
    // Guitars: plucked and decaying, electric ones held and driven.
    fixed("Acoustic Guitar (nylon)", "NylonGtr", {0x31, 0x21, 0x16, 0x14, 0x73, 0x80, 0x8E, 0x9E, 0x00, 0x00, 0x0E}),
    patch("Acoustic Guitar (steel)", "SteelGtr", {K, 3, 1, 0x1C, 15, 4, 7, 5, 0},    {K, 1, 0, 0x00, 15, 2, 8, 5, 0},       3, kFm),
    patch("Electric Guitar (jazz)", "JazzGtr",  {K, 1, 1, 0x20, 15, 3, 4, 6, 0},     {K, 1, 0, 0x00, 15, 2, 5, 6, 0},       2, kFm),
    patch("Electric Guitar (clean)", "CleanGtr", {K, 3, 1, 0x20, 15, 3, 4, 6, 0},    {K, 1, 0, 0x00, 15, 2, 5, 6, 0},       3, kFm),
    patch("Electric Guitar (muted)", "MutedGtr", {K, 1, 1, 0x14, 15, 6, 15, 8, 0},   {K, 1, 0, 0x00, 15, 6, 15, 8, 0},      5, kFm),
    patch("Overdriven Guitar", "OverdGtr",     {S, 1, 0, 0x10, 15, 2, 2, 6, 0},      {S, 1, 0, 0x00, 15, 2, 3, 6, 1},       6, kFm),
    patch("Distortion Guitar", "DistGtr",      {S, 1, 0, 0x0E, 15, 1, 1, 6, 0},      {S, 1, 0, 0x00, 15, 1, 2, 6, 1},       6, kFm),
    patch("Guitar Harmonics", "GtrHarm",       {K, 4, 1, 0x24, 15, 3, 6, 5, 0},      {K, 2, 0, 0x00, 15, 2, 7, 5, 0},       0, kFm),
    // Basses.
    patch("Acoustic Bass", "AcBass",           {K, 1, 1, 0x1C, 15, 4, 8, 6, 0},      {K, 1, 0, 0x00, 15, 3, 8, 6, 0},       3, kFm),
    patch("Electric Bass (finger)", "FngrBass", {K, 1, 0, 0x18, 15, 3, 5, 6, 0},     {K, 1, 0, 0x00, 15, 2, 5, 6, 0},       4, kFm),
    patch("Electric Bass (pick)", "PickBass",  {K, 1, 0, 0x12, 15, 5, 6, 6, 0},      {K, 1, 0, 0x00, 15, 2, 5, 6, 0},       5, kFm),
    patch("Fretless Bass", "Fretless",         {S, 1, 0, 0x1E, 12, 2, 3, 6, 0},      {S, 1, 0, 0x00, 13, 1, 3, 6, 0},       2, kFm),
    patch("Slap Bass 1", "SlapBas1",           {K, 1, 0, 0x0E, 15, 6, 8, 6, 0},      {K, 1, 0, 0x00, 15, 3, 6, 6, 0},       6, kFm),
    patch("Slap Bass 2", "SlapBas2",           {K, 2, 0, 0x10, 15, 6, 8, 6, 0},      {K, 1, 0, 0x00, 15, 3, 6, 6, 0},       5, kFm),
    patch("Synth Bass 1", "SynBass1",          {S, 1, 0, 0x10, 15, 5, 6, 8, 0},      {S, 1, 0, 0x00, 15, 2, 2, 8, 0},       6, kFm),
    patch("Synth Bass 2", "SynBass2",          {S, 2, 0, 0x18, 15, 4, 5, 8, 0},      {S, 1, 0, 0x00, 15, 2, 2, 8, 0},       4, kFm),
    // Strings: bowed, slow to speak, with vibrato.
    fixed("Violin", "Violin", {0x11, 0xE4, 0x03, 0x52, 0x82, 0xF0, 0x97, 0xF2, 0x00, 0x00, 0x08}),
    patch("Viola", "Viola",                    {S | V, 1, 0, 0x18, 7, 1, 1, 6, 0},   {S | V, 1, 0, 0x00, 7, 1, 1, 6, 0},    4, kFm),
    patch("Cello", "Cello",                    {S | V, 1, 0, 0x16, 6, 1, 1, 5, 0},   {S | V, 1, 0, 0x00, 7, 1, 1, 5, 0},    5, kFm),
    patch("Contrabass", "Contrabs",            {S, 1, 0, 0x18, 6, 1, 1, 5, 0},       {S | V, 1, 0, 0x00, 7, 1, 1, 5, 0},    4, kFm),
    patch("Tremolo Strings", "TremStr",        {S | T, 1, 0, 0x18, 7, 1, 1, 5, 0},   {S | T, 1, 0, 0x00, 7, 1, 1, 5, 0},    4, kFm),
    patch("Pizzicato Strings", "Pizzicat",     {K, 1, 1, 0x1A, 15, 6, 15, 7, 0},     {K, 1, 0, 0x00, 15, 5, 15, 6, 0},      3, kFm),
    patch("Orchestral Harp", "Harp",           {K, 2, 1, 0x22, 15, 4, 6, 5, 0},      {K, 1, 0, 0x00, 15, 3, 6, 4, 0},       2, kFm),
    patch("Timpani", "Timpani",                {K, 1, 0, 0x18, 15, 6, 8, 5, 0},      {K, 1, 0, 0x00, 15, 3, 8, 5, 0},       6, kFm),
    // Ensembles.
    patch("String Ensemble 1", "Strings1",     {S | V, 1, 0, 0x1C, 6, 1, 2, 5, 0},   {S | V, 1, 0, 0x00, 6, 1, 1, 5, 0},    3, kFm),
    patch("String Ensemble 2", "Strings2",     {S | V, 1, 0, 0x1C, 5, 1, 2, 4, 0},   {S | V, 1, 0, 0x00, 5, 1, 1, 4, 0},    3, kFm),
    patch("Synth Strings 1", "SynStr1",        {S, 1, 0, 0x14, 8, 1, 2, 5, 1},       {S | V, 1, 0, 0x00, 8, 1, 1, 5, 0},    5, kFm),
    patch("Synth Strings 2", "SynStr2",        {S, 2, 0, 0x1A, 6, 1, 2, 5, 0},       {S | V, 1, 0, 0x00, 6, 1, 1, 5, 0},    4, kFm),
    patch("Choir Aahs", "ChoirAah",            {S | V, 2, 0, 0x10, 6, 1, 1, 5, 0},   {S | V, 1, 0, 0x02, 6, 1, 1, 5, 0},    2, kAdditive),
    patch("Voice Oohs", "VoiceOoh",            {S | V, 1, 0, 0x28, 7, 1, 1, 5, 0},   {S | V, 1, 0, 0x00, 7, 1, 1, 5, 0},    1, kFm),
    patch("Synth Voice", "SynVoice",           {S | V, 1, 0, 0x1E, 8, 1, 1, 5, 1},   {S | V, 1, 0, 0x00, 8, 1, 1, 5, 0},    4, kFm),
    patch("Orchestra Hit", "OrchHit",          {0, 1, 0, 0x0E, 15, 4, 6, 6, 0},      {0, 1, 0, 0x00, 15, 4, 6, 6, 0},       5, kFm),
    // Brass: the modulator opens a little after the carrier, the blare of a horn.
    patch("Trumpet", "Trumpet",                {S, 1, 0, 0x18, 10, 1, 1, 7, 0},      {S | V, 1, 0, 0x00, 12, 1, 1, 7, 0},   5, kFm),
    patch("Trombone", "Trombone",              {S, 1, 0, 0x18, 9, 1, 1, 7, 0},       {S | V, 1, 0, 0x00, 10, 1, 1, 7, 0},   5, kFm),
    patch("Tuba", "Tuba",                      {S, 1, 0, 0x1C, 9, 1, 2, 7, 0},       {S, 1, 0, 0x00, 10, 1, 1, 7, 0},       4, kFm),
    patch("Muted Trumpet", "MuteTrp",          {S, 1, 0, 0x1A, 11, 2, 2, 7, 2},      {S | V, 1, 0, 0x00, 12, 1, 1, 7, 1},   4, kFm),
    patch("French Horn", "FrHorn",             {S, 1, 0, 0x1E, 8, 1, 1, 6, 0},       {S | V, 1, 0, 0x00, 9, 1, 1, 6, 0},    3, kFm),
    patch("Brass Section", "Brass",            {S, 1, 0, 0x14, 10, 1, 1, 7, 0},      {S | V, 1, 0, 0x00, 11, 1, 1, 7, 0},   6, kFm),
    patch("Synth Brass 1", "SynBrss1",         {S, 1, 0, 0x10, 13, 3, 3, 7, 0},      {S, 1, 0, 0x00, 14, 1, 1, 7, 0},       6, kFm),
    patch("Synth Brass 2", "SynBrss2",         {S, 1, 0, 0x14, 9, 2, 2, 6, 0},       {S | V, 1, 0, 0x00, 10, 1, 1, 6, 0},   5, kFm),
    // Reeds: a modulator at twice the pitch gives the clarinet's odd
    // harmonics, at three times the double reeds' nasal ones.
    patch("Soprano Sax", "SopSax",             {S, 1, 0, 0x16, 11, 1, 1, 6, 1},      {S | V, 1, 0, 0x00, 12, 1, 1, 6, 0},   4, kFm),
    patch("Alto Sax", "AltoSax",               {S, 1, 0, 0x14, 11, 1, 1, 6, 0},      {S | V, 1, 0, 0x00, 12, 1, 1, 6, 1},   5, kFm),
    patch("Tenor Sax", "TenorSax",             {S, 1, 0, 0x12, 10, 1, 1, 6, 0},      {S | V, 1, 0, 0x00, 11, 1, 1, 6, 1},   5, kFm),
    patch("Baritone Sax", "BariSax",           {S, 1, 0, 0x10, 10, 1, 2, 6, 0},      {S, 1, 0, 0x00, 11, 1, 1, 6, 1},       6, kFm),
    patch("Oboe", "Oboe",                      {S, 3, 0, 0x1C, 11, 1, 1, 6, 0},      {S | V, 1, 0, 0x00, 11, 1, 1, 6, 0},   2, kFm),
    patch("English Horn", "EnglHorn",          {S, 3, 0, 0x20, 10, 1, 1, 6, 0},      {S | V, 1, 0, 0x00, 10, 1, 1, 6, 0},   2, kFm),
    patch("Bassoon", "Bassoon",                {S, 1, 0, 0x18, 10, 1, 1, 6, 1},      {S, 1, 0, 0x00, 10, 1, 1, 6, 0},       4, kFm),
    patch("Clarinet", "Clarinet",              {S, 2, 0, 0x22, 11, 1, 1, 6, 0},      {S | V, 1, 0, 0x00, 11, 1, 1, 6, 0},   1, kFm),
    // Pipes: nearly pure tones; a rough modulator that dies at once is the chiff of the breath.
    patch("Piccolo", "Piccolo",                {0, 2, 0, 0x20, 14, 6, 10, 6, 0},     {S | V, 1, 0, 0x02, 10, 1, 1, 6, 0},   7, kFm),
    patch("Flute", "Flute",                    {0, 1, 0, 0x1E, 14, 6, 8, 6, 0},      {S | V, 1, 0, 0x00, 9, 1, 1, 6, 0},    7, kFm),
    patch("Recorder", "Recorder",              {S, 1, 0, 0x26, 12, 3, 4, 6, 0},      {S, 1, 0, 0x00, 10, 1, 1, 6, 0},       4, kFm),
    patch("Pan Flute", "PanFlute",             {0, 1, 0, 0x1A, 12, 5, 8, 6, 0},      {S | V, 1, 0, 0x00, 8, 1, 1, 5, 0},    7, kFm),
    patch("Blown Bottle", "Bottle",            {S, 1, 0, 0x20, 7, 1, 2, 6, 0},       {S, 1, 0, 0x00, 8, 1, 1, 6, 0},        7, kFm),
    patch("Shakuhachi", "Shakuhac",            {0, 1, 0, 0x1C, 12, 4, 6, 6, 0},      {S | V, 1, 0, 0x00, 9, 1, 1, 6, 0},    7, kFm),
    patch("Whistle", "Whistle",                {S | V, 1, 0, 0x3F, 9, 1, 1, 6, 0},   {S | V, 1, 0, 0x00, 10, 1, 1, 6, 0},   0, kFm),
    patch("Ocarina", "Ocarina",                {S, 1, 0, 0x30, 11, 2, 2, 6, 0},      {S | V, 1, 0, 0x00, 11, 1, 1, 6, 0},   2, kFm),
    // Synth leads.
    patch("Lead 1 (square)", "SquareLd",       {S, 2, 0, 0x1C, 15, 1, 1, 6, 0},      {S | V, 1, 0, 0x00, 15, 1, 1, 6, 0},   0, kFm),
    patch("Lead 2 (sawtooth)", "SawLead",      {S, 1, 0, 0x0E, 15, 2, 2, 7, 0},      {S, 1, 0, 0x00, 15, 1, 1, 7, 0},       6, kFm),
    patch("Lead 3 (calliope)", "Calliope",     {S | V, 1, 0, 0x20, 12, 1, 1, 6, 0},  {S | V, 1, 0, 0x00, 12, 1, 1, 6, 0},   7, kAdditive),
    patch("Lead 4 (chiff)", "ChiffLd",         {0, 1, 0, 0x10, 15, 9, 15, 6, 0},     {S, 1, 0, 0x00, 15, 1, 1, 6, 1},       7, kFm),
    patch("Lead 5 (charang)", "Charang",       {S, 1, 0, 0x0C, 15, 1, 1, 6, 1},      {S | V, 1, 0, 0x00, 15, 1, 1, 6, 1},   6, kFm),
    patch("Lead 6 (voice)", "VoiceLd",         {S | V, 1, 0, 0x1C, 10, 1, 1, 6, 1},  {S | V, 1, 0, 0x00, 10, 1, 1, 6, 0},   3, kFm),
    patch("Lead 7 (fifths)", "FifthsLd",       {S, 3, 0, 0x08, 15, 1, 1, 6, 0},      {S, 2, 0, 0x04, 15, 1, 1, 6, 0},       3, kAdditive),
    patch("Lead 8 (bass + lead)", "BassLead",  {S, 0, 0, 0x06, 15, 1, 1, 6, 0},      {S, 1, 0, 0x04, 15, 1, 1, 6, 1},       5, kAdditive),
    // Synth pads: slow to rise and to fade.
    patch("Pad 1 (new age)", "NewAge",         {S, 5, 1, 0x20, 14, 3, 6, 5, 0},      {S | V, 1, 0, 0x00, 9, 1, 1, 4, 0},    2, kFm),
    patch("Pad 2 (warm)", "WarmPad",           {S | V, 1, 0, 0x22, 5, 1, 1, 5, 0},   {S | V, 1, 0, 0x00, 5, 1, 1, 5, 0},    3, kFm),
    patch("Pad 3 (polysynth)", "PolySyn",      {S, 1, 0, 0x14, 12, 2, 3, 5, 0},      {S | V, 1, 0, 0x00, 12, 1, 1, 5, 0},   5, kFm),
    patch("Pad 4 (choir)", "ChoirPad",         {S | V, 2, 0, 0x20, 6, 1, 1, 5, 0},   {S | V, 1, 0, 0x00, 5, 1, 1, 5, 0},    1, kFm),
    patch("Pad 5 (bowed)", "BowedPad",         {S | V, 1, 0, 0x1A, 4, 1, 1, 5, 0},   {S | V, 1, 0, 0x00, 5, 1, 1, 5, 0},    4, kFm),
    patch("Pad 6 (metallic)", "MetalPad",      {S, 7, 0, 0x1C, 6, 1, 1, 5, 0},       {S | T, 1, 0, 0x00, 6, 1, 1, 5, 0},    0, kFm),
    patch("Pad 7 (halo)", "HaloPad",           {S | V, 2, 0, 0x24, 5, 1, 1, 4, 0},   {S | T, 1, 0, 0x00, 4, 1, 1, 4, 0},    2, kFm),
    patch("Pad 8 (sweep)", "SweepPad",         {S, 1, 0, 0x10, 4, 2, 2, 5, 0},       {S, 1, 0, 0x00, 9, 1, 1, 5, 0},        5, kFm),
    // Synth effects.
    patch("FX 1 (rain)", "Rain",               {K, 12, 0, 0x20, 15, 5, 8, 5, 0},     {K, 4, 0, 0x02, 15, 4, 8, 5, 0},       3, kFm),
    patch("FX 2 (soundtrack)", "Soundtrk",     {S | V, 1, 0, 0x18, 5, 1, 1, 4, 0},   {S | V, 1, 0, 0x00, 4, 1, 1, 3, 0},    5, kFm),
    patch("FX 3 (crystal)", "Crystal",         {K, 7, 1, 0x1A, 15, 3, 6, 4, 0},      {K | V, 2, 0, 0x00, 15, 2, 6, 3, 0},   0, kFm),
    patch("FX 4 (atmosphere)", "Atmosphr",     {S, 3, 0, 0x1C, 10, 2, 3, 5, 0},      {S | V, 1, 0, 0x00, 9, 1, 1, 4, 0},    2, kFm),
    patch("FX 5 (brightness)", "Bright",       {S | V, 4, 0, 0x18, 10, 1, 2, 5, 0},  {S, 1, 0, 0x00, 10, 1, 1, 5, 0},       3, kFm),
    patch("FX 6 (goblins)", "Goblins",         {S | T | V, 3, 0, 0x14, 3, 1, 1, 5, 0}, {S | V, 1, 0, 0x00, 5, 1, 1, 5, 0},  6, kFm),
    patch("FX 7 (echoes)", "Echoes",           {S, 2, 0, 0x1C, 12, 3, 4, 4, 0},      {T, 1, 0, 0x00, 13, 3, 5, 3, 0},       3, kFm),
    patch("FX 8 (sci-fi)", "SciFi",            {S | V, 9, 0, 0x18, 6, 1, 1, 4, 0},   {S | V | T, 1, 0, 0x00, 8, 1, 1, 4, 0}, 5, kFm),
    // Ethnic instruments.
    patch("Sitar", "Sitar",                    {K, 1, 0, 0x14, 15, 2, 3, 5, 1},      {K, 1, 0, 0x00, 15, 2, 5, 5, 0},       5, kFm),
    patch("Banjo", "Banjo",                    {K, 3, 1, 0x16, 15, 6, 7, 6, 0},      {K, 1, 0, 0x00, 15, 4, 10, 6, 0},      4, kFm),
    patch("Shamisen", "Shamisen",              {K, 3, 1, 0x14, 15, 5, 7, 6, 1},      {K, 1, 0, 0x00, 15, 4, 10, 6, 0},      5, kFm),
    patch("Koto", "Koto",                      {K, 3, 1, 0x1C, 15, 3, 6, 5, 0},      {K, 1, 0, 0x00, 15, 3, 8, 5, 0},       2, kFm),
    patch("Kalimba", "Kalimba",                {K, 6, 1, 0x24, 15, 6, 10, 6, 0},     {K, 1, 0, 0x00, 15, 4, 10, 5, 0},      0, kFm),
    patch("Bag pipe", "Bagpipe",               {S, 3, 0, 0x12, 13, 0, 0, 7, 0},      {S, 1, 0, 0x00, 13, 0, 0, 7, 1},       5, kFm),
    patch("Fiddle", "Fiddle",                  {S | V, 1, 0, 0x14, 10, 1, 1, 6, 0},  {S | V, 1, 0, 0x00, 10, 1, 1, 6, 1},   5, kFm),
    patch("Shanai", "Shanai",                  {S | V, 3, 0, 0x1C, 11, 1, 1, 6, 0},  {S | V, 1, 0, 0x00, 11, 1, 1, 6, 1},   4, kFm),
    // Percussive instruments.
    patch("Tinkle Bell", "TinkBell",           {K, 9, 0, 0x1C, 15, 4, 8, 5, 0},      {K, 4, 0, 0x00, 15, 4, 8, 5, 0},       0, kFm),
    patch("Agogo", "Agogo",                    {K, 7, 0, 0x18, 15, 6, 10, 6, 0},     {K, 3, 0, 0x00, 15, 5, 10, 6, 0},      0, kFm),
    patch("Steel Drums", "SteelDrm",           {K, 3, 0, 0x1E, 15, 5, 6, 5, 0},      {K, 1, 0, 0x00, 15, 4, 7, 5, 0},       1, kFm),
    patch("Woodblock", "WoodBlk",              {0, 7, 0, 0x10, 15, 8, 15, 8, 0},     {0, 3, 0, 0x00, 15, 8, 15, 8, 0},      2, kFm),
    patch("Taiko Drum", "Taiko",               {0, 1, 0, 0x0C, 15, 6, 15, 6, 0},     {0, 0, 0, 0x00, 15, 5, 15, 5, 0},      7, kFm),
    patch("Melodic Tom", "MelTom",             {0, 1, 0, 0x14, 15, 6, 15, 6, 0},     {0, 1, 0, 0x00, 15, 5, 15, 5, 0},      4, kFm),
    patch("Synth Drum", "SynDrum",             {0, 1, 0, 0x12, 15, 9, 15, 8, 0},     {0, 1, 0, 0x00, 15, 7, 15, 7, 0},      3, kFm),
    patch("Reverse Cymbal", "RevCymbl",        {S, 14, 0, 0x00, 5, 1, 1, 6, 0},      {S, 12, 0, 0x00, 5, 1, 1, 8, 0},       7, kFm),
    // Sound effects: noise from a modulator in full feedback at a high multiple.
    patch("Guitar Fret Noise", "FretNois",     {0, 14, 0, 0x10, 15, 7, 15, 8, 0},    {0, 5, 0, 0x04, 15, 7, 15, 8, 0},      7, kFm),
    patch("Breath Noise", "Breath",            {S, 14, 0, 0x04, 10, 1, 1, 6, 0},     {S, 10, 0, 0x08, 10, 1, 1, 6, 0},      7, kFm),
    patch("Seashore", "Seashore",              {S | T, 14, 0, 0x00, 3, 1, 1, 3, 0},  {S | T, 8, 0, 0x04, 3, 1, 1, 3, 0},    7, kFm),
    patch("Bird Tweet", "BirdTwet",            {S | V, 4, 0, 0x2C, 15, 1, 1, 6, 0},  {S | V, 4, 0, 0x00, 13, 1, 1, 6, 0},   0, kFm),
    patch("Telephone Ring", "Telephon",        {S, 6, 0, 0x16, 15, 1, 1, 8, 0},      {S | T, 3, 0, 0x00, 15, 1, 1, 8, 0},   3, kFm),
    patch("Helicopter", "Helicptr",            {S | T, 1, 0, 0x00, 6, 1, 1, 5, 0},   {S | T, 0, 0, 0x00, 6, 1, 1, 5, 0},    7, kFm),
    patch("Applause", "Applause",              {S | T, 14, 0, 0x00, 6, 1, 1, 5, 0},  {S | T, 12, 0, 0x02, 5, 1, 1, 5, 0},   7, kFm),
    fixed("Gunshot", "Gunshot", {0x24, 0x31, 0x54, 0x10, 0x55, 0x50, 0xFD, 0x2D, 0x00, 0x00, 0x0E}),
};
// clang-format on

}  // namespace kova::driver
