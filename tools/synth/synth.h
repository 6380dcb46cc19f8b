// The synthesiser's records: instruments, patterns, songs, and the operations between them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int SampleRate = 44100;

enum class Wave { Sine, Triangle, Saw, Square, Noise };
enum class FilterKind { None, LowPass, HighPass, BandPass };

struct Oscillator {
    Wave wave = Wave::Sine;
    double level = 1.0;
    double semitones = 0.0;   // fixed offset from the note
    double cents = 0.0;       // detune
    double duty = 0.5;        // pulse width of the square
};

// One voice's sound: oscillators through an envelope and a filter. Times in seconds.
struct Instrument {
    std::string name;
    std::vector<Oscillator> oscillators;
    double attack = 0.005, decay = 0.2, sustain = 0.7, release = 0.1;
    FilterKind filter = FilterKind::None;
    double cutoff = 20000.0, resonance = 0.0;
    double filterOctaves = 0.0, filterDecay = 0.1;   // cutoff envelope: +octaves decaying away
    double keyTrack = 0.0;                            // cutoff follows the note (1 = fully)
    double vibratoRate = 0.0, vibratoDepth = 0.0, vibratoDelay = 0.0;   // depth in semitones
    double sweepSemitones = 0.0, sweepTime = 0.05;    // pitch starts this far off and glides home
    double fmRatio = 0.0, fmIndex = 0.0, fmDecay = 0.0;   // sine/triangle carriers, decaying index
    double gain = 1.0;
    int pitch = 60;           // the note a drum plays
    bool oneShot = false;     // ignores the note's end: plays attack and decay through
};

// A note placed in time, ready to be rendered.
struct NoteEvent {
    double start = 0.0;       // seconds
    double length = 0.0;      // seconds until the note is let go
    double midi = 60.0;
    double velocity = 1.0;
    int track = 0;
    const Instrument* instrument = nullptr;
    uint32_t seed = 1;        // noise of this note
};

struct Track {
    std::string name;
    std::string instrument;
    bool drums = false;           // plays grooves; its instruments come from the groove rows
    double volume = 1.0;
    double reverbSend = 0.0, echoSend = 0.0, chorus = 0.0;
    double gate = 1.0;            // fraction of the written length a note is held
    int base = 48;                // lowest note of the window where chord tones are placed
    int resolution = 1;           // steps per written token (2: a bar of 16 steps is written in 8)
};

// A bar-long (or several bars long) pattern of chord degrees, "x" (whole chord), holds and rests.
struct Style {
    std::string name;
    std::vector<std::string> steps;
};

struct GrooveRow {
    std::string instrument;
    std::string hits;             // one character per step: x hit, o soft hit, . nothing
};
struct Groove {
    std::string name;
    std::vector<GrooveRow> rows;
};

struct Section {
    std::string name;
    int transpose = 0;
    std::string chordLine;                           // bars separated by |
    std::map<std::string, std::string> trackLines;   // track name -> its text for the section
};

struct Song {
    double tempo = 120.0;         // beats per minute
    int steps = 16;               // steps per bar
    int beats = 4;                // beats per bar
    double humanise = 1.0;        // 0: every note exactly on time and level; 1: a player's unevenness
    double swing = 0.0;           // how late the off-beat comes, in beats (1/6: a triplet shuffle)
    bool loop = true;
    double loudness = -20.0;      // target loudness (K-weighted, LUFS) of music
    double peak = -1.0;           // the highest peak allowed, dBFS
    bool normaliseToPeak = false; // effects: scale so that the peak is exactly `peak`
    double tail = 6.0;            // seconds rendered after the last step
    double maxLength = 0.0;       // once: cut (with a fade) at this length, 0 = no limit
    double reverbSize = 0.8, reverbDamp = 0.4;
    double echoSteps = 3.0, echoFeedback = 0.35;
    std::map<std::string, Instrument> instruments;
    std::map<std::string, Style> styles;
    std::map<std::string, Groove> grooves;
    std::vector<Track> tracks;
    std::map<std::string, Section> sections;
    std::vector<std::string> order;
};

// Reading: fills `song` from the text files given in order (instruments first, then the piece).
// On a fault, returns false with a message naming the file and line.
bool readSoundFile(const std::string& path, Song& song, std::string& error);
bool parseNoteName(const std::string& text, int& midi);   // "c4" = 60, "f#3", "bb2"

// Arranging: turns sections and tracks into timed notes. False with a message on a fault.
extern bool synthReport;   // when set: notes on a beat outside their chord, and each track's level
bool arrangeSong(const Song& song, std::vector<NoteEvent>& events, double& songSeconds, std::string& error);

// Rendering one note additively into `out` (starting at the note's start sample).
void renderNote(const Instrument& ins, const NoteEvent& note, std::vector<float>& out);

// Effects, in place over a whole buffer. Chorus rate is rounded so it cycles evenly over `period`.
void applyChorus(std::vector<float>& buffer, double amount, size_t period);
void addEcho(const std::vector<float>& in, std::vector<float>& out, double delaySeconds, double feedback);
void addReverb(const std::vector<float>& in, std::vector<float>& out, double size, double damp);

// The whole piece, mixed, wrapped (loops), normalised: samples in -1..1.
bool renderSong(const Song& song, std::vector<float>& samples, std::string& error);

bool writeWav(const std::string& path, const std::vector<float>& samples);
