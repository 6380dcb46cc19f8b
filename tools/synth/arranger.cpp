// Turns a song's sections, chords, styles and grooves into timed notes.
#include "tools/synth/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Expands a song's sections, in play order, into one lane of step tokens per track, then reads the
// lanes out as note events. Each step carries its chord and transpose, so pitches can be worked
// out without going back to the section. The order matters: buildLanes fills the lanes,
// restrikeAtChordChanges rewrites holds in them, and only then does arrangeSong measure note
// lengths by counting holds. In a lane "." is silence, "-" prolongs what came before and other
// tokens start something. The parsing and expanding steps report failure by returning false, and
// arrangeSong passes the message on in its error argument.
struct Chord {
    bool present = false;
    int root = 0;                  // pitch class
    int bass = -1;                 // slash bass pitch class, -1 = the root
    std::vector<int> intervals;    // from the root, ascending
};

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Splits "a b | c d" into bars of words.
std::vector<std::vector<std::string>> bars(const std::string& text) {
    std::vector<std::vector<std::string>> out(1);
    for (const std::string& w : words(text)) {
        // A bar line counts only as a word by itself; "C|G" without spaces stays one word.
        if (w == "|") out.emplace_back();
        else out.back().push_back(w);
    }
    // Empty bars are dropped, so a leading, trailing or doubled "|" adds nothing: "| a b | c |"
    // gives two bars.
    std::vector<std::vector<std::string>> kept;
    for (auto& b : out)
        if (!b.empty()) kept.push_back(b);
    return kept;
}

// Reads a letter A to G with an optional # or b at position i and moves i past what it used.
// Returns 0-11, or -1 with i unmoved when no such letter is there.
int pitchClass(const std::string& text, size_t& i) {
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};
    if (i >= text.size() || text[i] < 'A' || text[i] > 'G') return -1;
    int pc = letters[text[i] - 'A'];
    i++;
    if (i < text.size() && text[i] == '#') { pc++; i++; }
    else if (i < text.size() && text[i] == 'b') { pc--; i++; }
    // Adding 12 first keeps Cb from going negative: 0 - 1 + 12 gives 11, and B# gives 12 + 12,
    // which wraps to 0.
    return (pc + 12) % 12;
}

// Splits a chord name into root, quality and slash bass: "Am7/G" without transpose gives root 9,
// intervals 0 3 7 10 and bass 7. A "." succeeds with present left false, which tells a deliberate
// silence from a bad name.
bool parseChord(const std::string& text, int transpose, Chord& chord) {
    chord = Chord{};
    if (text == ".") return true;
    size_t i = 0;
    int root = pitchClass(text, i);
    if (root < 0) return false;
    std::string quality = text.substr(i);
    std::string slash;
    if (size_t s = quality.find('/'); s != std::string::npos) {
        slash = quality.substr(s + 1);
        quality = quality.substr(0, s);
    }
    // The position of an interval matters as well as its value, since pitchesOf takes degree 3
    // from index 1, degree 5 from index 2 and degree 7 from index 3. So sus4 answers degree 3 with
    // its fourth, and 6 answers degree 7 with its sixth.
    static const std::pair<const char*, std::vector<int>> qualities[] = {
        {"", {0, 4, 7}},          {"m", {0, 3, 7}},         {"7", {0, 4, 7, 10}},  {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},    {"sus2", {0, 2, 7}},      {"sus4", {0, 5, 7}},   {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},       {"6", {0, 4, 7, 9}},      {"m6", {0, 3, 7, 9}},  {"add9", {0, 4, 7, 14}},
        {"7sus4", {0, 5, 7, 10}}, {"m7b5", {0, 3, 6, 10}},  {"dim7", {0, 3, 6, 9}}, {"9", {0, 4, 7, 10, 14}},
        {"maj9", {0, 4, 7, 11, 14}}, {"m9", {0, 3, 7, 10, 14}}, {"madd9", {0, 3, 7, 14}},
    };
    bool found = false;
    for (const auto& [name, iv] : qualities)
        if (quality == name) { chord.intervals = iv; found = true; }
    if (!found) return false;
    chord.present = true;
    // transpose % 12 lies between -11 and 11, so adding 12 keeps the sum positive: root 2 moved by
    // -15 gives 2 - 3 + 12 = 11.
    chord.root = (root + transpose % 12 + 12) % 12;
    if (!slash.empty()) {
        size_t j = 0;
        int b = pitchClass(slash, j);
        // The bass note has to use up everything after the slash, so "C/Gm" is refused.
        if (b < 0 || j != slash.size()) return false;
        chord.bass = (b + transpose % 12 + 12) % 12;
    }
    return true;
}

// A player's small unevenness, the same on every render: a value in [0, 1) from a note's place.
double jitter(uint32_t a, uint32_t b) {
    // The arithmetic is unsigned throughout, so the multiplications wrap in a defined way and give
    // the same bits everywhere.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // Keeps 24 bits and divides by 2 to the 24th, so 0 can come out but 1 cannot.
    return static_cast<double>(h & 0xFFFFFF) / 16777216.0;
}

// A different slash bass alone makes a different chord, so a held note is struck again when C
// moves to C/G.
bool sameChord(const Chord& a, const Chord& b) {
    return a.present == b.present && a.root == b.root && a.bass == b.bass && a.intervals == b.intervals;
}

// The pitch of class pc from base to base + 11. The second remainder deals with negative
// differences: pc 0 at base 45 gives -45 % 12 = -9, then 3, so 48.
int placeInWindow(int pc, int base) { return base + ((pc - base) % 12 + 12) % 12; }

// One step of a track after expansion: what starts there.
struct StepToken {
    std::string text = ".";
    // Semitones for written notes only; the chord below was already moved by parseChord.
    int transpose = 0;
    Chord chord;
};

// Strips the accents off the end of the token and multiplies their factors, so "5!'" becomes "5"
// with 1.25 * 0.6 = 0.75. It has to run before the token is read as a note or degree, which would
// fail on the accents.
double velocityOf(std::string& token) {
    double v = 1.0;
    while (!token.empty() && (token.back() == '\'' || token.back() == '!')) {
        v *= token.back() == '\'' ? 0.6 : 1.25;
        token.pop_back();
    }
    return v;
}

// The pitches that a token starts on a chord-following or written track; false if it is malformed.
bool pitchesOf(std::string token, const StepToken& st, const Track& track, std::vector<double>& pitches,
               double& velocity) {
    pitches.clear();
    velocity = velocityOf(token);
    int midi;
    // Written names are tried before the chord is looked at, so they sound even where there is no
    // chord.
    if (parseNoteName(token, midi)) {
        pitches.push_back(midi + st.transpose);
        return true;
    }
    if (!st.chord.present) return !token.empty();   // chord tokens over "no chord" are silent
    const Chord& c = st.chord;
    if (token == "x") {
        // Each tone is folded separately into the octave that starts at the track's base, so the
        // base decides the inversion: C major at base 52 becomes 52, 55, 60.
        for (int iv : c.intervals) pitches.push_back(placeInWindow(c.root + iv, track.base));
        std::sort(pitches.begin(), pitches.end());
        return true;
    }
    // Octave marks add up, so "5^^" is 24 semitones higher. They must stand before any accents,
    // which were taken off the end first: "5^!" is read, "5!^" is not.
    int shift = 0;
    while (!token.empty() && (token.back() == '_' || token.back() == '^')) {
        shift += token.back() == '_' ? -12 : 12;
        token.pop_back();
    }
    char* end = nullptr;
    long degree = std::strtol(token.c_str(), &end, 10);
    // The whole token has to be a number. The test for an empty one is needed because strtol then
    // leaves end at the terminator, which looks like success.
    if (token.empty() || *end != '\0') return false;
    bool low = track.base < 48;   // bass tracks play a slash chord's bass as its root
    // Only degrees 1, 8 and 15 are built on this pitch, which may be the slash bass; the others
    // count from the chord's own root.
    int root = placeInWindow(low && c.bass >= 0 ? c.bass : c.root, track.base);
    int rootOnly = placeInWindow(c.root, track.base);
    // Keeps the other degrees near the slash bass. For Bb/C at base 36 the bass is 36 and the
    // chord root 46, more than 6 above it, so the root drops to 34 and the third lands on 38, not
    // 50.
    if (low && c.bass >= 0 && rootOnly > root + 6) rootOnly -= 12;
    // A triad has no tone at index 3, so degree 7 gives the octave of the chord root there instead
    // of reading past the end.
    auto tone = [&](size_t index) {
        if (index < c.intervals.size()) return rootOnly + c.intervals[index];
        return rootOnly + 12;
    };
    int p;
    // Degrees 3, 5 and 7 and their octaves follow the chord's quality, while 2, 4, 6 and 9 are
    // fixed distances from its root. Numbers without a case, such as 11 and 13, make the token
    // malformed.
    switch (degree) {
    case 1: p = root; break;
    case 2: p = rootOnly + 2; break;
    case 3: p = tone(1); break;
    case 4: p = rootOnly + 5; break;
    case 5: p = tone(2); break;
    case 6: p = rootOnly + 9; break;
    case 7: p = tone(3); break;
    case 8: p = root + 12; break;
    case 9: p = rootOnly + 14; break;
    case 10: p = tone(1) + 12; break;
    case 12: p = tone(2) + 12; break;
    case 14: p = tone(3) + 12; break;
    case 15: p = root + 24; break;
    default: return false;
    }
    pitches.push_back(p + shift);
    return true;
}

// A written line or a list of patterns for one track in one section, as one token per step.
bool trackSteps(const Song& song, const Track& track, const std::string& section, const std::string& line,
                std::vector<std::string>& tokens, std::string& error) {
    std::vector<std::string> all = words(line);
    // The first word, without its "*count", settles how the line is read: a drum track always
    // lists grooves, another track lists patterns only if this word names a style.
    const std::string first = all.empty() ? "" : all[0].substr(0, all[0].find('*'));
    if (track.drums || song.styles.count(first) != 0) {
        for (const std::string& w : all) {
            if (w == "|") continue;
            const std::string patternName = w.substr(0, w.find('*'));
            // A count that is missing after "*" or is not a number comes out of atoi as 0 and is
            // refused by the next check.
            const int times = w.find('*') == std::string::npos ? 1 : std::atoi(w.c_str() + w.find('*') + 1);
            if (times < 1) { error = "section " + section + ": bad repeat " + w; return false; }
            std::vector<std::string> steps;
            if (track.drums) {
                auto g = song.grooves.find(patternName);
                if (g == song.grooves.end()) { error = "section " + section + ": unknown groove " + patternName; return false; }
                size_t len = 0;
                // Rows may differ in length: the longest sets the pattern's length, and a shorter
                // one is silent past its end.
                for (const GrooveRow& row : g->second.rows) len = std::max(len, row.hits.size());
                steps.assign(len, ".");
                for (size_t s = 0; s < len; s++)   // a drum step lists "groove:row:mark" for each hit
                    for (size_t r = 0; r < g->second.rows.size(); r++) {
                        // Rows that strike together are joined with commas: rows 0 and 2 of a
                        // groove "rock" can give "rock:0:x,rock:2:X", which arrangeSong takes
                        // apart again.
                        const GrooveRow& row = g->second.rows[r];
                        if (s < row.hits.size() && row.hits[s] != '.')
                            steps[s] = (steps[s] == "." ? std::string() : steps[s] + ",") + patternName + ":" +
                                       std::to_string(r) + ":" + row.hits[s];
                    }
            } else {
                auto st = song.styles.find(patternName);
                if (st == song.styles.end()) { error = "section " + section + ": unknown style " + patternName; return false; }
                steps = st->second.steps;
            }
            // Patterns fill whole bars, so what follows them stays on the bar lines: with 16 steps
            // to a bar, 32 pass and 24 do not.
            if (steps.empty() || steps.size() % song.steps != 0) {
                error = "pattern " + patternName + " is not a whole number of bars";
                return false;
            }
            for (int k = 0; k < times; k++) tokens.insert(tokens.end(), steps.begin(), steps.end());
        }
        return true;
    }
    std::vector<std::vector<std::string>> written = bars(line);
    // One written token covers `resolution` steps, so a bar of 16 steps at resolution 2 takes 8
    // tokens.
    const int perBar = song.steps / track.resolution;
    for (size_t b = 0; b < written.size(); b++) {
        // The bar before has already been replaced if it was a "%" too, so "a | % | %" carries the
        // same bar along.
        if (written[b].size() == 1 && written[b][0] == "%" && b > 0) written[b] = written[b - 1];
        if (static_cast<int>(written[b].size()) != perBar) {
            error = "section " + section + ", track " + track.name + ": bar " + std::to_string(b + 1) + " has " +
                    std::to_string(written[b].size()) + " steps, not " + std::to_string(perBar);
            return false;
        }
        for (const std::string& w : written[b]) {   // a coarse token holds on over its steps
            tokens.push_back(w);
            // At resolution 2, "C4 ." becomes "C4 - . .": notes and holds are prolonged, rests
            // stay rests.
            for (int k = 1; k < track.resolution; k++) tokens.push_back(w == "." ? "." : "-");
        }
    }
    return true;
}

// The chord of every step of a section.
bool sectionChords(const Song& song, const Section& sec, std::vector<Chord>& chords, std::string& error) {
    std::vector<std::vector<std::string>> chordBars = bars(sec.chordLine);
    if (chordBars.empty()) { error = "section " + sec.name + " has no chords line"; return false; }
    // The chords line sets the section's length; buildLanes holds each track's line to the same
    // number of steps.
    chords.assign(chordBars.size() * song.steps, Chord{});
    for (size_t b = 0; b < chordBars.size(); b++) {
        if (chordBars[b].size() == 1 && chordBars[b][0] == "%") {
            if (b == 0) { error = "section " + sec.name + ": % in the first bar"; return false; }
            chordBars[b] = chordBars[b - 1];
        }
        const int n = static_cast<int>(chordBars[b].size());
        // Chords share a bar equally: 16 steps can take 1, 2, 4, 8 or 16 of them, but not 3. bars
        // never keeps an empty bar, so n is at least 1.
        if (song.steps % n != 0) {
            error = "section " + sec.name + ": bar " + std::to_string(b + 1) + " splits unevenly";
            return false;
        }
        for (int k = 0; k < n; k++) {
            Chord c;
            if (!parseChord(chordBars[b][k], sec.transpose, c)) { error = "section " + sec.name + ": bad chord " + chordBars[b][k]; return false; }
            // With 16 steps and two chords in a bar, each fills 8 steps, so the second chord of
            // the third bar covers steps 32 + 8 = 40 to 47.
            for (int s = 0; s < song.steps / n; s++) chords[b * song.steps + k * (song.steps / n) + s] = c;
        }
    }
    return true;
}

// Every track's steps over the whole piece, section after section.
bool buildLanes(const Song& song, std::vector<std::vector<StepToken>>& lanes, std::string& error) {
    lanes.assign(song.tracks.size(), {});
    for (const std::string& name : song.order) {
        auto found = song.sections.find(name);
        if (found == song.sections.end()) { error = "order names unknown section " + name; return false; }
        const Section& sec = found->second;
        std::vector<Chord> chords;
        if (!sectionChords(song, sec, chords, error)) return false;
        // The loop over the song's tracks looks lines up by track name, so a line under a misspelt
        // name would be passed over silently without this check.
        for (const auto& entry : sec.trackLines) {
            const std::string& trackName = entry.first;
            if (std::none_of(song.tracks.begin(), song.tracks.end(), [&](const Track& t) { return t.name == trackName; })) {
                error = "section " + name + " names unknown track " + trackName;
                return false;
            }
        }
        for (size_t t = 0; t < song.tracks.size(); t++) {
            const Track& track = song.tracks[t];
            std::vector<std::string> tokens;
            auto it = sec.trackLines.find(track.name);
            // A track that the section leaves out rests for its full length, which keeps the lanes
            // equally long and the following sections aligned.
            if (it == sec.trackLines.end()) tokens.assign(chords.size(), ".");
            else if (!trackSteps(song, track, name, it->second, tokens, error)) return false;
            if (tokens.size() != chords.size()) {
                error = "section " + name + ", track " + track.name + ": " + std::to_string(tokens.size()) + " steps for " +
                        std::to_string(chords.size());
                return false;
            }
            // Sections are simply joined end to end, so a "-" at the start of one prolongs a note
            // from the section before.
            for (size_t s = 0; s < tokens.size(); s++) lanes[t].push_back(StepToken{tokens[s], sec.transpose, chords[s]});
        }
    }
    // The lanes grow by the same number of steps, so looking at the first one is enough.
    if (lanes.empty() || lanes[0].empty()) { error = "the order plays no bars"; return false; }
    return true;
}

// Accents are cut off first so that parseNoteName sees the bare name: "C4!" is tested as "C4".
bool isWrittenNote(const std::string& token) {
    int midi;
    return parseNoteName(token.substr(0, token.find_first_of("'!")), midi);
}

// A chord-following note held over a change of chord is struck again on the new chord, so a
// pad held through a bar of two chords follows both instead of clashing with the second.
void restrikeAtChordChanges(const Song& song, std::vector<std::vector<StepToken>>& lanes) {
    for (size_t t = 0; t < song.tracks.size(); t++) {
        if (song.tracks[t].drums) continue;
        // The last chord-following token struck, accents and octave marks included. It is empty
        // after a rest or a written note, whose pitch does not depend on the chord.
        std::string held;
        for (size_t s = 0; s < lanes[t].size(); s++) {
            StepToken& st = lanes[t][s];
            // Replacing a "-" with the held token also ends the earlier note there, because
            // arrangeSong stops counting at the first step that is not "-". Where the new chord is
            // a silent one, the token yields no pitches and the note simply stops.
            if (st.text == ".") held.clear();
            else if (st.text != "-") held = isWrittenNote(st.text) ? "" : st.text;
            else if (!held.empty() && s > 0 && !sameChord(st.chord, lanes[t][s - 1].chord)) st.text = held;
        }
    }
}

// A written note on a beat, or held into a new chord, that is not in the chord: worth a second look.
void reportClashes(const Song& song, const Track& track, const std::vector<StepToken>& lane, int start, int end, double pitch) {
    const int beatSteps = song.steps / song.beats;
    auto outside = [&](const Chord& c) {
        // The distance above the chord's root, folded to 0-11: pitch 64 over root 9 gives 55 % 12
        // = 7. Intervals are folded the same way below, so a ninth of 14 matches 2.
        const int pc = ((static_cast<int>(pitch) - c.root) % 12 + 12) % 12;
        return c.present && std::none_of(c.intervals.begin(), c.intervals.end(), [&](int iv) { return iv % 12 == pc; });
    };
    // The starting step counts only when it falls on a beat, so passing notes off the beat are not
    // reported; later steps count only where the chord changes.
    for (int k = start; k < end; k++)
        if ((k == start && k % beatSteps == 0) || (k > start && !sameChord(lane[k].chord, lane[k - 1].chord)))
            if (outside(lane[k].chord))
                std::fprintf(stderr, "note: track %s bar %d beat %d: %s %s outside the chord\n", track.name.c_str(),
                             k / song.steps + 1, k % song.steps / beatSteps + 1, lane[start].text.c_str(),
                             k == start ? "is" : "is held");
}

}  // namespace

// Switches on the messages of reportClashes, which go to stderr and leave the events as they are.
bool synthReport = false;

// Appends to events without clearing or sorting them. Notes arrive track by track, not in time
// order, and after a failure those made before the error are still there.
bool arrangeSong(const Song& song, std::vector<NoteEvent>& events, double& songSeconds, std::string& error) {
    // Seconds per beat times beats per bar, shared among the bar's steps: tempo 120 with 4 beats
    // and 16 steps gives 0.5 * 4 / 16 = 0.125.
    const double stepSeconds = 60.0 / song.tempo * song.beats / song.steps;
    // Swing stretches the first half of every beat and squeezes the second: the off-beat comes
    // `swing` of a beat late (1/6 is a full triplet shuffle), the steps between follow in proportion.
    const int beatSteps = song.steps / song.beats;
    auto timeOf = [&](int step) {
        // With 4 steps to a beat and swing 1/6, steps 0 to 3 land at 0, 0.333, 0.667 and 0.833 of
        // the beat. Step 4 starts the next beat at 0 again, so the beats themselves never move.
        const double p = static_cast<double>(step % beatSteps) / beatSteps;
        const double warped = p < 0.5 ? p * (1.0 + 2.0 * song.swing) : 0.5 + song.swing + (p - 0.5) * (1.0 - 2.0 * song.swing);
        return (step / beatSteps + warped) * beatSteps * stepSeconds;
    };

    std::vector<std::vector<StepToken>> lanes;
    if (!buildLanes(song, lanes, error)) return false;
    restrikeAtChordChanges(song, lanes);
    const int totalSteps = static_cast<int>(lanes[0].size());
    songSeconds = totalSteps * stepSeconds;

    for (size_t t = 0; t < song.tracks.size(); t++) {
        const Track& track = song.tracks[t];
        const Instrument* ins = nullptr;
        if (!track.drums) {
            auto it = song.instruments.find(track.instrument);
            if (it == song.instruments.end()) { error = "track " + track.name + ": unknown instrument " + track.instrument; return false; }
            ins = &it->second;
        }
        const std::vector<StepToken>& lane = lanes[t];
        for (int s = 0; s < totalSteps; s++) {
            const StepToken& st = lane[s];
            // A "-" met here has already been counted into the length of the note before it.
            if (st.text == "." || st.text == "-") continue;
            if (track.drums) {
                std::istringstream hits(st.text);
                std::string hit;
                while (std::getline(hits, hit, ',')) {
                    const std::string grooveName = hit.substr(0, hit.find(':'));
                    const int row = std::atoi(hit.c_str() + hit.find(':') + 1);
                    const char mark = hit.back();
                    const GrooveRow& gr = song.grooves.at(grooveName).rows[row];
                    auto it = song.instruments.find(gr.instrument);
                    if (it == song.instruments.end()) { error = "groove " + grooveName + ": unknown instrument " + gr.instrument; return false; }
                    NoteEvent e;
                    e.start = timeOf(s);
                    // A drum hit is given one step whatever follows it; holds are not counted on
                    // drum tracks.
                    e.length = stepSeconds;
                    e.midi = it->second.pitch;
                    // jitter less 0.5 lies around zero, so a humanise of 1 varies the loudness by
                    // at most 4 percent either way.
                    e.velocity = (mark == 'o' ? 0.5 : mark == 'X' ? 1.3 : 1.0) *
                                 (1.0 + song.humanise * 0.08 * (jitter(s, t * 64 + row) - 0.5));
                    e.track = static_cast<int>(t);
                    // Points into song.instruments, so the song has to outlive the events and keep
                    // its instruments in place.
                    e.instrument = &it->second;
                    e.seed = 0x9E3779B9u * static_cast<uint32_t>(s + 1) ^ static_cast<uint32_t>(t * 7919 + row * 131 + 1);
                    events.push_back(e);
                }
                continue;
            }
            // Counts on across bar lines and section joins until something other than "-" comes or
            // the song ends.
            int endStep = s + 1;
            while (endStep < totalSteps && lane[endStep].text == "-") endStep++;
            std::vector<double> pitches;
            double velocity;
            if (!pitchesOf(st.text, st, track, pitches, velocity)) {
                error = "track " + track.name + ": bad note " + st.text + " at bar " + std::to_string(s / song.steps + 1);
                return false;
            }
            if (synthReport && isWrittenNote(st.text)) reportClashes(song, track, lane, s, endStep, pitches[0]);
            // Metric weight: the bar's first beat leads, off-beats are lighter, as a player would.
            const double weight = s % song.steps == 0 ? 1.0
                                  : s % beatSteps == 0 ? 0.93
                                  : beatSteps % 2 == 0 && s % (beatSteps / 2) == 0 ? 0.86 : 0.8;
            // With 16 steps and 4 beats, step 0 weighs 1.0, step 4 0.93, step 2 0.86 and step 1
            // 0.8. A beat with an odd number of steps has no middle step, so 0.86 is not used
            // there.
            velocity *= weight;
            for (size_t k = 0; k < pitches.size(); k++) {
                NoteEvent e;
                // Chord notes spread by a few milliseconds, as fingers do; never early, so nothing starts before 0.
                const double late = song.humanise * 0.004 * jitter(s, t * 64 + k + 1);
                e.start = timeOf(s) + late;
                // Measured between swung times, so a note on a stretched half beat lasts longer
                // than one on a squeezed half. The delay in `late` shifts the end along with the
                // start.
                e.length = (timeOf(endStep) - timeOf(s)) * track.gate;
                e.midi = pitches[k];
                // Dividing by the square root of the note count keeps a chord's combined power
                // near that of a single note: four notes play at half velocity each. The offset 33
                // draws a different jitter value from the one used for timing.
                e.velocity = velocity / std::sqrt(static_cast<double>(pitches.size())) *
                             (1.0 + song.humanise * 0.1 * (jitter(s, t * 64 + k + 33) - 0.5));
                e.track = static_cast<int>(t);
                e.instrument = ins;
                e.seed = 0x85EBCA6Bu * static_cast<uint32_t>(s + 1) ^ static_cast<uint32_t>(t * 104729 + k + 1);
                events.push_back(e);
            }
        }
    }
    return true;
}
