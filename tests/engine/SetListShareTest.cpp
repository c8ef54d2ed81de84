// One song listed twice in a set list: its entries share one state, so an edit or a save
// through one of them is the other's too, and neither is marked modified wrongly.
#include <Engine.h>
#include <SetListPlayer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velkor;

namespace {

// "a", "b", "a" again, and a failed "a" (a failed entry shares nothing).
std::vector<SetListEntry> Show()
{
    std::vector<SetListEntry> entries(4);
    const char* files[] = { "/show/a.vka", "/show/b.vka", "/show/a.vka", "/show/a.vka" };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].file = files[i];
        entries[i].state.sections[0].volume = 100 + static_cast<int>(i);
        entries[i].saved = entries[i].state;
    }
    entries[3].error = "Can't open all in one state file.";
    return entries;
}

int Volume(Engine& engine)
{
    Engine::Guard locked = engine.Lock();
    return locked.Keyboard().sections[0].volume;
}

} // namespace

TEST(SetListShare, EntriesOfOneFileAreOneState)
{
    std::vector<SetListEntry> entries = Show();
    ShareStates(entries);
    EXPECT_EQ(entries[0].sharedWith, -1);
    EXPECT_EQ(entries[1].sharedWith, -1);
    EXPECT_EQ(entries[2].sharedWith, 0);
    EXPECT_EQ(entries[3].sharedWith, -1);

    Engine engine;
    SetListPlayer player;
    {
        Engine::Guard locked = engine.Lock();
        player.Replace(locked, entries, SetListPlayer::kNone, SetListPlayer::kNone);
        player.Select(locked, 0);
        locked.Keyboard().sections[0].volume = 55; // an edit of song a
        EXPECT_TRUE(player.Modified(locked, 0));
        EXPECT_TRUE(player.Modified(locked, 2));
        EXPECT_FALSE(player.Modified(locked, 1));
        EXPECT_FALSE(player.Modified(locked, 3));
        player.Select(locked, 1);
    }
    EXPECT_EQ(Volume(engine), 101);
    {
        Engine::Guard locked = engine.Lock();
        EXPECT_EQ(player.Select(locked, 2), SetListPlayer::Step::Switched);
    }
    EXPECT_EQ(Volume(engine), 55); // the same song, not a copy of the file's
    {
        Engine::Guard locked = engine.Lock();
        const MasterKeyboard written = locked.Keyboard();
        player.MarkSaved(locked, written, "/show/a.vka");
        EXPECT_FALSE(player.Modified(locked, 0));
        EXPECT_FALSE(player.Modified(locked, 2));
        locked.Keyboard().sections[0].volume = 60;
        // From one entry of the song to the other: the records are already its state.
        EXPECT_EQ(player.Select(locked, 0), SetListPlayer::Step::Switched);
        EXPECT_EQ(locked.Keyboard().sections[0].volume, 60);
        EXPECT_EQ(player.Live(), 0);
        EXPECT_TRUE(player.Modified(locked, 2));
        player.StoreLive(locked);
        std::vector<SetListEntry> none;
        player.Replace(locked, none, SetListPlayer::kNone, SetListPlayer::kNone);
        entries.swap(none);
    }
    // Taken out again, every entry holds the state it plays.
    UnshareStates(entries);
    EXPECT_EQ(entries[2].sharedWith, -1);
    EXPECT_EQ(entries[2].state.sections[0].volume, 60);
    EXPECT_EQ(entries[2].saved.sections[0].volume, 55);
}

TEST(SetListShare, ALinkThatPointsNowhereIsDropped)
{
    std::vector<SetListEntry> entries = Show();
    entries[0].sharedWith = 2; // forward: not a holder listed earlier
    entries[2].sharedWith = 7;
    Engine engine;
    SetListPlayer player;
    Engine::Guard locked = engine.Lock();
    player.Replace(locked, entries, SetListPlayer::kNone, SetListPlayer::kNone);
    for (int i = 0; i < player.Count(); ++i)
        EXPECT_LE(player.SongOf(i), i);
    EXPECT_EQ(player.SongOf(0), 0);
    EXPECT_EQ(player.SongOf(1), 1);
    EXPECT_EQ(player.SongOf(2), 2);
}
