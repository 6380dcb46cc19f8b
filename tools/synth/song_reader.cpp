// Reads the synthesiser's text files: instruments, styles, grooves, tracks, sections, order.
#include "tools/synth/synth.h"

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// The whole text must be a number: "12x" and "1/6" are refused. value is overwritten even on
// failure, so callers must test the result before using it.
bool toNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && !text.empty();
}

// Leaves wave unchanged when the word is unknown.
bool parseWave(const std::string& w, Wave& wave) {
    if (w == "sine") wave = Wave::Sine;
    else if (w == "triangle") wave = Wave::Triangle;
    else if (w == "saw") wave = Wave::Saw;
    else if (w == "square") wave = Wave::Square;
    else if (w == "noise") wave = Wave::Noise;
    else return false;
    return true;
}

// Turns decibels into an amplitude factor: 0 gives 1, -6 about 0.5, -20 gives 0.1.
double decibels(double db) { return std::pow(10.0, db / 20.0); }

}  // namespace

// "c4" = 60, "f#3", "bb2"; false if the text is no note name.
bool parseNoteName(const std::string& text, int& midi) {
    // Semitones above c within the octave, indexed from a, which is why the row starts at 9.
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};   // a b c d e f g
    if (text.size() < 2 || text[0] < 'a' || text[0] > 'g') return false;
    int n = letters[text[0] - 'a'];
    size_t i = 1;
    // Only the first character is the letter, so in "bb2" the second b is a flat, while "b2" goes
    // straight to its octave.
    if (text[i] == '#') { n++; i++; }
    else if (text[i] == 'b' && i + 1 < text.size()) { n--; i++; }
    if (i >= text.size()) return false;
    bool negative = false;
    if (text[i] == '-') { negative = true; i++; }
    // Exactly one digit may remain, so "c10" is refused. The length test comes first and guards
    // the read of text[i] after a lone minus.
    if (i + 1 != text.size() || text[i] < '0' || text[i] > '9') return false;
    int octave = (text[i] - '0') * (negative ? -1 : 1);
    // "f#3" gives 12 * 4 + 6 = 54 and "bb2" gives 12 * 3 + 10 = 46. midi is written only here, so
    // a refused name leaves the caller's value alone.
    midi = 12 * (octave + 1) + n;
    return true;
}

namespace {

struct Reader {
    std::string path;
    int lineNo = 0;
    std::string error;
    // Returns false so that a parser can record the fault and leave in one statement. A second
    // call replaces the first message.
    bool fail(const std::string& what) {
        error = path + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    }
};

// Changes only the fields its keyword names, so the rest keep their defaults. Repeating a keyword
// overrides the earlier values, except osc, which adds another oscillator. w must hold at least
// one word.
bool readInstrumentLine(Reader& r, const std::vector<std::string>& w, Instrument& ins) {
    const std::string& key = w[0];
    std::vector<double> num;
    // Reads count numbers starting at word from into num, discarding what num held. False if a
    // word is absent or not a number.
    auto numbers = [&](size_t from, size_t count) {
        num.clear();
        for (size_t i = from; i < from + count; i++) {
            double v;
            if (i >= w.size() || !toNumber(w[i], v)) return false;
            num.push_back(v);
        }
        return true;
    };
    if (key == "osc") {
        Oscillator o;
        if (w.size() < 2 || !parseWave(w[1], o.wave)) return r.fail("unknown wave");
        // The condition amounts to i < w.size(), so an option left alone at the end still enters
        // the loop and is reported instead of being skipped.
        for (size_t i = 2; i + 1 < w.size() + 1; i += 2) {
            if (i + 1 >= w.size()) return r.fail("osc option without value: " + w[i]);
            double v;
            if (!toNumber(w[i + 1], v)) return r.fail("bad number " + w[i + 1]);
            if (w[i] == "level") o.level = decibels(v);
            else if (w[i] == "semi") o.semitones = v;
            else if (w[i] == "cents") o.cents = v;
            else if (w[i] == "duty") o.duty = v;
            else return r.fail("unknown osc option " + w[i]);
        }
        // Added only once every option has been read, so a faulty line leaves no half-set
        // oscillator.
        ins.oscillators.push_back(o);
    } else if (key == "env") {
        if (!numbers(1, 4)) return r.fail("env needs attack decay sustain release");
        // The lower limits keep the times above zero: an attack written as 0 becomes half a
        // millisecond. Sustain is a level and is taken as written.
        ins.attack = std::max(num[0], 0.0005);
        ins.decay = std::max(num[1], 0.001);
        ins.sustain = num[2];
        ins.release = std::max(num[3], 0.002);
    } else if (key == "filter") {
        if (w.size() < 3) return r.fail("filter needs a kind and a cutoff");
        if (w[1] == "lowpass") ins.filter = FilterKind::LowPass;
        else if (w[1] == "highpass") ins.filter = FilterKind::HighPass;
        else if (w[1] == "bandpass") ins.filter = FilterKind::BandPass;
        else return r.fail("unknown filter " + w[1]);
        if (!toNumber(w[2], ins.cutoff)) return r.fail("bad cutoff");
        // Each option advances i by its own length, two words or three for env. An option with
        // missing or bad numbers fails its test and falls through to the error.
        for (size_t i = 3; i < w.size();) {
            if (w[i] == "reso" && numbers(i + 1, 1)) { ins.resonance = num[0]; i += 2; }
            else if (w[i] == "env" && numbers(i + 1, 2)) { ins.filterOctaves = num[0]; ins.filterDecay = num[1]; i += 3; }
            else if (w[i] == "keytrack" && numbers(i + 1, 1)) { ins.keyTrack = num[0]; i += 2; }
            else return r.fail("bad filter option " + w[i]);
        }
    } else if (key == "vibrato") {
        if (!numbers(1, 2)) return r.fail("vibrato needs rate depth [delay]");
        ins.vibratoRate = num[0];
        ins.vibratoDepth = num[1];
        // numbers refills num, so rate and depth must already be stored; num[0] is now the delay.
        if (w.size() > 3 && numbers(3, 1)) ins.vibratoDelay = num[0];
    } else if (key == "sweep") {
        if (!numbers(1, 2)) return r.fail("sweep needs semitones time");
        ins.sweepSemitones = num[0];
        ins.sweepTime = std::max(num[1], 0.001);
    } else if (key == "fm") {
        if (!numbers(1, 2)) return r.fail("fm needs ratio index [decay]");
        ins.fmRatio = num[0];
        ins.fmIndex = num[1];
        // As with vibrato, num[0] is the optional third value here, read after ratio and index are
        // stored.
        if (w.size() > 3 && numbers(3, 1)) ins.fmDecay = num[0];
    } else if (key == "gain") {
        if (!numbers(1, 1)) return r.fail("gain needs decibels");
        ins.gain = decibels(num[0]);
    } else if (key == "pitch") {
        if (w.size() < 2 || !parseNoteName(w[1], ins.pitch)) return r.fail("pitch needs a note name");
    } else if (key == "oneshot") {
        ins.oneShot = true;
    } else {
        return r.fail("unknown instrument line " + key);
    }
    return true;
}

// Builds the track locally and appends it only when the whole line is good. Its place in
// song.tracks matters: renderSong matches a note's track number against that index.
bool readTrackLine(Reader& r, const std::vector<std::string>& w, Song& song) {
    Track t;
    size_t i = 2;
    if (w[0] == "drums") {
        if (w.size() < 2) return r.fail("drums needs a name");
        t.name = w[1];
        t.drums = true;
    } else {
        if (w.size() < 3) return r.fail("track needs a name and an instrument");
        t.name = w[1];
        t.instrument = w[2];
        // A track has an instrument word before its options and a drums line doesn't, so options
        // start at word 3 or word 2.
        i = 3;
    }
    for (; i < w.size(); i += 2) {
        if (i + 1 >= w.size()) return r.fail("track option without value: " + w[i]);
        double v = 0;
        // Handled before the number test because its value is a note name such as "c3"; continue
        // still steps i to the next pair.
        if (w[i] == "base") {
            if (!parseNoteName(w[i + 1], t.base)) return r.fail("base needs a note name");
            continue;
        }
        if (!toNumber(w[i + 1], v)) return r.fail("bad number " + w[i + 1]);
        if (w[i] == "volume") t.volume = decibels(v);
        else if (w[i] == "reverb") t.reverbSend = v;
        else if (w[i] == "echo") t.echoSend = v;
        else if (w[i] == "chorus") t.chorus = v;
        else if (w[i] == "gate") t.gate = v;
        else if (w[i] == "res" && v >= 1 && song.steps % static_cast<int>(v) == 0) t.resolution = static_cast<int>(v);
        else return r.fail("unknown track option " + w[i]);
    }
    // Names must be unique because sections keep their text for a track under its name.
    for (const Track& other : song.tracks)
        if (other.name == t.name) return r.fail("track defined twice: " + t.name);
    song.tracks.push_back(t);
    return true;
}

// A key with a missing, malformed or out-of-range value matches no branch and ends in the common
// error, so "swing 0.5" is refused just like an unknown word.
bool readSongLine(Reader& r, const std::vector<std::string>& w, Song& song) {
    const std::string& key = w[0];
    double v = 0, v2 = 0;
    // Both numbers are tried up front, so the branches only need to ask whether one or two were
    // readable. For word keys such as mode, one is simply false.
    bool one = w.size() >= 2 && toNumber(w[1], v);
    bool two = one && w.size() >= 3 && toNumber(w[2], v2);
    if (key == "tempo" && one) song.tempo = v;
    else if (key == "steps" && one) song.steps = static_cast<int>(v);
    else if (key == "beats" && one) song.beats = static_cast<int>(v);
    else if (key == "humanise" && one && v >= 0 && v <= 2) song.humanise = v;
    else if (key == "swing" && one && v >= 0 && v < 0.5) song.swing = v;
    else if (key == "loudness" && one) song.loudness = v;
    else if (key == "peak" && one) song.peak = v;
    else if (key == "tail" && one && v >= 0) song.tail = v;
    else if (key == "maxlength" && one && v >= 0) song.maxLength = v;
    else if (key == "reverb" && two) { song.reverbSize = v; song.reverbDamp = v2; }
    else if (key == "echo" && two) { song.echoSteps = v; song.echoFeedback = v2; }
    else if (key == "mode" && w.size() == 2 && (w[1] == "loop" || w[1] == "once")) song.loop = w[1] == "loop";
    else if (key == "normalise" && w.size() == 2 && (w[1] == "peak" || w[1] == "loudness"))
        song.normaliseToPeak = w[1] == "peak";
    else if (key == "order") song.order.assign(w.begin() + 1, w.end());
    else return r.fail("unknown or malformed line: " + key);
    // Checked after each song line, so the order of lines counts. From the default 16 steps and 4
    // beats, "steps 12" then "beats 3" passes, but "beats 3" first fails, as 16 is no multiple of
    // 3.
    if (song.steps <= 0 || song.beats <= 0 || song.steps % song.beats != 0)
        return r.fail("steps must be a positive multiple of beats");
    if (song.tempo <= 0) return r.fail("tempo must be positive");
    return true;
}

}  // namespace

// Adds to whatever song already holds, which is how a piece uses instruments from files read
// before it. A block reusing a name replaces the earlier one of its kind. On failure song keeps
// what was read up to the fault.
bool readSoundFile(const std::string& path, Song& song, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot open";
        return false;
    }
    Reader r;
    r.path = path;
    // Decides how the next line is read. Blocks don't nest, and each is gathered in its local
    // record and copied into song at its end line.
    enum class Block { None, Instrument, Style, Groove, Section } block = Block::None;
    Instrument ins;
    Style style;
    Groove groove;
    Section section;
    std::set<std::string> writtenHere;   // the lines the current section has given itself
    std::string raw;
    while (std::getline(in, raw)) {
        r.lineNo++;
        // A comment starts with a # that begins a word ("f#4" is a note).
        std::string line = raw;
        // The # must open the line or follow a blank; the first one found cuts off the rest.
        for (size_t i = 0; i < raw.size(); i++)
            if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                line = raw.substr(0, i);
                break;
            }
        std::vector<std::string> w = splitWords(line);
        if (w.empty()) continue;
        // Tested before the block kinds, so a line starting with "end" closes a block and can't be
        // a style step or a track name in a section.
        if (w[0] == "end") {
            switch (block) {
            case Block::None: r.fail("end without a block"); break;
            case Block::Instrument:
                if (ins.oscillators.empty()) r.fail("instrument without oscillators: " + ins.name);
                song.instruments[ins.name] = ins;
                break;
            case Block::Style: song.styles[style.name] = style; break;
            case Block::Groove: song.grooves[groove.name] = groove; break;
            case Block::Section: song.sections[section.name] = section; break;
            }
            // The breaks above leave only the switch, so a fault found there has to be tested
            // again here to stop the reading.
            if (!r.error.empty()) break;
            block = Block::None;
            continue;
        }
        if (block == Block::Instrument) {
            if (!readInstrumentLine(r, w, ins)) break;
        } else if (block == Block::Style) {
            // Steps from several lines run together into one list, so line breaks in a style have
            // no meaning.
            style.steps.insert(style.steps.end(), w.begin(), w.end());
        } else if (block == Block::Groove) {
            if (w.size() < 2) { r.fail("groove row needs an instrument and hits"); break; }
            GrooveRow row{w[0], ""};
            // Blanks between groups are dropped: "x... x..." is stored as "x...x...".
            for (size_t i = 1; i < w.size(); i++) row.hits += w[i];
            if (row.hits.find_first_not_of("xoX.") != std::string::npos) { r.fail("groove hits are x, o, X or ."); break; }
            groove.rows.push_back(row);
        } else if (block == Block::Section) {
            std::string rest;
            for (size_t i = 1; i < w.size(); i++) rest += (i > 1 ? " " : "") + w[i];
            // "chords" is a reserved word for the chord line; any other first word is taken as a
            // track name, and its entry is created on first use.
            std::string& target = w[0] == "chords" ? section.chordLine : section.trackLines[w[0]];
            // A section given "like" another starts from its lines; the first line of a track replaces them.
            if (writtenHere.insert(w[0]).second) target = rest;
            else target += " | " + rest;
        } else if (w[0] == "instrument" && w.size() == 2) {
            block = Block::Instrument;
            ins = Instrument{};
            ins.name = w[1];
        } else if (w[0] == "style" && w.size() == 2) {
            block = Block::Style;
            style = Style{w[1], {}};
        } else if (w[0] == "groove" && w.size() == 2) {
            block = Block::Groove;
            groove = Groove{w[1], {}};
        } else if (w[0] == "section" && w.size() >= 2) {
            block = Block::Section;
            section = Section{};
            // Must be emptied for each section, or its first lines would be appended to text
            // copied by "like" instead of replacing it.
            writtenHere.clear();
            section.name = w[1];
            for (size_t i = 2; i < w.size(); i += 2) {
                if (i + 1 >= w.size()) { r.fail("section option without value"); break; }
                if (w[i] == "like") {
                    // Finds only sections already closed with end, in this file or one read
                    // earlier into the same song.
                    auto it = song.sections.find(w[i + 1]);
                    if (it == song.sections.end()) { r.fail("like: unknown section " + w[i + 1]); break; }
                    std::string name = section.name;
                    int transpose = section.transpose;
                    // Copies chords and track lines, then puts back this section's own name and
                    // transpose. The other's transpose is therefore not inherited, and "like" and
                    // "transpose" may come in either order.
                    section = it->second;
                    section.name = name;
                    section.transpose = transpose;
                } else if (w[i] == "transpose") {
                    double v;
                    if (!toNumber(w[i + 1], v)) { r.fail("bad transpose"); break; }
                    // Whole semitones only; the fraction is cut off, so 2.7 becomes 2.
                    section.transpose = static_cast<int>(v);
                } else {
                    r.fail("unknown section option " + w[i]);
                    break;
                }
            }
            // The breaks in the option loop leave just that loop, so the fault is tested again to
            // stop reading the file.
            if (!r.error.empty()) break;
        } else if (w[0] == "track" || w[0] == "drums") {
            if (!readTrackLine(r, w, song)) break;
        } else if (!readSongLine(r, w, song)) {
            break;
        }
    }
    // Asked only when no fault is recorded, since a read stopped inside a block would otherwise
    // have its real message replaced by this one.
    if (r.error.empty() && block != Block::None) r.fail("block not closed with end");
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    return true;
}
