#include "MessageLoop.h"
#include "UpdateQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

// The message thread held while another thread posts more than three rings'
// worth (a ring holds 16,384 updates): the poster never waits, and once the
// message thread runs every update lands once, in the order posted. Each
// update flips one of three buttons, picked at random, so that the order of
// the flips the buttons report is the order the updates ran in; a lost
// update leaves its button's next flip a repeat, which reports nothing.
TEST (UpdateQueue, MoreThanARingsWorthPostedWhileTheMessageThreadIsHeldAllLandInOrder)
{
    struct FlipRecorder final : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override {}
        void buttonStateChanged (juce::Button* button) override { flips.push_back (button); }
        std::vector<juce::Button*> flips;
    } recorder;

    constexpr int updates = 50000;
    juce::OwnedArray<juce::TextButton> buttons;

    for (int b = 0; b < 3; ++b)
        buttons.add (new juce::TextButton())->addListener (&recorder);

    std::vector<juce::Button*> posted;
    std::mt19937 random (34);
    std::uniform_int_distribution<int> pick (0, 2);
    std::vector<bool> down (3, false);
    UpdateQueue queue;

    // Built here, posted from the other thread: the message thread does
    // nothing while it posts, not even run its loop.
    std::vector<PostedUpdate> toPost;

    for (int i = 0; i < updates; ++i)
    {
        const auto b = pick (random);
        down[(size_t) b] = ! down[(size_t) b];
        PostedUpdate update;
        update.kind = PostedUpdate::Kind::buttonState;
        update.target = buttons[b];
        update.state = down[(size_t) b] ? juce::Button::buttonDown : juce::Button::buttonNormal;
        toPost.push_back (update);
        posted.push_back (buttons[b]);
    }

    std::thread poster ([&] {
        for (auto& update : toPost)
            queue.post (std::move (update));
    });
    poster.join();
    EXPECT_TRUE (recorder.flips.empty()) << "updates ran before the message thread was let go";

    // Until all have run, or none has for half a second (what was lost
    // never comes); the limit only guards against a hang.
    auto lastCount = recorder.flips.size();
    auto lastProgress = juce::Time::getMillisecondCounter();
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        if (recorder.flips.size() != lastCount)
        {
            lastCount = recorder.flips.size();
            lastProgress = juce::Time::getMillisecondCounter();
        }

        return lastCount >= (size_t) updates || juce::Time::getMillisecondCounter() - lastProgress > 500;
    },
                                      60000));
    runMessageLoopFor (100); // nothing more is on its way

    EXPECT_EQ (recorder.flips.size(), (size_t) updates);
    const auto firstOutOfOrder = std::mismatch (posted.begin(), posted.end(), recorder.flips.begin(), recorder.flips.end()).first - posted.begin();
    EXPECT_EQ (firstOutOfOrder, updates) << "the updates ran in another order from update " << firstOutOfOrder;

    for (auto* button : buttons)
        button->removeListener (&recorder);
}
