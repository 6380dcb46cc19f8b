// The sound tables on the headless kit: loaded whole on first use, never again after a failed
// first file, voices in turn, the music commands, and the stage-to-track rule.
#include "common/sound_cues.h"
#include "kit_test_support.h"

namespace {

const char* const effectNames[10] = {"Game_Bomb", "Game_Clear", "Game_Jump", "Game_Sleep", "Game_Switch",
                                     "Game_WakeUp", "System_Enter", "System_Select", "System_TitleClick",
                                     "System_PauseClick"};
const char* const musicNames[11] = {"1", "2", "3", "4", "5", "6", "Clear", "Clear2", "Menu", "Staff", "Title"};

class SoundCueTest : public kittest::HeadlessKitInFolder {
protected:
    void SetUp() override {
        HeadlessKitInFolder::SetUp();
        resetSoundTables();
    }
    void TearDown() override {
        resetSoundTables();
        HeadlessKitInFolder::TearDown();
    }
    void writeEffects(bool withFirst) {
        for (int i = withFirst ? 0 : 1; i < 10; ++i)
            kittest::writeFile(folder / "Data" / "SE" / (std::string(effectNames[i]) + ".wav"), kittest::wavBytes());
    }
    void writeMusic() {
        for (const char* name : musicNames)
            kittest::writeFile(folder / "Data" / "BGM" / (std::string(name) + ".wav"), kittest::wavBytes());
    }
};

TEST_F(SoundCueTest, TheFirstEffectLoadsTheWholeTableInSlotOrder) {
    writeEffects(true);
    writeMusic();
    playEffect(EffectWakeUp);
    // All ten loaded, in order: slot 5 has the sixth handle the kit gave out.
    std::vector<KitSoundEvent> events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, 6);
    EXPECT_EQ(events[0].op, KitSoundOp::Play);
    // The music table is separate and loads whole on its first cue: slot 10 is handle 10 + 11.
    musicCue(MusicTitle, MusicPlay);
    events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].handle, 21);
    // Nothing loads twice: playing the last effect uses handle 10.
    playEffect(EffectPauseClick);
    events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, 10);
}

TEST_F(SoundCueTest, AFailedFirstFileMeansTheTableIsNeverLoadedAgain) {
    writeEffects(false);   // "Game_Bomb.wav" is missing
    playEffect(EffectJump);
    std::vector<KitSoundEvent> events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 1u);
    const int jump = events[0].handle;
    EXPECT_GT(jump, 0);
    // The file appears later: slot 0 stays -1 and silent, and the table is not read again.
    kittest::writeFile(folder / "Data" / "SE" / "Game_Bomb.wav", kittest::wavBytes());
    playEffect(EffectBomb);
    EXPECT_TRUE(kitTakeSoundEvents().empty());
    playEffect(EffectJump);
    events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handle, jump);
    // Every call is still in the cue log, played or not.
    const SoundCueLog log = takeSoundCueLog();
    EXPECT_EQ(log.effects, (std::vector<int>{EffectJump, EffectBomb, EffectJump}));
}

TEST_F(SoundCueTest, TheFourthRapidPlayRestartsTheFirstVoice) {
    writeEffects(true);
    for (int i = 0; i < 4; ++i) playEffect(EffectSelect);
    const std::vector<KitSoundEvent> events = kitTakeSoundEvents();
    ASSERT_EQ(events.size(), 4u);
    const int voices[4] = {0, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[size_t(i)].handle, events[0].handle);
        EXPECT_EQ(events[size_t(i)].value, voices[i]) << "play " << i;
    }
}

TEST_F(SoundCueTest, MusicCommandsPlayStopAndSetTheVolume) {
    writeMusic();
    struct Case { int slot, command; std::vector<std::pair<KitSoundOp, int>> ops; } cases[] = {
        {MusicStage1, -1, {{KitSoundOp::Volume, 255}, {KitSoundOp::PlayLoop, 0}}},
        {MusicClear, -1, {{KitSoundOp::Volume, 255}, {KitSoundOp::Play, 0}}},     // the clear tunes play once
        {MusicClear2, -1, {{KitSoundOp::Volume, 255}, {KitSoundOp::Play, 0}}},
        {MusicMenu, -1, {{KitSoundOp::Volume, 255}, {KitSoundOp::PlayLoop, 0}}},
        {MusicStage6, 128, {{KitSoundOp::Volume, 128}}},                          // dimming starts nothing
        {MusicStage6, 0, {{KitSoundOp::Stop, 0}}},
        {MusicMenu, 37, {{KitSoundOp::Volume, 37}}},
    };
    for (const Case& c : cases) {
        musicCue(c.slot, c.command);
        const std::vector<KitSoundEvent> events = kitTakeSoundEvents();
        ASSERT_EQ(events.size(), c.ops.size()) << c.slot << " " << c.command;
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].handle, c.slot + 1) << c.slot << " " << c.command;
            EXPECT_EQ(events[i].op, c.ops[i].first) << c.slot << " " << c.command;
            EXPECT_EQ(events[i].value, c.ops[i].second) << c.slot << " " << c.command;
        }
    }
    const SoundCueLog log = takeSoundCueLog();
    ASSERT_EQ(log.music.size(), 7u);
    EXPECT_EQ(log.music[4], std::make_pair(int(MusicStage6), 128));
}

TEST_F(SoundCueTest, WithoutFilesEverythingIsSilentAndStillLogged) {
    playEffect(EffectClear);
    musicCue(MusicTitle, MusicPlay);
    musicCue(MusicTitle, MusicStop);
    EXPECT_TRUE(kitTakeSoundEvents().empty());
    const SoundCueLog log = takeSoundCueLog();
    EXPECT_EQ(log.effects.size(), 1u);
    EXPECT_EQ(log.music.size(), 2u);
    EXPECT_TRUE(takeSoundCueLog().music.empty());
}

TEST(StageMusicSlot, TenStagesATrackAndTheLastStageItsOwn) {
    struct Case { int stage, slot; } cases[] = {
        {0, 0}, {9, 0}, {10, 1}, {19, 1}, {20, 2}, {30, 3}, {39, 3}, {40, 4}, {48, 4}, {49, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(stageMusicSlot(c.stage), c.slot) << c.stage;
}

}  // namespace
